#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "services/cash_movement_service.h"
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
#include "ui/pages/cashier/sale_session.h"

class QShortcut;
class QStackedWidget;
class QWidget;

namespace talvor::ui {

class CartPanel;
class CheckoutFlow;
class HeldCartFlow;
class MemberBar;
class PaymentPanel;
class ProductPanel;
class ScannerInputRouter;
class ShiftBar;
class ShiftFlow;
struct FailureReport;

// The sales screen: composes the shift bar, the product search, the cart, the member bar and the payment
// rail around one sale (`SaleSession`), and owns the keys and the focus. Checkout, held carts and the
// shift each have a flow of their own beside it.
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
    bool has_open_cart() const override { return !sale_.cart().is_empty(); }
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
    void close_shift();
    void focus_search();
    void focus_member();
    void focus_cash();
    void open_points();

    void set_receipt_presenter(ReceiptPresenter presenter);

    CashierService& cart() { return sale_.cart(); }
    SaleSession& sale() { return sale_; }
    bool checkout_in_progress() const;
    bool shift_usable() const;
    const std::optional<Shift>& own_shift() const;
    const std::optional<Member>& selected_member() const { return sale_.member(); }
    const std::optional<CheckoutResult>& last_sale() const;
    int payment_rail_width() const { return rail_width_; }
    const UserRef& session() const { return session_; }

    ShiftBar* shift_bar() const { return shift_bar_; }
    ProductPanel* product_panel() const { return product_panel_; }
    CartPanel* cart_panel() const { return cart_panel_; }
    MemberBar* member_bar() const { return member_bar_; }
    PaymentPanel* payment_panel() const { return payment_panel_; }
    ScannerInputRouter* scanner() const { return scanner_; }
    QWidget* sales_area() const { return sales_area_; }
    QWidget* empty_state() const { return empty_state_; }

    // For the flows: the cart and the payment rail redrawn after a change, and the sale emptied.
    void refresh_cart();
    void refresh_payment_state();
    void reset_sale();
    bool sales_shown() const;
    // Runs a handler that calls services; a failure is reported, never left to the event loop.
    bool guarded(const FailureReport& report, const std::function<void()>& action);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    friend class ShiftFlow;

    void build();
    void connect_panels();
    void install_shortcuts();
    void update_layer_shortcuts();
    void apply_layout();
    void reprice_for_new_member();
    void refresh_point_preview();
    std::optional<QString> choose_unit(const Product& product);
    void remove_line(const QString& key);
    void show_member(const Member& member);

    UserRef session_;
    ProductService products_;
    MemberService members_;
    SaleSession sale_;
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
    std::vector<QShortcut*> layer_shortcuts_;

    std::unique_ptr<ShiftFlow> shift_flow_;
    std::unique_ptr<HeldCartFlow> held_flow_;
    std::unique_ptr<CheckoutFlow> checkout_flow_;
};

}  // namespace talvor::ui
