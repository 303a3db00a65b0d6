#pragma once

#include <QHash>
#include <QString>
#include <functional>
#include <optional>

#include "services/cash_movement_service.h"
#include "services/cashier_service.h"
#include "services/held_cart_service.h"
#include "services/member_service.h"
#include "services/product_member_price_service.h"
#include "services/product_promotion_service.h"
#include "services/product_service.h"
#include "services/shift_service.h"
#include "services/transaction_service.h"
#include "ui/base_page.h"
#include "ui/page_factory.h"
#include "ui/page_roles.h"

class QStackedWidget;
class QWidget;

namespace talvor::ui {

class CartPanel;
class MemberBar;
class PaymentPanel;
class ProductPanel;
class ScannerInputRouter;
class ShiftBar;

// The sales screen: composes the shift bar, the product search, the cart, the member bar and the payment
// rail around one cart, and runs checkout and the receipt.
class CashierPage : public BasePage, public CartHolder, public InputFilterOwner {
    Q_OBJECT

  public:
    // Shows the receipt of a committed sale; replaced in tests. Throws when the receipt cannot be built
    // or printed.
    using ReceiptPresenter = std::function<void(QWidget* parent, const CheckoutResult& sale)>;

    explicit CashierPage(const PageContext& context, QWidget* parent = nullptr);
    ~CashierPage() override;

    void load_page_data() override;
    void reload(PageData data) override;
    void clear_sensitive_state() override { clear_sensitive_state_for_logout(); }
    bool has_open_cart() const override { return !cart_.is_empty(); }
    void release_input_filters() override { release_application_filters(); }

    void clear_sensitive_state_for_logout();
    void release_application_filters();
    void refresh_shift_state();

    // The actions behind the keys and buttons.
    void submit_scan(const QString& text);
    void add_product(const Product& product);
    void select_member(const Member& member);
    void clear_member();
    void lookup_member(const QString& text);
    void choose_payment_method(const QString& method);
    void open_manual_discount();
    void pay();
    void clear_cart_with_question();
    void dismiss_secondary_layer();
    // Parks the cart under `label` (an automatic one when empty); true when it was held.
    bool hold_cart(const QString& label = {});
    void hold_cart_with_name();
    void open_held_carts();
    bool resume_hold(std::int64_t hold_id);
    bool cancel_hold(std::int64_t hold_id, const QString& reason);
    void focus_search();
    void focus_member();
    void focus_cash();

    void set_receipt_presenter(ReceiptPresenter presenter) { receipt_presenter_ = std::move(presenter); }

    CashierService& cart() { return cart_; }
    bool checkout_in_progress() const { return checkout_in_progress_; }
    bool shift_usable() const { return own_shift_.has_value(); }
    const std::optional<Member>& selected_member() const;
    const std::optional<CheckoutResult>& last_sale() const { return last_sale_; }
    int payment_rail_width() const { return rail_width_; }

    ShiftBar* shift_bar() const { return shift_bar_; }
    ProductPanel* product_panel() const { return product_panel_; }
    CartPanel* cart_panel() const { return cart_panel_; }
    MemberBar* member_bar() const { return member_bar_; }
    PaymentPanel* payment_panel() const { return payment_panel_; }
    ScannerInputRouter* scanner() const { return scanner_; }
    QWidget* sales_area() const { return sales_area_; }
    QWidget* empty_state() const { return empty_state_; }

  signals:
    void shift_changed();
    void transaction_changed();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void build();
    void install_shortcuts();
    void apply_layout();
    bool sales_shown() const;
    void reprice_for_member();
    void reprice_for_new_member();
    void refresh_cart();
    void refresh_point_preview();
    void refresh_payment_state();
    void after_cart_change();
    std::optional<QString> choose_unit(const Product& product);
    QString member_status(const Member& member) const;
    void open_shift();
    void close_shift();
    void open_cash_movement();
    void remove_line(const QString& key);
    // The approval for the cart's discount; absent without a request. False when it was refused or
    // cancelled (the warning was shown).
    bool approve_discount(std::optional<SupervisorAuthorization>& approval, bool& loss_confirmed);
    void finish_sale(const CheckoutResult& sale);
    void show_receipt(const CheckoutResult& sale);
    void end_checkout();
    void refresh_held_count();
    // Empties the cart, the member and the payment entries after a sale, a hold or a failed resume.
    void reset_sale();

    UserRef session_;
    ProductService products_;
    MemberService members_;
    MemberPointService points_;
    ProductMemberPriceService member_prices_;
    ProductPromotionService promotions_;
    ShiftService shifts_;
    CashMovementService cash_movements_;
    HeldCartService held_carts_;
    TransactionService transactions_;
    CashierService cart_;

    std::optional<Shift> open_shift_;  // anyone's
    std::optional<Shift> own_shift_;
    QHash<QString, QString> last_unit_;
    bool checkout_in_progress_ = false;
    // Set by a resumed hold: the next refresh shows the promotions as they were held.
    bool preserve_held_promotions_ = false;
    std::optional<CheckoutResult> last_sale_;
    ReceiptPresenter receipt_presenter_;
    int rail_width_ = 340;

    ShiftBar* shift_bar_ = nullptr;
    QStackedWidget* body_ = nullptr;
    QWidget* empty_state_ = nullptr;
    QWidget* empty_text_ = nullptr;
    QWidget* empty_open_button_ = nullptr;
    QWidget* sales_area_ = nullptr;
    QWidget* rail_ = nullptr;
    ProductPanel* product_panel_ = nullptr;
    CartPanel* cart_panel_ = nullptr;
    MemberBar* member_bar_ = nullptr;
    PaymentPanel* payment_panel_ = nullptr;
    ScannerInputRouter* scanner_ = nullptr;
    bool scanner_installed_ = false;
};

}  // namespace talvor::ui
