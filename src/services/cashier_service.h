#pragma once

#include <QString>
#include <QVariant>
#include <cstdint>
#include <optional>
#include <vector>

#include "models/cart_item.h"
#include "models/member.h"
#include "models/pricing_stack_model.h"
#include "models/product.h"
#include "models/transaction_model.h"
#include "services/supervisor_authorization_service.h"
#include "utils/outcome.h"
#include "utils/payments.h"

namespace talvor {

class ProductService;
class TransactionService;

// The cashier page names the cart's answers so.
using CartOutcome = Outcome;

// A sold cart as the receipt and the cashier page show it: the sale as stored, the lines as sold and the
// change to give.
struct CheckoutResult : SaleSummary {
    std::int64_t transaction_id = 0;
    CartItems items;
    Rupiah change = 0;
};

struct CheckoutOutcome {
    bool ok = false;
    std::optional<QString> message;
    std::optional<CheckoutResult> result;
};

// What the pay button hands over besides the cart. Cash and points arrive as typed or read by the
// payment panel, so they are checked here rather than trusted.
struct CheckoutPayment {
    QVariant cash = QVariant::fromValue<qint64>(0);
    QString payment_method = QStringLiteral("Cash");
    QString customer_name;
    std::optional<Member> member;
    // Absent: the single-method form.
    std::optional<std::vector<PaymentRow>> payments;
    QVariant redeemed_points = QVariant::fromValue<qint64>(0);
    std::optional<QString> request_key;
    std::optional<SupervisorAuthorization> supervisor_authorization;
    bool loss_confirmed = false;
};

// The cashier page's cart: lines per product and sale unit in the order they were added, and at most
// one manual discount request. It touches no table; member and promotion repricing write into the lines
// it hands out, and checkout hands the lines to the sales ledger.
class CashierService {
  public:
    CashierService() = default;

    void clear();
    // The live lines, in display order; repricing changes them in place.
    CartItems& get_items() { return items_; }
    const CartItems& get_items() const { return items_; }
    bool is_empty() const { return items_.empty(); }

    // `unit_type` "base" or "pack"; a product without a usable pack always sells in its base unit.
    CartOutcome add_product(const Product& product, const QString& unit_type = QStringLiteral("base"));
    bool remove_product(const QString& cart_key);
    bool increase_qty(const QString& cart_key);
    // True when the line existed: its quantity went down by one, or it was removed at one.
    bool decrease_qty(const QString& cart_key);
    CartOutcome set_qty(const QString& cart_key, const QVariant& qty);

    // The manual discount resolved over the lines; its ValueError when the request no longer fits.
    DiscountResolution get_discount_preview();
    DiscountResolution apply_manual_discount(const ManualDiscountRequest& request);
    void clear_manual_discount() { discount_.reset(); }
    std::optional<ManualDiscountRequest> get_manual_discount() const { return discount_; }

    Rupiah get_total();
    std::int64_t get_total_item() const;
    // Cash as read (unreadable counts 0) minus the total.
    Rupiah get_change(const QVariant& cash);

    bool can_pay(const QVariant& cash, const QString& payment_method = QStringLiteral("Cash"),
                 const QString& customer_name = {},
                 const std::optional<std::vector<PaymentRow>>& payments = std::nullopt,
                 const QVariant& redeemed_points = QVariant::fromValue<qint64>(0));

    CheckoutOutcome checkout(const CheckoutPayment& payment, const TransactionService& transaction_service,
                             const ProductService& product_service);

  private:
    CartItem* find(const QString& cart_key);

    CartItems items_;
    std::optional<ManualDiscountRequest> discount_;
};

}  // namespace talvor
