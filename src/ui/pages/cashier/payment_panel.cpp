/*
 * Builds and drives the payment rail. Every user action and every call from the page first changes
 * the PaymentDraft in draft_, and redraw then rewrites the rail's texts, visibility and the drawer
 * from that draft. The drawer only asks through its signals: connect_drawer routes them to
 * add_from_editor, remove_allocation, apply_redeem_points and clear_redeem_points, or forwards
 * them as the panel's own signals. Methods that change allocations or redeemed points redraw first
 * and emit allocations_changed after, so listeners read the updated draft. processing_ keeps
 * redraw from overwriting the pay button's busy text.
 */
#include "ui/pages/cashier/payment_panel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/pages/cashier/rail_button.h"
#include "ui/styles/theme.h"
#include "ui/widgets/base_button.h"
#include "ui/widgets/rupiah_line_edit.h"
#include "utils/labels.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

// Separator handed to draft_.breakdown to join the parts of the breakdown line.
const QString kDot = u"  ·  "_s;

// Colours the label with the theme's danger or success token. It also records the same choice as
// the text property "tone", which can be read without parsing the style sheet.
void set_tone(QLabel* label, bool danger) {
    const ThemeTokens& theme = get_theme();
    label->setStyleSheet(u"color: %1; font-weight: 600;"_s.arg(danger ? theme.danger : theme.success));
    label->setProperty("tone", danger ? u"danger"_s : u"success"_s);
}

}  // namespace

PaymentPanel::PaymentPanel(QWidget* parent) : QFrame(parent) {
    setObjectName(u"paymentPanel"_s);
    build_rail();
    // Created after build_rail and before set_total. set_total redraws, and redraw ends with
    // drawer_->redraw, so drawer_ must already be set.
    drawer_ = new PaymentDrawer(this);
    connect_drawer();
    // The Rupiah overload fills only the total, so the first redraw runs on otherwise default
    // figures and leaves processing_ false.
    set_total(0);
    set_total_item(0);
}

// drawer_ is a QPointer, so it reads null if the drawer was already destroyed with the window.
// While it is still this panel's child, Qt's own child deletion removes it.
PaymentPanel::~PaymentPanel() {
    // The drawer lives in the window while open; it goes with the panel all the same.
    if (drawer_ && drawer_->parentWidget() != this) delete drawer_;
}

// Goes through the full overload, so a bare total also resets the processing state and redraws.
// The other figure fields keep their PaymentFigures defaults.
void PaymentPanel::set_total(Rupiah total) {
    PaymentFigures figures;
    figures.total = total;
    set_total(figures);
}

// Only payment_area_ sits inside the scroll area. The header, total, zero-payment label and action
// buttons are placed directly in the panel's layout.
void PaymentPanel::build_rail() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(6);

    auto* header = new QHBoxLayout;
    auto* title = rail_label(u"Pembayaran"_s, this);
    title->setStyleSheet(u"font-weight: 700; font-size: 15px;"_s);
    item_label_ = rail_label({}, this, u"paymentItemLabel"_s);
    item_label_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    header->addWidget(title, 1);
    header->addWidget(item_label_);
    layout->addLayout(header);
    total_label_ = rail_label({}, this, u"paymentTotalLabel"_s);
    total_label_->setStyleSheet(u"font-weight: 800; font-size: 24px;"_s);
    layout->addWidget(total_label_);

    payment_area_ = new QWidget(this);
    auto* area = new QVBoxLayout(payment_area_);
    area->setContentsMargins(0, 0, 0, 0);
    area->setSpacing(6);

    auto* pricing = new QHBoxLayout;
    breakdown_label_ = rail_label({}, payment_area_, u"paymentBreakdownLabel"_s);
    breakdown_label_->setProperty("muted", true);
    adjust_button_ = rail_button(u"Penyesuaian  F3"_s, u"Diskon manual, poin, dan detail promo (F3)"_s,
                                 payment_area_, u"paymentAdjustButton"_s);
    discount_remove_button_ =
        rail_button(u"Hapus"_s, u"Hapus diskon manual"_s, payment_area_, u"paymentDiscountRemoveButton"_s);
    // The breakdown has a line of its own: beside the buttons it broke amounts from their labels.
    area->addWidget(breakdown_label_);
    pricing->addStretch(1);
    pricing->addWidget(adjust_button_);
    pricing->addWidget(discount_remove_button_);
    area->addLayout(pricing);
    // The adjustments drawer holds the manual discount, promotions and points; the rail itself
    // shows only the breakdown line.
    connect(adjust_button_, &QPushButton::clicked, this, [this] { show_context_drawer(kAdjustmentsMode); });

    auto* methods = new QHBoxLayout;
    cash_toggle_ =
        rail_button(u"Cash  F6"_s, u"Pembayaran tunai (F6)"_s, payment_area_, u"paymentCashButton"_s);
    qris_toggle_ =
        rail_button(u"QRIS  F7"_s, u"Pembayaran QRIS (F7)"_s, payment_area_, u"paymentQrisButton"_s);
    cash_toggle_->setCheckable(true);
    qris_toggle_->setCheckable(true);
    other_button_ = rail_button(u"Lainnya  F8"_s, u"Transfer, Hutang, atau Split Payment (F8)"_s,
                                payment_area_, u"paymentOtherButton"_s);
    methods->addWidget(cash_toggle_);
    methods->addWidget(qris_toggle_);
    methods->addWidget(other_button_);
    area->addLayout(methods);
    // The toggles are checkable, and redraw sets their checked state from draft_.method().
    connect(cash_toggle_, &QPushButton::clicked, this,
            [this] { select_payment_method(PaymentDraft::kCash); });
    connect(qris_toggle_, &QPushButton::clicked, this,
            [this] { select_payment_method(PaymentDraft::kQris); });
    connect(other_button_, &QPushButton::clicked, this, [this] { show_context_drawer(kMethodsMode); });

    // A hidden combo holding each method code as item data; its text is the code itself, except
    // for Split. redraw keeps its index on the draft's method, and it is reachable only through
    // method_combo().
    method_combo_ = new QComboBox(payment_area_);
    method_combo_->setObjectName(u"paymentMethodCombo"_s);
    for (const QString& code :
         {PaymentDraft::kCash, PaymentDraft::kQris, PaymentDraft::kTransfer, PaymentDraft::kHutang})
        method_combo_->addItem(code, code);
    method_combo_->addItem(u"Split Payment"_s, PaymentDraft::kSplit);
    method_combo_->hide();

    cash_area_ = new QWidget(payment_area_);
    auto* cash = new QVBoxLayout(cash_area_);
    cash->setContentsMargins(0, 0, 0, 0);
    cash->setSpacing(4);
    cash_label_ = rail_label(u"Uang Diterima"_s, cash_area_, u"paymentCashLabel"_s);
    cash_edit_ = new RupiahLineEdit(cash_area_);
    cash_edit_->setObjectName(u"paymentCashEdit"_s);
    cash_edit_->setMinimumHeight(40);
    auto* quick = new QHBoxLayout;
    quick->addWidget(rail_label(u"Nominal"_s, cash_area_));
    exact_button_ =
        rail_button(u"Uang Pas"_s, u"Isi nominal sesuai total"_s, cash_area_, u"paymentExactButton"_s);
    choices_button_ = new QToolButton(cash_area_);
    choices_button_->setObjectName(u"paymentChoicesButton"_s);
    choices_button_->setText(u"Pilihan"_s);
    choices_button_->setToolTip(u"Pilihan nominal cepat"_s);
    choices_button_->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(choices_button_);
    // choose_quick_amount never fills less than the target. For example, 20,000 on a target of
    // 35,500 fills 35,500, and 50,000 fills 50,000.
    for (const Rupiah amount : {10'000, 20'000, 50'000, 100'000})
        menu->addAction(rupiah(amount), this, [this, amount] { choose_quick_amount(amount); });
    choices_button_->setMenu(menu);
    quick->addWidget(exact_button_);
    quick->addWidget(choices_button_);
    quick->addStretch(1);
    cash->addWidget(cash_label_);
    cash->addWidget(cash_edit_);
    cash->addLayout(quick);
    area->addWidget(cash_area_);
    connect(exact_button_, &QPushButton::clicked, this, [this] { cash_edit_->set_value(payment_target()); });
    // textChanged, unlike textEdited, also fires when code changes the text, for example through
    // clear(). So draft_'s cash follows programmatic changes as well as typing, and each one
    // redraws.
    connect(cash_edit_, &QLineEdit::textChanged, this, [this] {
        draft_.set_cash(cash_edit_->value());
        redraw();
        // On a low window the change is what the cashier looks for next.
        if (cash_edit_->hasFocus()) payment_scroll_->ensureWidgetVisible(change_label_);
    });

    change_label_ = rail_label({}, payment_area_, u"paymentChangeLabel"_s);
    change_label_->setStyleSheet(u"font-weight: 600;"_s);
    method_status_ = rail_label({}, payment_area_, u"paymentMethodStatus"_s);
    method_status_->setProperty("muted", true);
    debt_warning_ = rail_label(u"Hutang memerlukan member aktif. Cari atau scan member di atas."_s,
                               payment_area_, u"paymentDebtWarning"_s);
    set_tone(debt_warning_, true);
    debt_warning_->hide();
    split_status_ = rail_label({}, payment_area_, u"paymentSplitStatus"_s);
    split_status_->hide();
    customer_edit_ = new QLineEdit(payment_area_);
    customer_edit_->setObjectName(u"paymentCustomerEdit"_s);
    customer_edit_->setReadOnly(true);
    customer_edit_->setPlaceholderText(u"Pilih member di atas"_s);
    customer_edit_->setAccessibleName(u"Pelanggan"_s);
    customer_edit_->hide();
    // Order of the lines under the cash area: change, method status, debt warning, split status,
    // customer.
    for (QWidget* widget : std::initializer_list<QWidget*>{change_label_, method_status_, debt_warning_,
                                                           split_status_, customer_edit_})
        area->addWidget(widget);
    // On a low window the middle of the rail scrolls; the total and the pay button stay in view.
    payment_scroll_ = new QScrollArea(this);
    payment_scroll_->setObjectName(u"paymentScroll"_s);
    payment_scroll_->setFrameShape(QFrame::NoFrame);
    // Resizable with horizontal scrolling off, the area is fitted to the rail's width and only
    // scrolls vertically.
    payment_scroll_->setWidgetResizable(true);
    payment_scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    payment_scroll_->setWidget(payment_area_);
    layout->addWidget(payment_scroll_, 1);

    // Shown in place of the whole scroll area when the draft has nothing to pay. It takes the same
    // stretch and stays at the top.
    zero_label_ = rail_label(u"Transaksi ini tidak memerlukan pembayaran."_s, this, u"paymentZeroLabel"_s);
    zero_label_->hide();
    layout->addWidget(zero_label_, 1, Qt::AlignTop);

    // The pay button has a row of its own: its text carries the total, which must never be cut.
    auto* actions = new QVBoxLayout;
    clear_button_ = new BaseButton(u"Kosongkan  F4"_s, u"secondary"_s, {}, this);
    clear_button_->setObjectName(u"paymentClearButton"_s);
    clear_button_->setToolTip(u"Kosongkan seluruh keranjang (F4)"_s);
    // Created empty and disabled. Its text comes from draft_.pay_text() on each redraw. Nothing in
    // this file enables it, and set_processing(true) disables it.
    pay_button_ = new BaseButton({}, u"primary"_s, {}, this);
    pay_button_->setObjectName(u"paymentPayButton"_s);
    pay_button_->setToolTip(u"Selesaikan transaksi (F12)"_s);
    pay_button_->setMinimumHeight(44);
    pay_button_->setEnabled(false);
    actions->addWidget(pay_button_);
    actions->addWidget(clear_button_);
    layout->addLayout(actions);
    // The rail is narrow: its plain tool buttons keep their texts whole with less side padding.
    setStyleSheet(u"#paymentPanel QToolButton { padding-left: 6px; padding-right: 6px; }"_s);
}

// Requests that need the draft are handled here. Method changes and the manual discount are only
// forwarded as the panel's signals for the page to answer.
void PaymentPanel::connect_drawer() {
    connect(drawer_, &PaymentDrawer::method_requested, this, &PaymentPanel::payment_method_requested);
    connect(drawer_, &PaymentDrawer::manual_discount_requested, this,
            &PaymentPanel::manual_discount_requested);
    // Closing from inside hands focus back to the "Lainnya" button that opens the drawer.
    connect(drawer_, &PaymentDrawer::closed_by_user, this, [this] { other_button_->setFocus(); });
    connect(drawer_, &PaymentDrawer::allocation_requested, this, &PaymentPanel::add_from_editor);
    connect(drawer_, &PaymentDrawer::allocation_removal_requested, this,
            [this](const QString& method) { remove_allocation(method); });
    connect(drawer_, &PaymentDrawer::redemption_requested, this,
            [this](std::int64_t points) { apply_redeem_points(points); });
    connect(drawer_, &PaymentDrawer::redemption_cancelled, this, &PaymentPanel::clear_redeem_points);
}

QString PaymentPanel::get_customer_name() const {
    // The field is read-only to the user; an empty or blank field gives an empty name.
    return customer_edit_->text().trimmed();
}

void PaymentPanel::set_total_item(std::int64_t count) {
    item_label_->setText(u"Item: "_s + QString::number(count));
}

// New figures also end any processing state, which restores the pay button's text from the draft.
void PaymentPanel::set_total(const PaymentFigures& figures) {
    draft_.set_figures(figures);
    set_processing(false);
    redraw();
}

void PaymentPanel::redraw() {
    total_label_->setText(draft_.total_text());
    breakdown_label_->setText(draft_.breakdown(kDot));
    discount_remove_button_->setVisible(draft_.figures().discount_amount > 0);
    const bool nothing_to_pay = draft_.nothing_to_pay();
    payment_scroll_->setVisible(!nothing_to_pay);
    zero_label_->setVisible(nothing_to_pay);

    const QString method = draft_.method();
    {
        // Blocked so that realigning the combo with the draft emits no currentIndexChanged that a
        // listener could take for a user choice. findData gives -1 for a method not in the list,
        // which leaves the combo blank.
        const QSignalBlocker block(method_combo_);
        method_combo_->setCurrentIndex(method_combo_->findData(method));
    }
    // Disabled as well as hidden, so the cash field cannot keep focus or take input while no cash
    // is needed.
    const bool cash = draft_.cash_needed();
    cash_area_->setVisible(cash);
    cash_area_->setEnabled(cash);
    // Under Hutang without an explicit split, the cash field holds what is paid now rather than
    // the money received.
    cash_label_->setText(method == PaymentDraft::kHutang && !draft_.explicit_split() ? u"Dibayar sekarang"_s
                                                                                     : u"Uang Diterima"_s);
    cash_toggle_->setChecked(method == PaymentDraft::kCash);
    qris_toggle_->setChecked(method == PaymentDraft::kQris);
    const bool other = method == PaymentDraft::kTransfer || method == PaymentDraft::kHutang ||
                       method == PaymentDraft::kSplit;
    // For Transfer, Hutang or Split, the button carries the method code followed by its F8 key.
    other_button_->setText(other ? method + u"  F8"_s : u"Lainnya  F8"_s);

    // The change line stays visible under a split once something is allocated: the cash part has change.
    const ToneLine change = draft_.change_line(isVisible());
    change_label_->setText(change.text);
    set_tone(change_label_, change.danger);
    // Under Split, the change line is hidden until an explicit split exists.
    change_label_->setVisible(method != PaymentDraft::kSplit || draft_.explicit_split());
    method_status_->setText(draft_.method_status());
    split_status_->setText(draft_.split_status());
    split_status_->setVisible(method == PaymentDraft::kSplit || draft_.explicit_split());
    debt_warning_->setVisible(draft_.debt_warning());
    // While processing, the busy text stays. set_processing(false) puts the draft's text back.
    if (!processing_) pay_button_->setText(draft_.pay_text());
    drawer_->redraw(draft_);
}

void PaymentPanel::sync_cash_field() {
    // Writes only on a difference. This spares the field a rewrite, and the redraw that its
    // textChanged handler would run, when the draft already matches.
    if (cash_edit_->value() != draft_.cash()) cash_edit_->set_value(draft_.cash());
}

// Leaving Split closes an open split drawer. allocations_changed fires only when choosing the
// method dropped an explicit split that existed before.
bool PaymentPanel::select_payment_method(const QString& method) {
    const bool had_split = draft_.explicit_split();
    if (!draft_.select_method(method)) return false;
    if (draft_.method() != PaymentDraft::kSplit && drawer_->isVisible() && drawer_->mode() == kSplitMode)
        hide_context_drawer();
    redraw();
    if (had_split && !draft_.explicit_split()) emit allocations_changed();
    return true;
}

void PaymentPanel::choose_quick_amount(Rupiah amount) {
    cash_edit_->set_value(std::max(amount, payment_target()));
}

// Only the debt warning depends on member presence here, so this does no full redraw.
void PaymentPanel::set_debt_member_available(bool available) {
    draft_.set_member_present(available);
    debt_warning_->setVisible(draft_.debt_warning());
}

void PaymentPanel::add_from_editor(const QString& editor_method, Rupiah amount) {
    // In Split mode the editor's own method is used; under any other method the allocation goes to
    // the current method.
    add_allocation(draft_.method() == PaymentDraft::kSplit ? editor_method : draft_.method(), amount);
}

void PaymentPanel::add_allocation(const QString& method, Rupiah amount) {
    // On a refusal, the message is shown and nothing else runs: no redraw, no signal.
    if (const std::optional<QString> refusal = draft_.add_allocation(method, amount)) {
        drawer_->show_split_message(*refusal);
        return;
    }
    drawer_->show_split_message({});
    // Allocating can change the draft's cash, so the cash field is brought into line before
    // redrawing.
    sync_cash_field();
    // Cleared before offer_amount, which fills the field only when nothing is typed there, so the
    // new remainder can appear.
    drawer_->split_amount_edit()->clear();
    redraw();
    drawer_->offer_amount(draft_.offered_allocation());
    emit allocations_changed();
}

bool PaymentPanel::remove_allocation(const QString& method) {
    // False when the draft refuses the removal; then neither the drawer nor the signal is touched.
    if (!draft_.remove_allocation(method)) return false;
    drawer_->show_split_message({});
    drawer_->split_amount_edit()->clear();
    redraw();
    drawer_->offer_amount(draft_.offered_allocation());
    emit allocations_changed();
    return true;
}

void PaymentPanel::reset_payments() {
    // Unlike add and remove, this emits no allocations_changed.
    draft_.reset_allocations();
    redraw();
}

void PaymentPanel::clear_cash() {
    cash_edit_->clear();
    // Also when the field's signals are blocked (the logout clearing).
    draft_.set_cash(0);
    redraw();
}

// set_member_points may change the redeemed points, so the signal fires only when that count
// differs from before.
void PaymentPanel::set_member_points(std::int64_t balance, std::int64_t redeem_limit) {
    const std::int64_t before = draft_.redeemed_points();
    draft_.set_member_points(balance, redeem_limit);
    redraw();
    if (draft_.redeemed_points() != before) emit allocations_changed();
}

void PaymentPanel::clear_member_points() {
    const std::int64_t before = draft_.redeemed_points();
    draft_.clear_member_points();
    redraw();
    // Fires only when points had been redeemed, since clearing from zero changes nothing.
    if (before != 0) emit allocations_changed();
}

QString PaymentPanel::apply_redeem_points(std::int64_t points) {
    const std::optional<QString> refusal = draft_.redeem_points(points);
    // An empty message on success clears any earlier refusal. On refusal the draft is not redrawn
    // and no signal fires.
    drawer_->show_point_message(refusal.value_or(QString()));
    if (refusal) return *refusal;
    redraw();
    emit allocations_changed();
    return {};
}

void PaymentPanel::clear_redeem_points() {
    // Always emits, even when no points were redeemed.
    draft_.clear_redeemed_points();
    drawer_->points_edit()->clear();
    drawer_->show_point_message({});
    redraw();
    emit allocations_changed();
}

void PaymentPanel::set_processing(bool processing) {
    processing_ = processing;
    if (processing) {
        pay_button_->setText(u"Sedang memproses…"_s);
        pay_button_->setEnabled(false);
    } else {
        pay_button_->setText(draft_.pay_text());
    }
}

void PaymentPanel::set_cart_active(bool active) {
    setVisible(active);
    // The drawer lives in the window while open, so hiding the panel alone would leave it showing.
    if (!active) hide_context_drawer();
}

bool PaymentPanel::show_context_drawer(const QString& mode) {
    if (!drawer_->open(mode, this)) return false;
    // The split page is redrawn before offering, so the amount offered is the draft's current
    // remainder.
    if (mode == kSplitMode) {
        redraw();
        drawer_->offer_amount(draft_.offered_allocation());
    }
    return true;
}

bool PaymentPanel::hide_context_drawer() {
    if (!drawer_ || !drawer_->isVisible()) return false;
    drawer_->hide();
    return true;
}

QString PaymentPanel::context_drawer_mode() const {
    return drawer_->mode();
}

bool PaymentPanel::context_drawer_open() const {
    return drawer_ && drawer_->isVisible();
}

void PaymentPanel::position_context_drawer() {
    if (drawer_) drawer_->place(this);
}

}  // namespace talvor::ui
