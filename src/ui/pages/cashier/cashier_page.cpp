#include "ui/pages/cashier/cashier_page.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QShortcut>
#include <QStackedWidget>
#include <QTableView>
#include <QTextEdit>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>

#include "access/permission_service.h"
#include "services/receipt_service.h"
#include "ui/dialogs/cash_movement_dialog.h"
#include "ui/pages/cashier/held_carts_dialog.h"
#include "ui/pages/cashier/manual_discount_dialog.h"
#include "ui/dialogs/member_dialog.h"
#include "ui/dialogs/receipt_dialog.h"
#include "ui/dialogs/shift_dialogs.h"
#include "ui/dialogs/supervisor_pin_dialog.h"
#include "ui/pages/cashier/cart_panel.h"
#include "ui/pages/cashier/member_bar.h"
#include "ui/pages/cashier/payment_panel.h"
#include "ui/pages/cashier/product_panel.h"
#include "ui/pages/cashier/scanner_input_router.h"
#include "ui/pages/cashier/shift_bar.h"
#include "ui/utils/dialog_seam.h"
#include "ui/utils/report_failure.h"
#include "ui/widgets/base_button.h"
#include "ui/widgets/rupiah_line_edit.h"
#include "utils/errors.h"
#include "utils/logging.h"
#include "utils/time_utils.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

const QString kBase = u"base"_s;
const QString kPack = u"pack"_s;
constexpr int kCompactHeight = 650;

QString unit_key(const Product& product) {
    if (product.id > 0) return u"id:"_s + QString::number(product.id);
    if (product.barcode && !product.barcode->isEmpty()) return u"barcode:"_s + *product.barcode;
    return u"name:"_s + product.name;
}

bool is_debt(const QString& method, const std::vector<PaymentRow>& rows) {
    if (method == PAYMENT_METHOD_HUTANG) return true;
    return std::any_of(rows.begin(), rows.end(),
                       [](const PaymentRow& row) { return row.payment_method == PAYMENT_METHOD_HUTANG; });
}

// Clears the in-progress state however the press ends.
class CheckoutScope {
  public:
    explicit CheckoutScope(std::function<void()> end) : end_(std::move(end)) {}
    ~CheckoutScope() { end_(); }
    CheckoutScope(const CheckoutScope&) = delete;
    CheckoutScope& operator=(const CheckoutScope&) = delete;

  private:
    std::function<void()> end_;
};

void present_receipt(QWidget* parent, const CheckoutResult& sale) {
    const std::optional<QString> text = ReceiptService().build_for_sale(sale.transaction_id);
    if (!text) throw ValueError(u"Struk transaksi tidak ditemukan."_s);
    ReceiptDialog dialog(*text, false, parent);
    dialog.exec();
}

}  // namespace

CashierPage::CashierPage(const PageContext& context, QWidget* parent)
    : BasePage(parent),
      session_(context.session),
      products_(context.session),
      members_(context.session),
      points_(context.session),
      member_prices_(context.session),
      promotions_(context.session),
      shifts_(context.session),
      cash_movements_(context.session),
      held_carts_(context.session),
      transactions_(context.session),
      receipt_presenter_(present_receipt) {
    setObjectName(u"cashierPage"_s);
    // Without a shift nothing on the page may take the focus; the page itself keeps the keys.
    setFocusPolicy(Qt::StrongFocus);
    build();
    install_shortcuts();
    scanner_ =
        new ScannerInputRouter([this] { return isVisible() && sales_shown() && !checkout_in_progress_; },
                               [this](const QString& text) {
                                   product_panel_->search_edit()->setText(text);
                                   submit_scan(text);
                               },
                               this);
    qApp->installEventFilter(scanner_);
    scanner_installed_ = true;
    refresh_shift_state();
    refresh_cart();
}

CashierPage::~CashierPage() {
    release_application_filters();
}

void CashierPage::build() {
    shift_bar_ = new ShiftBar(this);
    page_layout()->addWidget(shift_bar_);
    connect(shift_bar_->open_button(), &QPushButton::clicked, this, &CashierPage::open_shift);
    connect(shift_bar_->cash_action(), &QAction::triggered, this, &CashierPage::open_cash_movement);
    connect(shift_bar_->close_action(), &QAction::triggered, this, &CashierPage::close_shift);
    connect(shift_bar_->hold_button(), &QToolButton::clicked, this, [this] { hold_cart(); });
    connect(shift_bar_->named_hold_action(), &QAction::triggered, this, &CashierPage::hold_cart_with_name);
    connect(shift_bar_->held_button(), &QPushButton::clicked, this, &CashierPage::open_held_carts);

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
    connect(open, &QPushButton::clicked, this, &CashierPage::open_shift);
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
    product_panel_ = new ProductPanel(
        [this](const QString& text) -> std::vector<Product> {
            try {
                return products_.search_first(text, true, ProductPanel::kResultLimit);
            } catch (const std::exception& error) {
                report_failure(this, {u"Produk"_s, u"cashier.search"_s}, error);
                return {};
            }
        },
        sales_area_);
    cart_panel_ = new CartPanel(sales_area_);
    left->addWidget(product_panel_);
    left->addWidget(cart_panel_, 1);
    rail_ = new QWidget(sales_area_);
    auto* rail = new QVBoxLayout(rail_);
    rail->setContentsMargins(0, 0, 0, 0);
    member_bar_ = new MemberBar([this](const QString& text) { return members_.search(text); },
                                PermissionService::has_permission(session_, u"member.manage"), rail_);
    payment_panel_ = new PaymentPanel(rail_);
    rail->addWidget(member_bar_);
    rail->addWidget(payment_panel_, 1);
    sales->addLayout(left, 1);
    sales->addWidget(rail_);
    body_->addWidget(sales_area_);

    connect(product_panel_, &ProductPanel::scan_submitted, this, &CashierPage::submit_scan);
    connect(product_panel_, &ProductPanel::product_chosen, this, &CashierPage::add_product);

    connect(cart_panel_, &CartPanel::increase_requested, this, [this](const QString& key) {
        if (!cart_.increase_qty(key)) {
            warning(this, u"Stok"_s, u"Stok tidak cukup untuk menambah item."_s);
            return;
        }
        after_cart_change();
    });
    connect(cart_panel_, &CartPanel::decrease_requested, this, [this](const QString& key) {
        cart_.decrease_qty(key);
        cart_panel_->set_notice({});
        after_cart_change();
    });
    connect(cart_panel_, &CartPanel::remove_requested, this, &CashierPage::remove_line);
    connect(cart_panel_, &CartPanel::delete_pressed, this, [this](const QString& key) {
        if (key.isEmpty()) {
            cart_panel_->set_notice(u"Pilih item keranjang terlebih dahulu."_s);
            return;
        }
        remove_line(key);
    });
    connect(cart_panel_, &CartPanel::quantity_edited, this, [this](const QString& key, const QString& text) {
        const CartOutcome outcome = cart_.set_qty(key, text);
        if (!outcome.ok) warning(this, u"Keranjang"_s, outcome.message.value_or(u"Jumlah tidak valid."_s));
        after_cart_change();
    });

    connect(member_bar_, &MemberBar::suggestion_chosen, this, &CashierPage::select_member);
    connect(member_bar_, &MemberBar::lookup_requested, this, &CashierPage::lookup_member);
    connect(member_bar_, &MemberBar::clear_requested, this, &CashierPage::clear_member);
    connect(member_bar_, &MemberBar::add_requested, this, [this] {
        if (!PermissionService::has_permission(session_, u"member.manage")) {
            warning(this, u"Pelanggan"_s, u"Akun ini tidak memiliki izin menambah pelanggan."_s);
            return;
        }
        MemberDialog dialog(members_, std::nullopt, this);
        if (dialog.exec() != QDialog::Accepted || !dialog.saved_id()) return;
        try {
            if (const auto member = members_.get_by_id(*dialog.saved_id())) select_member(*member);
        } catch (const std::exception& error) {
            report_failure(this, {u"Member"_s, u"cashier.new_member"_s}, error);
        }
    });

    PaymentPanel* panel = payment_panel_;
    connect(panel, &PaymentPanel::allocations_changed, this, &CashierPage::refresh_payment_state);
    connect(panel, &PaymentPanel::payment_method_requested, this, &CashierPage::choose_payment_method);
    connect(panel, &PaymentPanel::manual_discount_requested, this, &CashierPage::open_manual_discount);
    connect(panel->cash_edit(), &QLineEdit::textChanged, this, &CashierPage::refresh_payment_state);
    connect(panel->method_combo(), &QComboBox::currentTextChanged, this, &CashierPage::refresh_payment_state);
    connect(panel->customer_edit(), &QLineEdit::textChanged, this, &CashierPage::refresh_payment_state);
    connect(panel->pay_button(), &QPushButton::clicked, this, &CashierPage::pay);
    connect(panel->clear_button(), &QPushButton::clicked, this, &CashierPage::clear_cart_with_question);
    connect(panel->cash_button(), &QPushButton::clicked, this, [this] { choose_payment_method(u"Cash"_s); });
    connect(panel->qris_button(), &QPushButton::clicked, this, [this] { choose_payment_method(u"QRIS"_s); });
    connect(panel->discount_remove_button(), &QPushButton::clicked, this, [this] {
        cart_.clear_manual_discount();
        payment_panel_->clear_redeem_points();
        refresh_cart();
    });
}

void CashierPage::install_shortcuts() {
    const auto bind = [this](const QKeySequence& keys, auto action) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    bind(Qt::Key_F2, [this] { focus_search(); });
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
    bind(Qt::Key_F6, [this] { choose_payment_method(u"Cash"_s); });
    bind(Qt::Key_F7, [this] { choose_payment_method(u"QRIS"_s); });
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
    bind(Qt::Key_F12, [this] { pay(); });
    bind(Qt::Key_Escape, [this] { dismiss_secondary_layer(); });
}

bool CashierPage::sales_shown() const {
    return body_ && body_->currentWidget() == sales_area_;
}

const std::optional<Member>& CashierPage::selected_member() const {
    return member_bar_->selected();
}

void CashierPage::load_page_data() {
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
    if (data == PageData::Cash) refresh_shift_state();
}

// --- Shift -------------------------------------------------------------------------------------

void CashierPage::refresh_shift_state() {
    open_shift_.reset();
    own_shift_.reset();
    try {
        open_shift_ = shifts_.get_active_shift();
    } catch (const std::exception& error) {
        log_exception(u"cashier.shift_state"_s, error);
    }
    if (open_shift_ && open_shift_->user_id == session_->id) own_shift_ = open_shift_;
    auto* empty_text = qobject_cast<QLabel*>(empty_text_);
    ShiftBar* bar = shift_bar_;
    if (!open_shift_) {
        bar->set_status(u"Shift belum dibuka"_s);
        empty_text->setText(
            u"Masukkan modal awal terlebih dahulu. Produk dan pembayaran akan aktif setelah shift dibuka."_s);
        empty_open_button_->setEnabled(true);
        bar->open_button()->show();
        bar->shift_menu_button()->setEnabled(false);
        body_->setCurrentWidget(empty_state_);
    } else if (!own_shift_) {
        bar->set_status(u"Shift aktif milik "_s + open_shift_->username_snapshot);
        empty_text->setText(
            u"Gunakan akun pemilik shift atau selesaikan shift tersebut melalui alur yang sah."_s);
        empty_open_button_->setEnabled(false);
        bar->open_button()->hide();
        const bool may_close = PermissionService::has_permission(session_, u"shift.close_any");
        bar->shift_menu_button()->setEnabled(may_close);
        bar->close_action()->setEnabled(may_close);
        bar->cash_action()->setEnabled(false);
        body_->setCurrentWidget(empty_state_);
    } else {
        QString movements;
        try {
            const ShiftSummary summary = cash_movements_.active_summary();
            movements = u"Kas masuk %1 · Kas keluar %2 · Pergerakan bersih %3"_s.arg(
                rupiah(summary.total_in), rupiah(summary.total_out),
                rupiah(summary.total_in - summary.total_out));
        } catch (const std::exception& error) {
            log_exception(u"cashier.cash_summary"_s, error);
        }
        bar->set_status(u"Shift #%1 · %2 · Modal %3"_s.arg(own_shift_->id)
                            .arg(own_shift_->username_snapshot, rupiah(own_shift_->opening_cash)),
                        u"Mulai "_s + format_local_datetime(own_shift_->opened_at) +
                            (movements.isEmpty() ? QString() : u"\n"_s + movements));
        bar->open_button()->hide();
        bar->shift_menu_button()->setEnabled(true);
        bar->cash_action()->setEnabled(true);
        bar->close_action()->setEnabled(PermissionService::has_permission(session_, u"shift.close_own"));
        body_->setCurrentWidget(sales_area_);
    }
    refresh_payment_state();
    refresh_held_count();
}

void CashierPage::open_shift() {
    OpenShiftDialog dialog(shifts_, this);
    if (dialog.exec() != QDialog::Accepted || !dialog.opened_shift()) return;
    refresh_shift_state();
    emit shift_changed();
    emit data_changed(DataKind::Shift);
    focus_search();
}

void CashierPage::close_shift() {
    std::optional<Shift> shift;
    ShiftSummary summary;
    try {
        shift = shifts_.get_active_shift();
        if (shift) summary = shifts_.get_active_summary();
    } catch (const std::exception& error) {
        warning(this, u"Tutup Shift"_s, QString::fromUtf8(error.what()));
        return;
    }
    if (!shift) {
        refresh_shift_state();
        return;
    }
    const bool own = shift->user_id == session_->id;
    const bool allowed =
        PermissionService::has_permission(session_, own ? u"shift.close_own" : u"shift.close_any");
    if (!allowed) {
        warning(this, u"Tutup Shift"_s, u"Anda tidak berhak menutup shift ini."_s);
        return;
    }
    if (own) {
        QStringList held;
        try {
            for (const ActiveHeldCart& cart : held_carts_.list_active())
                held << u"- "_s + cart.label;
        } catch (const std::exception& error) {
            warning(this, u"Tutup Shift"_s, QString::fromUtf8(error.what()));
            return;
        }
        if (!held.isEmpty()) {
            warning(this, u"Tutup Shift"_s,
                    u"Selesaikan atau batalkan transaksi ditahan berikut sebelum menutup shift:\n"_s +
                        held.join(u'\n'));
            return;
        }
    }
    CloseShiftDialog dialog(shifts_, *shift, summary, this);
    if (dialog.exec() != QDialog::Accepted || !dialog.closed_shift()) return;
    refresh_shift_state();
    emit shift_changed();
    emit data_changed(DataKind::Shift);
    shift_bar_->show_feedback(u"Shift berhasil ditutup."_s);
    // The menu that closed the shift is disabled now; the keyboard goes to where the next shift starts.
    if (empty_open_button_->isEnabled()) empty_open_button_->setFocus();
}

void CashierPage::open_cash_movement() {
    if (!own_shift_) {
        warning(this, u"Pergerakan Kas"_s, u"Shift aktif milik user diperlukan."_s);
        return;
    }
    CashMovementDialog dialog(cash_movements_, *own_shift_, this);
    if (dialog.exec() != QDialog::Accepted) return;
    refresh_shift_state();
    shift_bar_->show_feedback(u"Pergerakan kas berhasil disimpan."_s);
}

// --- Products and the cart ---------------------------------------------------------------------

void CashierPage::submit_scan(const QString& text) {
    const QString keyword = text.trimmed();
    if (keyword.isEmpty()) return;
    std::optional<Product> found;
    try {
        found = products_.get_by_barcode(keyword);
        if (found && !found->is_active) {
            warning(this, u"Produk Nonaktif"_s, u"Produk ini sedang nonaktif dan tidak dapat dijual."_s);
            product_panel_->focus_search();
            return;
        }
        if (!found) {
            // The same bounded lookup as the typing pause: a short text must not read the catalogue.
            std::vector<Product> results = products_.search_first(keyword, true, ProductPanel::kResultLimit);
            for (const Product& product : results)
                if (product.name.compare(keyword, Qt::CaseInsensitive) == 0) found = product;
            // A full list may leave out an older product of exactly this name.
            if (!found && results.size() >= static_cast<std::size_t>(ProductPanel::kResultLimit))
                found = products_.find_by_name(keyword, true);
            if (!found && results.size() == 1) found = results.front();
            if (!found && results.size() > 1) {
                product_panel_->show_results(results);
                cart_panel_->set_notice(
                    u"Ditemukan %1 produk. Pilih hasil dengan panah lalu tekan Enter."_s.arg(results.size()));
                product_panel_->result_list()->setFocus();
                return;
            }
            if (!found) {
                warning(this, u"Produk Tidak Ditemukan"_s,
                        u"Tidak ada produk aktif yang cocok dengan “%1”."_s.arg(keyword));
                product_panel_->focus_search();
                return;
            }
        }
    } catch (const std::exception& error) {
        report_failure(this, {u"Produk"_s, u"cashier.scan"_s}, error);
        return;
    }
    add_product(*found);
}

std::optional<QString> CashierPage::choose_unit(const Product& product) {
    if (product.pack_unit.isEmpty() || product.pack_qty <= 1) return kBase;
    const QString key = unit_key(product);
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
    request.default_index = last_unit_.value(key, kBase) == kPack ? 1 : 0;
    request.escape_index = 2;
    const MessageResult answer = show_message(request);
    if (answer.index != 0 && answer.index != 1) return std::nullopt;
    const QString unit = answer.index == 1 ? kPack : kBase;
    last_unit_.insert(key, unit);
    return unit;
}

void CashierPage::add_product(const Product& product) {
    const std::optional<QString> unit = choose_unit(product);
    if (!unit) return;
    const CartOutcome outcome = cart_.add_product(product, *unit);
    if (!outcome.ok) {
        warning(this, u"Stok"_s, outcome.message.value_or(u"Stok tidak cukup."_s));
        product_panel_->focus_search();
        return;
    }
    cart_panel_->set_notice({});
    try {
        // Member prices here; the refresh below lays the promotions over them.
        member_prices_.reprice_items(cart_.get_items(), selected_member());
    } catch (const std::exception& error) {
        report_failure(this, {u"Keranjang"_s, u"cashier.reprice"_s}, error);
    }
    refresh_cart();
    product_panel_->reset_search();
}

void CashierPage::remove_line(const QString& key) {
    if (!cart_.remove_product(key)) {
        cart_panel_->set_notice(u"Item tidak lagi ada di keranjang."_s);
        return;
    }
    after_cart_change();
}

void CashierPage::after_cart_change() {
    refresh_cart();
}

void CashierPage::reprice_for_member() {
    member_prices_.reprice_items(cart_.get_items(), selected_member());
    promotions_.reprice_items(cart_.get_items(), selected_member());
}

void CashierPage::reprice_for_new_member() {
    try {
        reprice_for_member();
    } catch (const std::exception& error) {
        report_failure(this, {u"Member"_s, u"cashier.reprice"_s}, error);
    }
    // Points and allocations were offered for the old prices.
    payment_panel_->clear_redeem_points();
    payment_panel_->reset_payments();
}

void CashierPage::refresh_cart() {
    // Promotions follow the rules in force at every change, so the points and split offered stay
    // valid only while no line's promotion moved.
    std::vector<std::pair<std::optional<std::int64_t>, Rupiah>> before;
    for (const CartItem& item : cart_.get_items())
        before.emplace_back(item.promotion_rule_id, item.unit_promo_discount);
    try {
        if (!preserve_held_promotions_) promotions_.reprice_items(cart_.get_items(), selected_member());
    } catch (const std::exception& error) {
        log_exception(u"cashier.promotions"_s, error);
    }
    preserve_held_promotions_ = false;
    bool promotions_moved = false;
    for (std::size_t i = 0; i < before.size(); ++i) {
        const CartItem& item = cart_.get_items()[i];
        if (before[i].first != item.promotion_rule_id || before[i].second != item.unit_promo_discount)
            promotions_moved = true;
    }
    if (promotions_moved) {
        payment_panel_->clear_redeem_points();
        payment_panel_->reset_payments();
    }

    cart_panel_->show_items(cart_.get_items());
    PaymentFigures figures;
    DiscountResolution discount;
    try {
        discount = cart_.get_discount_preview();
    } catch (const ValueError& error) {
        // The stored request no longer fits the lines: it is dropped rather than left to block payment.
        cart_.clear_manual_discount();
        cart_panel_->set_notice(QString::fromUtf8(error.what()));
        discount = cart_.get_discount_preview();
    }
    const MemberPriceSummary member_summary = ProductMemberPriceService::summary(cart_.get_items());
    const PromotionSummary promo_summary = ProductPromotionService::summary(cart_.get_items());
    figures.total = discount.net_total;
    figures.gross_subtotal = discount.gross_subtotal;
    figures.discount_amount = discount.resolved_discount_amount;
    figures.catalog_subtotal = member_summary.catalog_subtotal;
    figures.member_saving = member_summary.member_saving;
    figures.automatic_promo_discount = promo_summary.automatic_promo_discount;
    figures.subtotal_after_promo = promo_summary.subtotal_after_promo;
    payment_panel_->set_total(figures);
    payment_panel_->set_total_item(cart_.get_total_item());
    refresh_point_preview();
    refresh_payment_state();
}

void CashierPage::refresh_point_preview() {
    const std::optional<Member>& member = selected_member();
    if (!member) {
        payment_panel_->clear_member_points();
        return;
    }
    if (cart_.is_empty()) {
        payment_panel_->set_member_points(member->points_balance, 0);
        return;
    }
    try {
        const PointPolicy policy = points_.preview_checkout(
            member->id, cart_.get_items(), payment_panel_->current_total(), 0, cart_.get_manual_discount());
        payment_panel_->set_member_points(policy.balance_before, policy.redeem_limit_snapshot);
    } catch (const std::exception&) {
        payment_panel_->set_member_points(member->points_balance, 0);
    }
}

void CashierPage::refresh_payment_state() {
    PaymentPanel* panel = payment_panel_;
    if (!panel) return;
    panel->set_change(panel->get_change_amount());
    panel->refresh_allocation_summary();
    const bool member = selected_member().has_value();
    panel->set_debt_member_available(member);
    const std::vector<PaymentRow> rows = panel->get_payments();
    const bool payable =
        !cart_.is_empty() &&
        cart_.can_pay(QVariant::fromValue<qint64>(panel->get_cash()), panel->get_payment_method(),
                      member ? selected_member()->name : QString(), rows,
                      QVariant::fromValue<qint64>(panel->get_redeemed_points()));
    const bool debt_without_member = is_debt(panel->get_payment_method(), rows) && !member;
    panel->pay_button()->setEnabled(payable && !debt_without_member && shift_usable() &&
                                    !checkout_in_progress_);
}

void CashierPage::clear_cart_with_question() {
    if (cart_.is_empty()) {
        cart_panel_->set_notice(u"Keranjang sudah kosong."_s);
        return;
    }
    if (question(this, u"Kosongkan Keranjang"_s, u"Hapus semua produk dari keranjang?"_s,
                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    cart_.clear();
    payment_panel_->clear_cash();
    payment_panel_->reset_payments();
    payment_panel_->clear_redeem_points();
    refresh_cart();
}

// --- Member ------------------------------------------------------------------------------------

QString CashierPage::member_status(const Member& member) const {
    QStringList parts{member.name, u"Poin "_s + number(member.points_balance)};
    const Rupiah saving = ProductMemberPriceService::summary(cart_.get_items()).member_saving;
    const Rupiah promo = ProductPromotionService::summary(cart_.get_items()).automatic_promo_discount;
    if (saving > 0) parts << u"Harga member aktif · Hemat Rp"_s + number(saving);
    if (promo > 0) parts << u"Promo Rp"_s + number(promo);
    return parts.join(u" · "_s);
}

void CashierPage::select_member(const Member& member) {
    if (!member.is_active) return;
    member_bar_->show_member(member, {});
    reprice_for_new_member();
    member_bar_->show_member(member, member_status(member));
    payment_panel_->customer_edit()->setText(member.name);
    refresh_cart();
    shift_bar_->show_feedback(u"Member %1 dipilih."_s.arg(member.name));
    if (payment_panel_->get_payment_method() == PAYMENT_METHOD_HUTANG)
        focus_cash();
    else
        product_panel_->focus_search(false);
}

void CashierPage::clear_member() {
    const bool had_member =
        selected_member().has_value() || !payment_panel_->customer_edit()->text().isEmpty();
    const QString typed = member_bar_->field()->text();
    const bool selection_dropped_while_typing = member_bar_->field()->hasFocus() && !typed.isEmpty();
    if (!selection_dropped_while_typing) member_bar_->clear_member();
    payment_panel_->customer_edit()->clear();
    payment_panel_->clear_member_points();
    if (!had_member) return;
    reprice_for_new_member();
    refresh_cart();
}

void CashierPage::lookup_member(const QString& text) {
    const std::optional<Member>& selected = selected_member();
    if (selected && member_bar_->text_names_selected()) return;
    if (const auto suggestion = member_bar_->suggestion_for(text)) {
        select_member(*suggestion);
        return;
    }
    if (text.trimmed().isEmpty()) {
        member_bar_->clear_member();
        clear_member();
        return;
    }
    std::optional<Member> found;
    try {
        found = members_.find_for_cashier(text.trimmed());
    } catch (const std::exception& error) {
        report_failure(this, {u"Member"_s, u"cashier.member_lookup"_s}, error);
        return;
    }
    if (!found || !found->is_active) {
        warning(this, u"Member"_s, found ? u"Member ini sedang nonaktif."_s : u"Member tidak ditemukan."_s);
        member_bar_->clear_member();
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
    payment_panel_->cash_edit()->selectAll();
}

void CashierPage::choose_payment_method(const QString& method) {
    if (!sales_shown() || !shift_usable() || !payment_panel_->isVisible()) return;
    payment_panel_->select_payment_method(method);
    refresh_payment_state();
    if (method == PAYMENT_METHOD_CASH) {
        focus_cash();
    } else if (method == PAYMENT_METHOD_HUTANG) {
        if (!selected_member()) {
            payment_panel_->set_debt_member_available(false);
            shift_bar_->show_feedback(u"Pilih member untuk transaksi Hutang."_s);
            focus_member();
        } else {
            focus_cash();
        }
    } else if (method == PAYMENT_METHOD_SPLIT) {
        payment_panel_->show_context_drawer(PaymentPanel::kSplitMode);
    }
}

void CashierPage::open_manual_discount() {
    if (cart_.is_empty()) {
        cart_panel_->set_notice(u"Tambahkan produk sebelum menerapkan diskon."_s);
        return;
    }
    ManualDiscountDialog dialog(cart_.get_items(), cart_.get_manual_discount(), this);
    if (dialog.exec() != QDialog::Accepted || !dialog.request()) {
        product_panel_->focus_search(false);
        return;
    }
    try {
        cart_.apply_manual_discount(*dialog.request());
    } catch (const ValueError& error) {
        warning(this, u"Diskon Manual"_s, QString::fromUtf8(error.what()));
    }
    payment_panel_->clear_redeem_points();
    refresh_cart();
    product_panel_->focus_search(false);
}

bool CashierPage::approve_discount(std::optional<SupervisorAuthorization>& approval, bool& loss_confirmed) {
    const std::optional<ManualDiscountRequest> request = cart_.get_manual_discount();
    if (!request) return true;
    try {
        ManualDiscountService& discounts = transactions_.manual_discount_service();
        const QJsonObject context = discounts.build_authorization_context(
            cart_.get_items(), request, selected_member(), payment_panel_->get_customer_name(),
            own_shift_ ? std::optional(own_shift_->id) : std::nullopt);
        if (session_->role == u"admin"_s) {
            if (!context.value(u"loss_warning"_s).toBool()) return true;
            if (question(this, u"Konfirmasi Transaksi Merugi"_s,
                         u"Diskon membuat laba kotor transaksi menjadi negatif. Tetap lanjutkan checkout?"_s,
                         QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
                throw ValueError(u"Checkout dengan diskon dibatalkan."_s);
            loss_confirmed = true;
            return true;
        }
        SupervisorPinDialog dialog(session_, context, discounts.authorization_service(), this);
        if (dialog.exec() != QDialog::Accepted || !dialog.authorization())
            throw ValueError(u"Otorisasi Supervisor dibatalkan."_s);
        approval = dialog.authorization();
        return true;
    } catch (const ValueError& error) {
        warning(this, u"Diskon Manual"_s, QString::fromUtf8(error.what()));
    } catch (const PermissionError& error) {
        warning(this, u"Diskon Manual"_s, QString::fromUtf8(error.what()));
    }
    return false;
}

void CashierPage::end_checkout() {
    checkout_in_progress_ = false;
    payment_panel_->set_processing(false);
    refresh_payment_state();
}

void CashierPage::pay() {
    scanner_->clear_buffer();
    if (checkout_in_progress_) return;
    if (!shift_usable()) {
        refresh_payment_state();
        warning(this, u"Shift Kasir"_s,
                u"Transaksi tidak dapat diproses karena Anda belum memiliki shift aktif. Buka shift terlebih "
                u"dahulu."_s);
        return;
    }
    if (cart_.is_empty()) return;
    checkout_in_progress_ = true;
    payment_panel_->set_processing(true);
    const CheckoutScope scope([this] { end_checkout(); });

    CheckoutPayment payment;
    payment.cash = QVariant::fromValue<qint64>(payment_panel_->get_cash());
    payment.payment_method = payment_panel_->get_payment_method();
    payment.payments = payment_panel_->get_payments();
    payment.redeemed_points = QVariant::fromValue<qint64>(payment_panel_->get_redeemed_points());

    if (is_debt(payment.payment_method, *payment.payments) && !selected_member()) {
        warning(this, u"Pelanggan Hutang"_s,
                u"Pilih member/pelanggan terdaftar sebelum membuat transaksi hutang."_s);
        focus_member();
        return;
    }
    if (!selected_member() && !member_bar_->field()->text().trimmed().isEmpty()) {
        lookup_member(member_bar_->field()->text());
        if (!selected_member()) return;
    }
    if (!approve_discount(payment.supervisor_authorization, payment.loss_confirmed)) return;

    payment.member = selected_member();
    payment.customer_name = payment.member ? payment.member->name : QString();
    payment.request_key = QUuid::createUuid().toString(QUuid::WithoutBraces);
    CheckoutOutcome outcome;
    try {
        outcome = cart_.checkout(payment, transactions_, products_);
    } catch (const std::exception& error) {
        report_failure(this, {u"Pembayaran"_s, u"cashier.checkout"_s}, error);
        return;
    }
    if (!outcome.ok || !outcome.result) {
        warning(this, u"Pembayaran"_s, outcome.message.value_or(u"Transaksi gagal diproses."_s));
        return;
    }
    // The sale is booked: the cart goes now, before anything about the receipt can fail.
    finish_sale(*outcome.result);
    show_receipt(*outcome.result);
}

void CashierPage::finish_sale(const CheckoutResult& sale) {
    last_sale_ = sale;
    reset_sale();
    refresh_cart();
    product_panel_->reset_search();
    emit transaction_changed();
    emit data_changed(DataKind::Transaction);
}

void CashierPage::reset_sale() {
    cart_.clear();
    cart_panel_->set_notice({});
    member_bar_->clear_member();
    payment_panel_->customer_edit()->clear();
    payment_panel_->clear_member_points();
    payment_panel_->clear_cash();
    payment_panel_->reset_payments();
    payment_panel_->select_payment_method(PAYMENT_METHOD_CASH.toString());
}

// --- Held carts --------------------------------------------------------------------------------

void CashierPage::refresh_held_count() {
    std::int64_t count = 0;
    if (own_shift_) {
        try {
            count = held_carts_.active_count();
        } catch (const std::exception& error) {
            log_exception(u"cashier.held_count"_s, error);
        }
    }
    shift_bar_->set_held_count(static_cast<int>(count));
    shift_bar_->hold_button()->setEnabled(shift_usable());
    shift_bar_->held_button()->setEnabled(shift_usable() && count > 0);
}

bool CashierPage::hold_cart(const QString& label) {
    scanner_->clear_buffer();
    if (cart_.is_empty()) {
        cart_panel_->set_notice(u"Keranjang masih kosong."_s);
        return false;
    }
    if (!shift_usable()) {
        warning(this, u"Tahan Transaksi"_s, u"Shift aktif milik user diperlukan."_s);
        return false;
    }
    const std::optional<Member>& member = selected_member();
    QString customer = payment_panel_->get_customer_name();
    if (customer.isEmpty() && member) customer = member->name;
    QString held_label = label;
    try {
        if (held_label.isEmpty()) held_label = held_carts_.automatic_label(member, cart_.get_total_item());
        held_carts_.create_hold(cart_.get_items(), held_label, member, customer, cart_.get_manual_discount());
    } catch (const ValueError& error) {
        warning(this, u"Tahan Transaksi"_s, QString::fromUtf8(error.what()));
        return false;
    } catch (const PermissionError& error) {
        warning(this, u"Tahan Transaksi"_s, QString::fromUtf8(error.what()));
        return false;
    } catch (const std::exception& error) {
        log_exception(u"cashier.hold"_s, error);
        warning(this, u"Tahan Transaksi"_s, u"Transaksi gagal ditahan. Keranjang tidak diubah."_s);
        return false;
    }
    reset_sale();
    refresh_cart();
    product_panel_->reset_search();
    refresh_held_count();
    shift_bar_->show_feedback(u"Keranjang ditahan sebagai %1."_s.arg(held_label));
    return true;
}

void CashierPage::hold_cart_with_name() {
    if (cart_.is_empty()) {
        cart_panel_->set_notice(u"Keranjang masih kosong."_s);
        return;
    }
    const std::optional<QString> name =
        text_input(this, u"Nama Hold"_s, u"Nama pelanggan atau label antrean:"_s);
    if (!name) return;
    if (name->trimmed().isEmpty()) {
        cart_panel_->set_notice(u"Isi nama Hold atau gunakan tombol Hold untuk label otomatis."_s);
        return;
    }
    hold_cart(name->trimmed());
}

void CashierPage::open_held_carts() {
    std::int64_t count = 0;
    try {
        count = held_carts_.active_count();
    } catch (const ValueError& error) {
        warning(this, u"Transaksi Ditahan"_s, QString::fromUtf8(error.what()));
        return;
    } catch (const PermissionError& error) {
        warning(this, u"Transaksi Ditahan"_s, QString::fromUtf8(error.what()));
        return;
    }
    if (count == 0) {
        shift_bar_->show_feedback(u"Belum ada transaksi ditahan."_s);
        focus_search();
        return;
    }
    HeldCartsDialog dialog(
        held_carts_, [this](std::int64_t id) { return resume_hold(id); },
        [this](std::int64_t id, const QString& reason) { return cancel_hold(id, reason); }, this);
    dialog.exec();
    refresh_held_count();
    focus_search();
}

bool CashierPage::resume_hold(std::int64_t hold_id) {
    if (!cart_.is_empty()) {
        MessageRequest request;
        request.parent = this;
        request.icon = QMessageBox::Question;
        request.title = u"Keranjang Masih Berisi"_s;
        request.text = u"Keranjang aktif tidak akan ditimpa. Pilih tindakan terlebih dahulu."_s;
        request.buttons = {u"Tahan Keranjang Sekarang"_s, u"Kosongkan Keranjang"_s, u"Batal"_s};
        request.default_index = 2;
        request.escape_index = 2;
        const MessageResult answer = show_message(request);
        if (answer.index == 0) {
            if (!hold_cart()) return false;
        } else if (answer.index == 1) {
            reset_sale();
            refresh_cart();
        } else {
            return false;
        }
    }
    const auto load = [this](const HeldCartResume& held) {
        cart_.clear();
        cart_.get_items() = held.cart_items;
        if (held.discount) cart_.apply_manual_discount(*held.discount);
        member_bar_->clear_member();
        if (held.member) member_bar_->show_member(*held.member, member_status(*held.member));
        payment_panel_->clear_cash();
        payment_panel_->customer_edit()->setText(held.customer_name);
        preserve_held_promotions_ = true;
        refresh_cart();
    };
    const auto rollback = [this] {
        reset_sale();
        refresh_cart();
    };
    try {
        held_carts_.resume_hold(hold_id, load, rollback);
    } catch (const ValueError& error) {
        warning(this, u"Lanjutkan Transaksi"_s, QString::fromUtf8(error.what()));
        return false;
    } catch (const PermissionError& error) {
        warning(this, u"Lanjutkan Transaksi"_s, QString::fromUtf8(error.what()));
        return false;
    } catch (const std::exception& error) {
        log_exception(u"cashier.resume"_s, error);
        warning(this, u"Lanjutkan Transaksi"_s, u"Hold gagal dilanjutkan. Tidak ada data yang diubah."_s);
        return false;
    }
    refresh_held_count();
    shift_bar_->show_feedback(u"Keranjang Hold berhasil dimuat."_s);
    focus_search();
    return true;
}

bool CashierPage::cancel_hold(std::int64_t hold_id, const QString& reason) {
    try {
        held_carts_.cancel_hold(hold_id, reason);
    } catch (const ValueError& error) {
        warning(this, u"Batalkan Hold"_s, QString::fromUtf8(error.what()));
        return false;
    } catch (const PermissionError& error) {
        warning(this, u"Batalkan Hold"_s, QString::fromUtf8(error.what()));
        return false;
    } catch (const std::exception& error) {
        log_exception(u"cashier.cancel_hold"_s, error);
        warning(this, u"Batalkan Hold"_s, u"Hold gagal dibatalkan. Tidak ada data yang diubah."_s);
        return false;
    }
    refresh_held_count();
    shift_bar_->show_feedback(u"Hold berhasil dibatalkan."_s);
    return true;
}

void CashierPage::show_receipt(const CheckoutResult& sale) {
    for (;;) {
        QString problem;
        try {
            receipt_presenter_(this, sale);
            break;
        } catch (const std::exception& error) {
            problem = QString::fromUtf8(error.what());
            log_exception(u"cashier.receipt"_s, error);
        }
        MessageRequest request;
        request.parent = this;
        request.icon = QMessageBox::Warning;
        request.title = u"Struk"_s;
        request.text = u"Transaksi %1 sudah tersimpan, tetapi struk gagal ditampilkan."_s.arg(sale.invoice);
        request.informative_text = problem;
        request.buttons = {u"Cetak Ulang"_s, u"Tutup"_s};
        request.default_index = 0;
        request.escape_index = 1;
        if (show_message(request).index != 0) break;
    }
    product_panel_->focus_search(false);
}

// --- Keys, layers and layout -------------------------------------------------------------------

void CashierPage::focus_search() {
    if (sales_shown()) product_panel_->focus_search();
}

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
    if (product_panel_->results_visible()) {
        product_panel_->hide_results();
        dismissed = true;
    }
    if (payment_panel_->context_drawer_open()) {
        const QString mode = payment_panel_->context_drawer_mode();
        payment_panel_->hide_context_drawer();
        dismissed = true;
        if (mode != PaymentPanel::kAdjustmentsMode) {
            payment_panel_->other_methods_button()->setFocus();
            stay_in_rail = true;
        }
    }
    if (member_bar_->popup_visible()) {
        member_bar_->hide_popup();
        dismissed = true;
    }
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
    rail_width_ = width() < 1000 ? 320 : width() < 1400 ? 340 : 360;
    rail_->setFixedWidth(rail_width_);
    payment_panel_->position_context_drawer();
}

void CashierPage::resizeEvent(QResizeEvent* event) {
    BasePage::resizeEvent(event);
    apply_layout();
}

void CashierPage::hideEvent(QHideEvent* event) {
    if (scanner_) scanner_->clear_buffer();
    product_panel_->hide_results();
    payment_panel_->hide_context_drawer();
    BasePage::hideEvent(event);
}

void CashierPage::release_application_filters() {
    if (scanner_installed_) {
        scanner_->clear_buffer();
        qApp->removeEventFilter(scanner_);
        scanner_installed_ = false;
    }
    if (product_panel_) product_panel_->release_filter();
}

void CashierPage::clear_sensitive_state_for_logout() {
    scanner_->clear_buffer();
    member_bar_->stop_timers();
    member_bar_->hide_popup();
    const QSignalBlocker panel_block(payment_panel_);
    const QSignalBlocker cash_block(payment_panel_->cash_edit());
    const QSignalBlocker customer_block(payment_panel_->customer_edit());
    const QSignalBlocker member_block(member_bar_->field());
    member_bar_->clear_member();
    payment_panel_->customer_edit()->clear();
    payment_panel_->cash_edit()->clear();
    payment_panel_->clear_member_points();
    payment_panel_->reset_payments();
}

}  // namespace talvor::ui
