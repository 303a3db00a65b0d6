#pragma once

#include <functional>
#include <optional>

#include "services/cashier_service.h"
#include "services/product_service.h"
#include "services/transaction_service.h"

class QWidget;

namespace talvor::ui {

class CashierPage;

// Paying from the cashier page: the checks before checkout, the manual discount's approval, checkout
// itself, and the receipt of the booked sale.
class CheckoutFlow {
  public:
    using ReceiptPresenter = std::function<void(QWidget* parent, const CheckoutResult& sale)>;

    CheckoutFlow(CashierPage& page, ProductService& products);

    void pay();
    bool in_progress() const { return in_progress_; }
    const std::optional<CheckoutResult>& last_sale() const { return last_sale_; }
    void set_receipt_presenter(ReceiptPresenter presenter) { receipt_presenter_ = std::move(presenter); }

  private:
    // The approval for the cart's discount; absent without a request. False when it was refused or
    // cancelled (the warning was shown).
    bool approve_discount(std::optional<SupervisorAuthorization>& approval, bool& loss_confirmed);
    void finish_sale(const CheckoutResult& sale);
    void show_receipt(const CheckoutResult& sale);
    void end();

    CashierPage& page_;
    ProductService& products_;
    TransactionService transactions_;
    bool in_progress_ = false;
    std::optional<CheckoutResult> last_sale_;
    ReceiptPresenter receipt_presenter_;
};

}  // namespace talvor::ui
