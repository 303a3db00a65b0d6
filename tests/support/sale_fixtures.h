#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QVariant>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "database/connection.h"
#include "models/ledger_check_model.h"
#include "services/cashier_service.h"
#include "services/member_service.h"
#include "services/product_service.h"
#include "services/receipt_service.h"
#include "services/shift_service.h"
#include "services/transaction_service.h"
#include "support/builders.h"
#include "support/test_database.h"
#include "utils/money.h"
#include "utils/payments.h"

// Sales for the tests of the readers that rebuild a sale (receipts, history, pricing, points) and of the
// checkout that writes one: stored sales written straight into the ledger tables with the snapshots
// checkout leaves, the worked sale most receipts print, and a shop ready for checkout.
namespace talvor::testing {

// One sold line. Money columns are QVariant so a test can store a REAL or a fraction on purpose.
struct StoredLine {
    StoredLine(std::int64_t product, QString product_name, std::int64_t quantity = 1,
               QVariant unit_price = {})
        : product_id(product), name(std::move(product_name)), qty(quantity), price(std::move(unit_price)) {}

    std::int64_t product_id = 0;
    QString name;
    std::int64_t qty = 1;
    QVariant price;  // after member pricing, before promotion
    QString sale_unit = QStringLiteral("pcs");
    QString unit_key = QStringLiteral("BASE");
    QVariant qty_base;  // null: the line keeps only its qty
    QVariant cost_price = 0;
    QVariant purchase_price_base_snapshot = 0;
    // A member price snapshot with this regular price (needs the sale's member).
    std::optional<Rupiah> regular_price;
    // A promotion snapshot with this unit discount.
    std::optional<Rupiah> unit_promo_discount;
    // A manual discount allocation of this amount.
    std::optional<Rupiah> allocated_discount;
};

// The sale's manual discount summary.
struct StoredDiscount {
    QString mode = QStringLiteral("PERCENT");
    std::int64_t requested_value = 0;  // rupiah, or hundredths of a percent
    Rupiah amount = 0;
    std::optional<Rupiah> gross_subtotal;  // absent: the lines after their promotions
    std::optional<std::int64_t> authorized_by;
    std::optional<QString> authorized_username;
};

// A sale with its header, lines, payment rows and summaries. Profit after the discount is the sale's
// gross profit; before it, that plus the discount.
struct StoredSale {
    QString invoice;  // empty: the next free number
    QString created_at = QStringLiteral("2025-05-05 07:00:00");
    Rupiah total = 0;
    Rupiah cash = 0;
    Rupiah change = 0;
    QString payment_method = QStringLiteral("Cash");
    Rupiah paid_amount = 0;
    QString customer_name;
    Rupiah debt_amount = 0;
    QString payment_status = QStringLiteral("PAID");
    std::optional<std::int64_t> member_id;
    QString member_name;
    std::int64_t points_before = 0;
    std::int64_t points_redeemed = 0;  // with points earned: a point summary
    std::int64_t points_earned = 0;
    std::int64_t points_after = 0;
    Rupiah gross_profit = 0;
    std::vector<StoredLine> lines;
    std::vector<PaymentRow> payments;  // none: an older sale with its single method only
    std::optional<StoredDiscount> discount;
};

// A sale paid in cash to the rupiah, without lines yet.
StoredSale cash_sale(std::optional<std::int64_t> member_id, Rupiah total, Rupiah gross_profit = 0);

struct WrittenSale {
    std::int64_t id = 0;
    std::vector<std::int64_t> line_ids;
};

class StoredSaleWriter {
  public:
    // `user_id` stands for the seller and the author of the rules the snapshots point at.
    StoredSaleWriter(Cursor& cursor, std::int64_t user_id) : cursor_(cursor), user_id_(user_id) {}

    // The whole sale in one transaction, the way checkout stores it.
    WrittenSale add_sale(const StoredSale& sale);
    // A line with its snapshots added to a sale already written.
    std::int64_t add_line(std::int64_t sale_id, const StoredLine& line);

  private:
    std::int64_t member_price_rule(const StoredLine& line, Rupiah member_price);
    std::int64_t promotion_rule(const StoredLine& line, Rupiah unit_discount);
    void add_discount(const StoredSale& sale, std::int64_t sale_id);
    void add_points(const StoredSale& sale, std::int64_t sale_id);
    std::int64_t next_number(const QString& table);

    Cursor& cursor_;
    std::int64_t user_id_ = 0;
};

// The worked sale most receipt tests print: member "Budi Santoso"; 3 pcs "Susu UHT 1L" at the member price
// 9.000 (regular 10.000) with a promotion of 900 per unit; 2 dus "Mie Goreng" at 55.000 (40 pcs each); a
// manual discount of 5 % (6.715 of 134.300); 585 points redeemed; paid 100.000 cash (120.000 given,
// 20.000 change) and 27.000 QRIS; sold 5 May 2025 07:30 UTC as "INV-20250505-000001".
StoredSale worked_stored_sale(std::int64_t milk_id, std::int64_t noodle_id, std::int64_t member_id);
// The same sale as checkout hands it to the receipt, every value supplied.
ReceiptRequest worked_receipt_request(std::int64_t transaction_id);

// The worked example of the pricing stack, stored: A 3 × 8,100 (regular 10,000, member 9,000, promotion
// 900) with 1,215 of a 5 % manual discount, cost 7,000; B 2 × 5,000 with 500, cost 4,000. Total 32,585,
// line profits 2,085 and 1,500.
StoredSale worked_pricing_sale(std::int64_t kopi_id, std::int64_t teh_id, std::int64_t member_id);

// A shop with an administrator, two cashiers and the cart, and the helpers a checkout test needs: a
// shift, members, putting products in the cart, paying it as a user, and the row count of every table.
class CheckoutTest : public ::testing::Test {
  protected:
    TestDatabase db_;
    TestClock clock_;
    UserBuilder users_;
    TestUser admin_user_ = users_.admin();
    TestUser kasir_user_ = users_.kasir();
    TestUser kasir2_user_ = users_.kasir(QStringLiteral("kasir2"));
    UserRef admin_ = session_for(admin_user_);
    UserRef kasir_ = session_for(kasir_user_);
    UserRef kasir2_ = session_for(kasir2_user_);
    ProductBuilder products_{admin_};
    CashierService cart_;

    Shift open_shift(const UserRef& user, Rupiah opening_cash = 100000) const;
    std::int64_t add_member(const QString& name, bool active = true) const;
    Member member(std::int64_t id) const;

    // Adds `qty` of the product's unit to the cart, failing the test on a refusal.
    void put(const Product& product, std::int64_t qty = 1, const QString& unit = QStringLiteral("base"));

    CheckoutOutcome pay(const UserRef& seller, const CheckoutPayment& payment);
    static CheckoutPayment cash(Rupiah tendered);

    std::int64_t scalar(const QString& sql, const QVariantList& params = {});
    // Rows of every table of the schema, by table name.
    std::map<QString, std::int64_t> table_counts();
    std::vector<LedgerDisagreement> ledger_disagreements() const;
};

}  // namespace talvor::testing
