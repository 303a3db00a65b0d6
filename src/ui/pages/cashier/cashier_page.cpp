/*
 * Runs the cashier's sale screen. A shift bar sits above a stack that shows either the "open a
 * shift" state or the sales area with product search, cart, member bar and payment rail. Shift
 * handling, held carts and checkout are in flow objects built around the page. sale_ holds the
 * member, the unit memory and the pricing. Every change to the cart ends in refresh_cart, which
 * reprices, redraws the lines and, through refresh_payment_state, decides whether Pay is enabled.
 * Service calls run inside guarded, which reports any exception and returns false. A scanner
 * router installed on the whole application feeds scanner bursts into submit_scan. Keyboard
 * shortcuts are bound on the page and on the layers that float outside it.
 */
#include "ui/pages/cashier/cashier_page.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QShortcut>
#include <QStackedWidget>
#include <QTableView>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "access/permission_service.h"
#include "ui/dialogs/member_dialog.h"
#include "ui/pages/cashier/cart_panel.h"
#include "ui/pages/cashier/checkout_flow.h"
#include "ui/pages/cashier/held_cart_flow.h"
#include "ui/pages/cashier/manual_discount_dialog.h"
#include "ui/pages/cashier/member_bar.h"
#include "ui/pages/cashier/payment_panel.h"
#include "ui/pages/cashier/product_panel.h"
#include "ui/pages/cashier/scanner_input_router.h"
#include "ui/pages/cashier/shift_bar.h"
#include "ui/pages/cashier/shift_flow.h"
#include "ui/utils/dialog_seam.h"
#include "ui/utils/report_failure.h"
#include "ui/widgets/base_button.h"
#include "ui/widgets/rupiah_line_edit.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

// The search stops at a full list, so a full list says there may be more ("50+").
QString found_count_text(std::size_t count) {
    // A count at or above the result limit shows as the limit with a plus, since the search
    // stopped there; smaller counts show as they are.
    const auto limit = static_cast<std::size_t>(ProductPanel::kResultLimit);
    return count >= limit ? QString::number(limit) + u'+' : QString::number(count);
}

// Pages shorter than this get the tighter margins and spacing in apply_layout.
constexpr int kCompactHeight = 650;

// A sale counts as debt when hutang is the chosen method or is the method of any split row.
bool is_debt(const QString& method, const std::vector<PaymentRow>& rows) {
    if (method == PAYMENT_METHOD_HUTANG) return true;
    return std::any_of(rows.begin(), rows.end(),
                       [](const PaymentRow& row) { return row.payment_method == PAYMENT_METHOD_HUTANG; });
}

}  // namespace

// The flows are created before build because the widgets' handlers call into them. The scanner
// router comes after build because it needs the search and cash fields. scanner_installed_ records
// the application-wide filter so release_application_filters removes it only once.
CashierPage::CashierPage(const PageContext& context, QWidget* parent)
    : BasePage(parent),
      session_(context.session),
      products_(context.session),
      members_(context.session),
      sale_(context.session) {
    setObjectName(u"cashierPage"_s);
    // Without a shift nothing on the page may take the focus; the page itself keeps the keys.
    setFocusPolicy(Qt::StrongFocus);
    shift_flow_ = std::make_unique<ShiftFlow>(*this);
    held_flow_ = std::make_unique<HeldCartFlow>(*this);
    checkout_flow_ = std::make_unique<CheckoutFlow>(*this, products_);
    build();
    connect_panels();
    install_shortcuts();
    // Scanner text is taken only while the page is visible, the sales area is shown and no
    // checkout runs. It is placed in the search field and submitted like a scan typed by hand.
    scanner_ =
        new ScannerInputRouter([this] { return isVisible() && sales_shown() && !checkout_in_progress(); },
                               [this](const QString& text) {
                                   product_panel_->search_edit()->setText(text);
                                   submit_scan(text);
                               },
                               this);
    scanner_->guard_amount_field(payment_panel_->cash_edit());
    qApp->installEventFilter(scanner_);
    scanner_installed_ = true;
    refresh_shift_state();
    refresh_cart();
}

// Removes the application-wide scanner filter and the product panel's filter when the page is
// destroyed.
CashierPage::~CashierPage() {
    release_application_filters();
}

// Catches every exception the action throws and shows it with the report's title and key. False
// tells the caller to stop, while anything the action already did stays done.
bool CashierPage::guarded(const FailureReport& report, const std::function<void()>& action) {
    try {
        action();
        return true;
    } catch (...) {
        report_failure(this, report);
        return false;
    }
}

bool CashierPage::checkout_in_progress() const {
    return checkout_flow_->in_progress();
}

bool CashierPage::shift_usable() const {
    return shift_flow_->usable();
}

const std::optional<Shift>& CashierPage::own_shift() const {
    return shift_flow_->own_shift();
}

const std::optional<CheckoutResult>& CashierPage::last_sale() const {
    return checkout_flow_->last_sale();
}

void CashierPage::set_receipt_presenter(ReceiptPresenter presenter) {
    checkout_flow_->set_receipt_presenter(std::move(presenter));
}

void CashierPage::pay() {
    checkout_flow_->pay();
}

bool CashierPage::hold_cart(const QString& label) {
    return held_flow_->hold(label);
}

void CashierPage::hold_cart_with_name() {
    held_flow_->hold_with_name();
}

void CashierPage::open_held_carts() {
    held_flow_->open();
}

bool CashierPage::resume_hold(std::int64_t hold_id) {
    return held_flow_->resume(hold_id);
}

bool CashierPage::cancel_hold(std::int64_t hold_id, const QString& reason) {
    return held_flow_->cancel(hold_id, reason);
}

void CashierPage::close_shift() {
    shift_flow_->close_shift();
}

// The stack holds the empty state first and the sales area second. Which one is current is decided
// elsewhere, and sales_shown compares against the sales area.
void CashierPage::build() {
    shift_bar_ = new ShiftBar(this);
    page_layout()->addWidget(shift_bar_);

    body_ = new QStackedWidget(this);
    page_layout()->addWidget(body_, 1);

    empty_state_ = new QFrame(body_);
    empty_state_->setObjectName(u"cashierEmptyState"_s);
    auto* empty = new QVBoxLayout(empty_state_);
    empty->setContentsMargins(50, 40, 50, 40);
    empty->addStretch(1);
    auto* title = new QLabel(u"Mulai shift untuk membuka kasir"_s, empty_state_);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(u"font-size: 22px; font-weight: 700;"_s);
    auto* text = new QLabel(empty_state_);
    text->setObjectName(u"cashierEmptyText"_s);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    auto* open = new BaseButton(u"Buka Shift"_s, u"primary"_s, {}, empty_state_);
    open->setObjectName(u"cashierEmptyOpenButton"_s);
    open->setMaximumWidth(180);
    open->setAutoDefault(true);  // Enter opens the shift, as in a dialog
    connect(open, &QPushButton::clicked, this, [this] { shift_flow_->open_shift(); });
    empty->addWidget(title);
    empty->addWidget(text);
    empty->addWidget(open, 0, Qt::AlignHCenter);
    empty->addStretch(1);
    empty_text_ = text;
    empty_open_button_ = open;
    body_->addWidget(empty_state_);

    sales_area_ = new QWidget(body_);
    sales_area_->setObjectName(u"cashierSalesArea"_s);
    auto* sales = new QHBoxLayout(sales_area_);
    sales->setContentsMargins(0, 0, 0, 0);
    auto* left = new QVBoxLayout;
    // The search callback returns an empty list when the lookup throws, after guarded has reported
    // it. Results are capped at the panel's limit.
    product_panel_ = new ProductPanel(
        [this](const QString& text) -> std::vector<Product> {
            std::vector<Product> found;
            guarded({u"Produk"_s, u"cashier.search"_s},
                    [&] { found = products_.search_first(text, true, ProductPanel::kResultLimit); });
            return found;
        },
        sales_area_);
    cart_panel_ = new CartPanel(sales_area_);
    left->addWidget(product_panel_);
    left->addWidget(cart_panel_, 1);
    rail_ = new QWidget(sales_area_);
    auto* rail = new QVBoxLayout(rail_);
    rail->setContentsMargins(0, 0, 0, 0);
    // The member bar gets a guarded search callback and whether this account may add members.
    member_bar_ = new MemberBar(
        [this](const QString& text) {
            std::vector<Member> found;
            guarded({u"Member"_s, u"cashier.member_search"_s}, [&] { found = members_.search(text); });
            return found;
        },
        PermissionService::has_permission(session_, u"member.manage"), rail_);
    payment_panel_ = new PaymentPanel(rail_);
    rail->addWidget(member_bar_);
    rail->addWidget(payment_panel_, 1);
    sales->addLayout(left, 1);
    sales->addWidget(rail_);
    body_->addWidget(sales_area_);
}

void CashierPage::connect_panels() {
    connect(shift_bar_->open_button(), &QPushButton::clicked, this, [this] { shift_flow_->open_shift(); });
    connect(shift_bar_->cash_action(), &QAction::triggered, this,
            [this] { shift_flow_->open_cash_movement(); });
    connect(shift_bar_->close_action(), &QAction::triggered, this, &CashierPage::close_shift);
    connect(shift_bar_->hold_button(), &QToolButton::clicked, this, [this] { hold_cart(); });
    connect(shift_bar_->named_hold_action(), &QAction::triggered, this, &CashierPage::hold_cart_with_name);
    connect(shift_bar_->held_button(), &QPushButton::clicked, this, &CashierPage::open_held_carts);

    connect(product_panel_, &ProductPanel::scan_submitted, this, &CashierPage::submit_scan);
    connect(product_panel_, &ProductPanel::product_chosen, this, &CashierPage::add_product);

    // A refused increase leaves the cart as it was, so only the warning shows and nothing is
    // redrawn.
    connect(cart_panel_, &CartPanel::increase_requested, this, [this](const QString& key) {
        if (!cart().increase_qty(key)) {
            warning(this, u"Stok"_s, u"Stok tidak cukup untuk menambah item."_s);
            return;
        }
        refresh_cart();
    });
    // Lowering a quantity clears any old notice, such as a stock message.
    connect(cart_panel_, &CartPanel::decrease_requested, this, [this](const QString& key) {
        cart().decrease_qty(key);
        cart_panel_->set_notice({});
        refresh_cart();
    });
    connect(cart_panel_, &CartPanel::remove_requested, this, &CashierPage::remove_line);
    connect(cart_panel_, &CartPanel::delete_pressed, this, [this](const QString& key) {
        if (key.isEmpty()) {
            cart_panel_->set_notice(u"Pilih item keranjang terlebih dahulu."_s);
            return;
        }
        remove_line(key);
    });
    // outcome starts as success so that a thrown call returns early without a second message. A
    // refused text warns with the cart's message or a default. The refresh then puts the cart's
    // real quantity back into the field.
    connect(cart_panel_, &CartPanel::quantity_edited, this, [this](const QString& key, const QString& text) {
        CartOutcome outcome = CartOutcome::success();
        if (!guarded({u"Keranjang"_s, u"cashier.quantity"_s}, [&] { outcome = cart().set_qty(key, text); }))
            return;
        if (!outcome.ok) warning(this, u"Keranjang"_s, outcome.message.value_or(u"Jumlah tidak valid."_s));
        refresh_cart();
    });

    connect(member_bar_, &MemberBar::suggestion_chosen, this, &CashierPage::select_member);
    connect(member_bar_, &MemberBar::lookup_requested, this, &CashierPage::lookup_member);
    connect(member_bar_, &MemberBar::clear_requested, this, &CashierPage::clear_member);
    connect(member_bar_, &MemberBar::selection_dropped, this, [this] {
        // The typed text stays in the field: the cashier is looking for another member.
        if (!sale_.member()) return;
        // Changing the member can change prices, so the sale is repriced and the points and
        // allocations reset.
        sale_.set_member(std::nullopt);
        payment_panel_->customer_edit()->clear();
        reprice_for_new_member();
        refresh_cart();
    });
    connect(member_bar_, &MemberBar::add_requested, this, [this] {
        // Permission is checked again when the request arrives, not only when the bar was built.
        if (!PermissionService::has_permission(session_, u"member.manage")) {
            warning(this, u"Pelanggan"_s, u"Akun ini tidak memiliki izin menambah pelanggan."_s);
            return;
        }
        MemberDialog dialog(members_, std::nullopt, this);
        // Only a dialog that was accepted and saved a member goes on. The member is then read back
        // by id before it is selected.
        if (dialog.exec() != QDialog::Accepted || !dialog.saved_id()) return;
        std::optional<Member> member;
        if (!guarded({u"Member"_s, u"cashier.new_member"_s},
                     [&] { member = members_.get_by_id(*dialog.saved_id()); }))
            return;
        if (member) select_member(*member);
    });

    PaymentPanel* panel = payment_panel_;
    connect(panel, &PaymentPanel::allocations_changed, this, &CashierPage::refresh_payment_state);
    connect(panel, &PaymentPanel::payment_method_requested, this, &CashierPage::choose_payment_method);
    connect(panel, &PaymentPanel::manual_discount_requested, this, &CashierPage::open_manual_discount);
    // Typing cash or a customer name changes whether the sale can be paid, so Pay is re-evaluated
    // on every keystroke.
    connect(panel->cash_edit(), &QLineEdit::textChanged, this, &CashierPage::refresh_payment_state);
    connect(panel->customer_edit(), &QLineEdit::textChanged, this, &CashierPage::refresh_payment_state);
    connect(panel->pay_button(), &QPushButton::clicked, this, &CashierPage::pay);
    connect(panel->clear_button(), &QPushButton::clicked, this, &CashierPage::clear_cart_with_question);
    connect(panel->cash_button(), &QPushButton::clicked, this, [this] { choose_payment_method(u"Cash"_s); });
    connect(panel->qris_button(), &QPushButton::clicked, this, [this] { choose_payment_method(u"QRIS"_s); });
    // Removing the manual discount also drops redeemed points, because they were chosen against
    // the discounted total.
    connect(panel->discount_remove_button(), &QPushButton::clicked, this, [this] {
        cart().clear_manual_discount();
        payment_panel_->clear_redeem_points();
        refresh_cart();
    });
}

void CashierPage::install_shortcuts() {
    // The payment drawer and the result list float in the window, outside the page, once shown: the keys
    // are bound on them as well, so they work wherever the page's layers have the focus. While such a
    // layer still sits inside the page its own keys rest, or each key would be bound twice there.
    const std::vector<QWidget*> owners{this, payment_panel_->drawer(), product_panel_->result_list()};
    // Each key gets one shortcut per owner. WidgetWithChildrenShortcut makes each fire only while
    // the focus is inside its owner. Only the layer copies are kept, so update_layer_shortcuts can
    // switch them.
    const auto bind = [this, &owners](const QKeySequence& keys, const std::function<void()>& action) {
        for (QWidget* owner : owners) {
            auto* shortcut = new QShortcut(keys, owner);
            shortcut->setContext(Qt::WidgetWithChildrenShortcut);
            connect(shortcut, &QShortcut::activated, this, action);
            if (owner != this) layer_shortcuts_.push_back(shortcut);
        }
    };
    // Watching the layers lets eventFilter see when one of them is moved out of the page or back
    // in.
    for (QWidget* layer : {static_cast<QWidget*>(payment_panel_->drawer()),
                           static_cast<QWidget*>(product_panel_->result_list())})
        layer->installEventFilter(this);
    bind(Qt::Key_F2, [this] { focus_search(); });
    // "/" is a shortcut and would be taken from text fields. The handler types it into the focused
    // line or text edit itself, and anywhere else it jumps to the search.
    bind(QKeySequence(u"/"_s), [this] {
        QWidget* focus = QApplication::focusWidget();
        if (auto* line = qobject_cast<QLineEdit*>(focus))
            line->insert(u"/"_s);
        else if (auto* text = qobject_cast<QTextEdit*>(focus))
            text->insertPlainText(u"/"_s);
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(focus))
            plain->insertPlainText(u"/"_s);
        else
            focus_search();
    });
    bind(QKeySequence(Qt::CTRL | Qt::Key_M), [this] { focus_member(); });
    bind(Qt::Key_F3, [this] { open_points(); });
    // F4, F9 and F10 act only while the sales area is shown, so they do nothing in the no-shift
    // state.
    bind(Qt::Key_F4, [this] {
        if (sales_shown()) clear_cart_with_question();
    });
    bind(Qt::Key_F6, [this] { choose_payment_method(u"Cash"_s); });
    bind(Qt::Key_F7, [this] { choose_payment_method(u"QRIS"_s); });
    // The methods drawer opens only with the sales area shown, a usable shift and a visible
    // payment rail.
    bind(Qt::Key_F8, [this] {
        if (sales_shown() && shift_usable() && payment_panel_->isVisible())
            payment_panel_->show_context_drawer(PaymentPanel::kMethodsMode);
    });
    bind(Qt::Key_F9, [this] {
        if (sales_shown()) hold_cart();
    });
    bind(Qt::Key_F10, [this] {
        if (sales_shown()) open_held_carts();
    });
    // F11 opens the shift menu only while its button is visible and enabled.
    bind(Qt::Key_F11, [this] {
        QToolButton* menu = shift_bar_->shift_menu_button();
        if (menu->isVisible() && menu->isEnabled()) menu->showMenu();
    });
    bind(Qt::Key_F12, [this] { pay(); });
    bind(Qt::Key_Escape, [this] { dismiss_secondary_layer(); });
    // Sets the starting state of the layer shortcuts; later changes come through eventFilter.
    update_layer_shortcuts();
}

// A layer's copy is off while the layer sits inside the page, where the page's own shortcut
// already covers it. It is on once the layer floats outside.
void CashierPage::update_layer_shortcuts() {
    for (QShortcut* shortcut : layer_shortcuts_)
        shortcut->setEnabled(!isAncestorOf(qobject_cast<QWidget*>(shortcut->parent())));
}

bool CashierPage::eventFilter(QObject* watched, QEvent* event) {
    // A ParentChange on a watched layer means it moved into or out of the page, so each layer
    // shortcut is switched again.
    if (event->type() == QEvent::ParentChange) update_layer_shortcuts();
    return BasePage::eventFilter(watched, event);
}

// False until build has created the stack.
bool CashierPage::sales_shown() const {
    return body_ && body_->currentWidget() == sales_area_;
}

void CashierPage::load_page_data() {
    // The shift state is refreshed first, so the focus target below matches whether a shift is
    // open.
    refresh_shift_state();
    // The keyboard starts where the work is: the search, or the button that opens the shift.
    if (sales_shown())
        focus_search();
    else if (empty_open_button_->isEnabled())
        empty_open_button_->setFocus();
    else
        setFocus();
}

void CashierPage::reload(PageData data) {
    // Only cash changes affect the shift state shown here; other page data is ignored.
    if (data == PageData::Cash) refresh_shift_state();
}

void CashierPage::refresh_shift_state() {
    // The shift goes first because refresh_payment_state reads shift_usable.
    shift_flow_->refresh();
    refresh_payment_state();
    held_flow_->refresh_count();
}

// --- Products and the cart ---------------------------------------------------------------------

void CashierPage::submit_scan(const QString& text) {
    // Lookup order: barcode first; then a bounded name search where an exact case-insensitive name
    // match wins; then find_by_name when the list is full; and finally a list with exactly one
    // entry. With several exact matches, the last one in the list is taken.
    const QString keyword = text.trimmed();
    if (keyword.isEmpty()) return;
    std::optional<Product> found;
    std::vector<Product> results;
    bool inactive = false;
    const bool read = guarded({u"Produk"_s, u"cashier.scan"_s}, [&] {
        found = products_.get_by_barcode(keyword);
        if (found) {
            // An inactive barcode match is kept but flagged, so it is refused with its own message
            // instead of "not found".
            inactive = !found->is_active;
            return;
        }
        // The same bounded lookup as the typing pause: a short text must not read the catalogue.
        results = products_.search_first(keyword, true, ProductPanel::kResultLimit);
        for (const Product& product : results)
            if (product.name.compare(keyword, Qt::CaseInsensitive) == 0) found = product;
        // A full list may leave out an older product of exactly this name.
        if (!found && results.size() >= static_cast<std::size_t>(ProductPanel::kResultLimit))
            found = products_.find_by_name(keyword, true);
        if (!found && results.size() == 1) found = results.front();
    });
    // A failed read has already been reported by guarded.
    if (!read) return;
    if (inactive) {
        warning(this, u"Produk Nonaktif"_s, u"Produk ini sedang nonaktif dan tidak dapat dijual."_s);
        product_panel_->focus_search();
        return;
    }
    if (!found && results.size() > 1) {
        // The cashier chose nothing yet: the list is offered with its first row marked.
        product_panel_->show_results(results, true);
        cart_panel_->set_notice(u"Ditemukan %1 produk. Pilih hasil dengan panah lalu tekan Enter."_s.arg(
            found_count_text(results.size())));
        // The list takes the focus so arrows and Enter pick a result straight away.
        product_panel_->result_list()->setFocus();
        return;
    }
    if (!found) {
        warning(this, u"Produk Tidak Ditemukan"_s,
                u"Tidak ada produk aktif yang cocok dengan “%1”."_s.arg(keyword));
        product_panel_->focus_search();
        return;
    }
    add_product(*found);
}

std::optional<QString> CashierPage::choose_unit(const Product& product) {
    // Products without a pack unit, or with a pack of one or fewer, go in by the base unit without
    // a question.
    if (product.pack_unit.isEmpty() || product.pack_qty <= 1) return SaleSession::kBaseUnit;
    // Without a set pack price the pack is priced as unit price times pack size. For example,
    // 27650 x 10 = 276500.
    const Rupiah pack_price =
        product.sell_price_pack > 0 ? product.sell_price_pack : checked_mul(product.price, product.pack_qty);
    MessageRequest request;
    request.parent = this;
    request.icon = QMessageBox::Question;
    request.title = u"Pilih Satuan"_s;
    request.text = u"Tambah %1 sebagai satuan apa?"_s.arg(product.name);
    request.informative_text = QStringList{product.base_unit + u": "_s + rupiah(product.price),
                                           product.pack_unit + u": "_s + rupiah(pack_price),
                                           u"Pilihan disimpan hanya selama sesi Kasir ini."_s}
                                   .join(u'\n');
    request.buttons = {u"1 "_s + product.base_unit,
                       u"1 %1 (%2 %3)"_s.arg(product.pack_unit).arg(product.pack_qty).arg(product.base_unit),
                       u"Batal"_s};
    // The default button is the unit last chosen for this product in this session. Button 2
    // (cancel) is what Escape gives.
    request.default_index = sale_.last_unit(product) == SaleSession::kPackUnit ? 1 : 0;
    request.escape_index = 2;
    // A scanner burst that arrives while the question is open is kept for after it, never an answer.
    const ScannerInputRouter::Hold hold_scans(*scanner_);
    const MessageResult answer = show_message(request);
    // Cancel, Escape or a closed box leaves the cart untouched.
    if (answer.index != 0 && answer.index != 1) return std::nullopt;
    const QString unit = answer.index == 1 ? SaleSession::kPackUnit : SaleSession::kBaseUnit;
    sale_.remember_unit(product, unit);
    return unit;
}

void CashierPage::add_product(const Product& product) {
    const std::optional<QString> unit = choose_unit(product);
    if (!unit) return;
    // Quantities before the add, by key. A new line is missing here and reads as -1, so it always
    // counts as changed below.
    QHash<QString, std::int64_t> before;
    for (const CartItem& item : cart().get_items())
        before.insert(item.cart_key(), item.qty);
    CartOutcome outcome = CartOutcome::success();
    if (!guarded({u"Keranjang"_s, u"cashier.add"_s}, [&] { outcome = sale_.add(product, *unit); })) return;
    // A refused add warns and returns to the search without touching the cart view.
    if (!outcome.ok) {
        warning(this, u"Stok"_s, outcome.message.value_or(u"Stok tidak cukup."_s));
        product_panel_->focus_search();
        return;
    }
    cart_panel_->set_notice({});
    refresh_cart();
    for (const CartItem& item : cart().get_items())
        if (before.value(item.cart_key(), -1) != item.qty) cart_panel_->mark_line(item.cart_key());
    product_panel_->reset_search();
}

void CashierPage::remove_line(const QString& key) {
    if (!cart().remove_product(key)) {
        cart_panel_->set_notice(u"Item tidak lagi ada di keranjang."_s);
        return;
    }
    refresh_cart();
}

// Points and payments are reset even when repricing throws, because they may no longer match the
// total.
void CashierPage::reprice_for_new_member() {
    guarded({u"Member"_s, u"cashier.reprice"_s}, [this] { sale_.reprice_for_member(); });
    // Points and allocations were offered for the old prices.
    payment_panel_->clear_redeem_points();
    payment_panel_->reset_payments();
}

void CashierPage::refresh_cart() {
    SaleSession::Refresh refreshed;
    // The lines are shown even when pricing throws, but Pay stays disabled until a refresh
    // succeeds.
    const bool priced = guarded({u"Keranjang"_s, u"cashier.refresh"_s}, [&] { refreshed = sale_.refresh(); });
    cart_panel_->show_items(cart().get_items());
    if (!priced) {
        payment_panel_->pay_button()->setEnabled(false);
        return;
    }
    // When promotions moved, totals changed, so redeemed points and payment allocations are
    // cleared.
    if (refreshed.promotions_moved) {
        payment_panel_->clear_redeem_points();
        payment_panel_->reset_payments();
    }
    if (refreshed.dropped_discount) {
        // report_failure gives the text that is then shown as the cart notice.
        cart_panel_->set_notice(
            report_failure(this, {u"Diskon Manual"_s, u"cashier.discount_dropped"_s}, refreshed.dropped_discount));
    }
    payment_panel_->set_total(refreshed.figures);
    payment_panel_->set_total_item(refreshed.item_count);
    refresh_point_preview();
    refresh_payment_state();
}

void CashierPage::refresh_point_preview() {
    // A failed or empty preview clears the points. A selected member still keeps debt available
    // here.
    std::optional<std::pair<std::int64_t, std::int64_t>> points;
    if (!guarded({u"Poin"_s, u"cashier.point_preview"_s},
                 [&] { points = sale_.member_points(payment_panel_->current_total()); }) ||
        !points) {
        payment_panel_->clear_member_points();
        if (sale_.member()) payment_panel_->set_debt_member_available(true);
        return;
    }
    payment_panel_->set_member_points(points->first, points->second);
}

void CashierPage::refresh_payment_state() {
    PaymentPanel* panel = payment_panel_;
    // Returns early while the panel does not exist yet.
    if (!panel) return;
    const bool member = selected_member().has_value();
    panel->set_debt_member_available(member);
    const std::vector<PaymentRow> rows = panel->get_payments();
    // An empty cart, or a can_pay that throws, leaves payable false.
    bool payable = false;
    if (!cart().is_empty())
        guarded({u"Pembayaran"_s, u"cashier.payment_state"_s}, [&] {
            payable =
                cart().can_pay(QVariant::fromValue<qint64>(panel->get_cash()), panel->get_payment_method(),
                               member ? selected_member()->name : QString(), rows,
                               QVariant::fromValue<qint64>(panel->get_redeemed_points()));
        });
    const bool debt_without_member = is_debt(panel->get_payment_method(), rows) && !member;
    // Pay needs all of these: a payable cart, no debt without a member, a usable shift and no
    // checkout already running.
    panel->pay_button()->setEnabled(payable && !debt_without_member && shift_usable() &&
                                    !checkout_in_progress());
}

void CashierPage::clear_cart_with_question() {
    if (cart().is_empty()) {
        cart_panel_->set_notice(u"Keranjang sudah kosong."_s);
        return;
    }
    // The default answer is No, so Enter on the question keeps the cart.
    if (question(this, u"Kosongkan Keranjang"_s, u"Hapus semua produk dari keranjang?"_s,
                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    // Cash, payment rows and redeemed points all belonged to the old cart, so they are cleared
    // with it.
    cart().clear();
    payment_panel_->clear_cash();
    payment_panel_->reset_payments();
    payment_panel_->clear_redeem_points();
    refresh_cart();
}

// Returns the page to a fresh sale with no member, no payments and Cash as the method.
void CashierPage::reset_sale() {
    sale_.clear();
    cart_panel_->set_notice({});
    member_bar_->clear_member();
    payment_panel_->customer_edit()->clear();
    payment_panel_->clear_member_points();
    payment_panel_->clear_cash();
    payment_panel_->reset_payments();
    payment_panel_->select_payment_method(PAYMENT_METHOD_CASH.toString());
}

// --- Member ------------------------------------------------------------------------------------

void CashierPage::show_member(const Member& member) {
    member_bar_->show_member(member, sale_.member_status(member));
}

void CashierPage::select_member(const Member& member) {
    // An inactive member is ignored without a message.
    if (!member.is_active) return;
    sale_.set_member(member);
    // The member is first shown with an empty status. show_member fills the status in after
    // repricing.
    member_bar_->show_member(member, {});
    reprice_for_new_member();
    show_member(member);
    payment_panel_->customer_edit()->setText(member.name);
    refresh_cart();
    shift_bar_->show_feedback(u"Member %1 dipilih."_s.arg(member.name));
    // Hutang needs the member, so with one now chosen the focus goes to the cash field; otherwise
    // it goes back to the search.
    if (payment_panel_->get_payment_method() == PAYMENT_METHOD_HUTANG)
        focus_cash();
    else
        product_panel_->focus_search(false);
}

void CashierPage::clear_member() {
    // A typed customer name also counts as a member, so clearing it still reprices.
    const bool had_member = sale_.member().has_value() || !payment_panel_->customer_edit()->text().isEmpty();
    sale_.set_member(std::nullopt);
    member_bar_->clear_member();
    payment_panel_->customer_edit()->clear();
    payment_panel_->clear_member_points();
    if (!had_member) return;
    reprice_for_new_member();
    refresh_cart();
}

void CashierPage::lookup_member(const QString& text) {
    // Nothing happens when the text already names the selected member.
    if (sale_.member() && member_bar_->text_names_selected()) return;
    if (const auto suggestion = member_bar_->suggestion_for(text)) {
        select_member(*suggestion);
        return;
    }
    // Empty text means the member is removed.
    if (text.trimmed().isEmpty()) {
        clear_member();
        return;
    }
    std::optional<Member> found;
    if (!guarded({u"Member"_s, u"cashier.member_lookup"_s},
                 [&] { found = members_.find_for_cashier(text.trimmed()); }))
        return;
    // A missing or inactive member warns, clears the choice and returns the focus to the member
    // field.
    if (!found || !found->is_active) {
        warning(this, u"Member"_s, found ? u"Member ini sedang nonaktif."_s : u"Member tidak ditemukan."_s);
        clear_member();
        focus_member();
        return;
    }
    select_member(*found);
}

// --- Payment -----------------------------------------------------------------------------------

void CashierPage::focus_cash() {
    // The field may already hold an amount (a split's cash part, "Uang Pas"): what is typed replaces it.
    payment_panel_->cash_edit()->setFocus(Qt::ShortcutFocusReason);
    // Select-all lets a new amount replace the old one.
    payment_panel_->cash_edit()->selectAll();
}

void CashierPage::choose_payment_method(const QString& method) {
    // Method keys do nothing while the rail cannot be used.
    if (!sales_shown() || !shift_usable() || !payment_panel_->isVisible()) return;
    // F6 in a split with a cash share goes to the cash handed over for that share; it leaves the split be.
    const PaymentDraft& draft = payment_panel_->draft();
    if (method == PAYMENT_METHOD_CASH && draft.explicit_split() &&
        draft.allocation(PaymentDraft::kCash) > 0) {
        focus_cash();
        return;
    }
    // Re-evaluates Pay right away, since the method decides what can_pay accepts.
    payment_panel_->select_payment_method(method);
    refresh_payment_state();
    if (method == PAYMENT_METHOD_CASH) {
        focus_cash();
    } else if (method == PAYMENT_METHOD_HUTANG) {
        // Hutang without a member sends the cashier to the member field with a hint instead of the
        // cash field.
        if (!selected_member()) {
            payment_panel_->set_debt_member_available(false);
            shift_bar_->show_feedback(u"Pilih member untuk transaksi Hutang."_s);
            focus_member();
        } else {
            focus_cash();
        }
    } else if (method == PAYMENT_METHOD_SPLIT) {
        // Split opens its drawer; the allocations are entered there.
        payment_panel_->show_context_drawer(PaymentPanel::kSplitMode);
    }
    // A method chosen in the drawer closed it under the focus: the keyboard comes back to the rail.
    QWidget* focus = QApplication::focusWidget();
    if (method != PAYMENT_METHOD_SPLIT && (!focus || (focus != this && !isAncestorOf(focus))))
        payment_panel_->other_methods_button()->setFocus(Qt::OtherFocusReason);
}

void CashierPage::open_points() {
    // Points need the same usable rail as the payment methods.
    if (!sales_shown() || !shift_usable() || !payment_panel_->isVisible()) return;
    payment_panel_->show_context_drawer(PaymentPanel::kAdjustmentsMode);
}

void CashierPage::open_manual_discount() {
    // With an empty cart the dialog is not opened; only a notice shows.
    if (cart().is_empty()) {
        cart_panel_->set_notice(u"Tambahkan produk sebelum menerapkan diskon."_s);
        return;
    }
    ManualDiscountDialog dialog(cart().get_items(), cart().get_manual_discount(), this);
    // A cancelled or empty dialog changes nothing and returns to the search.
    if (dialog.exec() != QDialog::Accepted || !dialog.request()) {
        product_panel_->focus_search(false);
        return;
    }
    guarded({u"Diskon Manual"_s, u"cashier.manual_discount"_s},
            [&] { cart().apply_manual_discount(*dialog.request()); });
    // Points are dropped even if applying throws, because they were offered against the old total.
    payment_panel_->clear_redeem_points();
    refresh_cart();
    product_panel_->focus_search(false);
}

// --- Keys, layers and layout -------------------------------------------------------------------

void CashierPage::focus_search() {
    if (sales_shown()) product_panel_->focus_search();
}

// Does nothing without the sales area. Otherwise the member text is selected so typing replaces
// it.
void CashierPage::focus_member() {
    if (!sales_shown()) return;
    member_bar_->field()->setFocus(Qt::ShortcutFocusReason);
    member_bar_->field()->selectAll();
}

void CashierPage::dismiss_secondary_layer() {
    // Esc arrives here as a shortcut, before the scanner's filter could see it.
    scanner_->clear_buffer();
    bool dismissed = false;
    bool stay_in_rail = false;
    // One Esc closes every open layer at once: results, drawer and member popup.
    if (product_panel_->results_visible()) {
        product_panel_->hide_results();
        dismissed = true;
    }
    if (payment_panel_->context_drawer_open()) {
        const QString mode = payment_panel_->context_drawer_mode();
        payment_panel_->hide_context_drawer();
        dismissed = true;
        // After the methods or split drawer closes, the focus stays in the rail on the button that
        // reopens it.
        if (mode != PaymentPanel::kAdjustmentsMode) {
            payment_panel_->other_methods_button()->setFocus();
            stay_in_rail = true;
        }
    }
    if (member_bar_->popup_visible()) {
        member_bar_->hide_popup();
        dismissed = true;
    }
    // With the focus left in the rail, the search is not focused.
    if (dismissed && !stay_in_rail) focus_search();
}

void CashierPage::apply_layout() {
    const bool compact = height() < kCompactHeight;
    page_layout()->setContentsMargins(compact ? 4 : 8, compact ? 4 : 8, compact ? 4 : 8, compact ? 4 : 8);
    page_layout()->setSpacing(compact ? 4 : 6);
    shift_bar_->set_compact(compact);
    product_panel_->set_compact(compact);
    cart_panel_->set_compact(compact);
    if (auto* sales = qobject_cast<QHBoxLayout*>(sales_area_->layout())) sales->setSpacing(compact ? 6 : 8);
    // Rail width by page width: below 1000 pixels 320, below 1400 pixels 340, otherwise 360. For
    // example, 1200 gives 340.
    rail_width_ = width() < 1000 ? 320 : width() < 1400 ? 340 : 360;
    rail_->setFixedWidth(rail_width_);
    // The drawer is placed after the rail's width changes, so it stays lined up with the rail.
    payment_panel_->position_context_drawer();
}

void CashierPage::resizeEvent(QResizeEvent* event) {
    BasePage::resizeEvent(event);
    apply_layout();
}

// Hiding the page drops a half-read scan and closes the floating layers, so they do not stay over
// other pages.
void CashierPage::hideEvent(QHideEvent* event) {
    if (scanner_) scanner_->clear_buffer();
    product_panel_->hide_results();
    payment_panel_->hide_context_drawer();
    BasePage::hideEvent(event);
}

void CashierPage::release_application_filters() {
    // The flag makes repeated calls harmless; the destructor calls this again.
    if (scanner_installed_) {
        scanner_->clear_buffer();
        qApp->removeEventFilter(scanner_);
        scanner_installed_ = false;
    }
    if (product_panel_) product_panel_->release_filter();
}

// Clears the member, the customer name, cash, points and payment rows without running their
// handlers. The signal blockers hold until the end of the function.
void CashierPage::clear_sensitive_state_for_logout() {
    scanner_->clear_buffer();
    // The member bar's timers are stopped first, so no delayed lookup runs after the fields are
    // cleared.
    member_bar_->stop_timers();
    member_bar_->hide_popup();
    const QSignalBlocker panel_block(payment_panel_);
    const QSignalBlocker cash_block(payment_panel_->cash_edit());
    const QSignalBlocker customer_block(payment_panel_->customer_edit());
    const QSignalBlocker member_block(member_bar_->field());
    sale_.set_member(std::nullopt);
    member_bar_->clear_member();
    payment_panel_->customer_edit()->clear();
    payment_panel_->cash_edit()->clear();
    payment_panel_->clear_member_points();
    payment_panel_->reset_payments();
}

}  // namespace talvor::ui
