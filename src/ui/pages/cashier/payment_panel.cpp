#include "ui/pages/cashier/payment_panel.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/styles/theme.h"
#include "ui/widgets/base_button.h"
#include "ui/widgets/rupiah_line_edit.h"
#include "utils/labels.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

const QString kCash = PAYMENT_METHOD_CASH.toString();
const QString kQris = PAYMENT_METHOD_QRIS.toString();
const QString kTransfer = PAYMENT_METHOD_TRANSFER.toString();
const QString kHutang = PAYMENT_METHOD_HUTANG.toString();
const QString kSplit = PAYMENT_METHOD_SPLIT.toString();
const QString kDot = u"  ·  "_s;

constexpr int kMethodsHeight = 320;
constexpr int kAdjustmentsHeight = 380;
constexpr int kSplitHeight = 440;

QLabel* plain_label(const QString& text, QWidget* parent, const QString& name = {}) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (!name.isEmpty()) label->setObjectName(name);
    return label;
}

// A button of the narrow rail. The theme's side padding is for full-width forms; three of those side by
// side would cut "Lainnya  F8" at 1366 pixels. The button's own style sheet wins over the panel's, so
// the narrow padding is part of it and survives a theme change.
class RailButton : public BaseButton {
  public:
    RailButton(const QString& text, QWidget* parent) : BaseButton(text, u"secondary"_s, {}, parent) {
        RailButton::apply_theme(get_current_theme_mode());
    }

    void apply_theme(const QString& theme_mode) override {
        BaseButton::apply_theme(theme_mode);
        setStyleSheet(styleSheet() + u"QPushButton { padding-left: 4px; padding-right: 4px; }"_s);
    }

  protected:
    // Outside a dialog a push button answers only Space; the cashier reaches for Enter.
    void keyPressEvent(QKeyEvent* event) override {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
            event->modifiers() == Qt::NoModifier) {
            if (isEnabled()) click();
            event->accept();
            return;
        }
        BaseButton::keyPressEvent(event);
    }
};

QPushButton* tool_button(const QString& text, const QString& tooltip, QWidget* parent, const QString& name) {
    auto* button = new RailButton(text, parent);
    button->setToolTip(tooltip);
    button->setObjectName(name);
    return button;
}

void set_tone(QLabel* label, bool danger) {
    const ThemeTokens& theme = get_theme();
    label->setStyleSheet(u"color: %1; font-weight: 600;"_s.arg(danger ? theme.danger : theme.success));
    label->setProperty("tone", danger ? u"danger"_s : u"success"_s);
}

QString amount_after_rp(const QString& prefix, Rupiah amount) {
    return prefix + u" "_s + number(amount);
}

}  // namespace

PaymentPanel::PaymentPanel(QWidget* parent) : QFrame(parent) {
    setObjectName(u"paymentPanel"_s);
    build_rail();
    build_drawer();
    select_payment_method(kCash);
    set_total(0);
    set_total_item(0);
}

PaymentPanel::~PaymentPanel() {
    // The drawer lives in the window while open; it goes with the panel all the same.
    if (drawer_ && drawer_->parentWidget() != this) delete drawer_;
}

void PaymentPanel::set_total(Rupiah total) {
    PaymentFigures figures;
    figures.total = total;
    set_total(figures);
}

void PaymentPanel::build_rail() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(6);

    auto* header = new QHBoxLayout;
    auto* title = plain_label(u"Pembayaran"_s, this);
    title->setStyleSheet(u"font-weight: 700; font-size: 15px;"_s);
    item_label_ = plain_label({}, this, u"paymentItemLabel"_s);
    item_label_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    header->addWidget(title, 1);
    header->addWidget(item_label_);
    layout->addLayout(header);
    total_label_ = plain_label({}, this, u"paymentTotalLabel"_s);
    total_label_->setStyleSheet(u"font-weight: 800; font-size: 24px;"_s);
    layout->addWidget(total_label_);

    payment_area_ = new QWidget(this);
    auto* area = new QVBoxLayout(payment_area_);
    area->setContentsMargins(0, 0, 0, 0);
    area->setSpacing(6);

    auto* pricing = new QHBoxLayout;
    breakdown_label_ = plain_label({}, payment_area_, u"paymentBreakdownLabel"_s);
    breakdown_label_->setProperty("muted", true);
    adjust_button_ = tool_button(u"Penyesuaian"_s, u"Diskon manual, poin, dan detail promo"_s, payment_area_,
                                 u"paymentAdjustButton"_s);
    discount_remove_button_ =
        tool_button(u"Hapus"_s, u"Hapus diskon manual"_s, payment_area_, u"paymentDiscountRemoveButton"_s);
    // The breakdown has a line of its own: beside the buttons it broke amounts from their labels.
    area->addWidget(breakdown_label_);
    pricing->addStretch(1);
    pricing->addWidget(adjust_button_);
    pricing->addWidget(discount_remove_button_);
    area->addLayout(pricing);
    connect(adjust_button_, &QPushButton::clicked, this, [this] { show_context_drawer(kAdjustmentsMode); });

    auto* methods = new QHBoxLayout;
    cash_toggle_ =
        tool_button(u"Cash  F6"_s, u"Pembayaran tunai (F6)"_s, payment_area_, u"paymentCashButton"_s);
    qris_toggle_ =
        tool_button(u"QRIS  F7"_s, u"Pembayaran QRIS (F7)"_s, payment_area_, u"paymentQrisButton"_s);
    cash_toggle_->setCheckable(true);
    qris_toggle_->setCheckable(true);
    other_button_ = tool_button(u"Lainnya  F8"_s, u"Transfer, Hutang, atau Split Payment (F8)"_s,
                                payment_area_, u"paymentOtherButton"_s);
    methods->addWidget(cash_toggle_);
    methods->addWidget(qris_toggle_);
    methods->addWidget(other_button_);
    area->addLayout(methods);
    connect(cash_toggle_, &QPushButton::clicked, this, [this] { select_payment_method(kCash); });
    connect(qris_toggle_, &QPushButton::clicked, this, [this] { select_payment_method(kQris); });
    connect(other_button_, &QPushButton::clicked, this, [this] { show_context_drawer(kMethodsMode); });

    method_combo_ = new QComboBox(payment_area_);
    method_combo_->setObjectName(u"paymentMethodCombo"_s);
    for (const QString& code : {kCash, kQris, kTransfer, kHutang})
        method_combo_->addItem(code, code);
    method_combo_->addItem(u"Split Payment"_s, kSplit);
    method_combo_->hide();
    connect(method_combo_, &QComboBox::currentIndexChanged, this, [this](int) { apply_method(); });

    cash_area_ = new QWidget(payment_area_);
    auto* cash = new QVBoxLayout(cash_area_);
    cash->setContentsMargins(0, 0, 0, 0);
    cash->setSpacing(4);
    cash_label_ = plain_label(u"Uang Diterima"_s, cash_area_, u"paymentCashLabel"_s);
    cash_edit_ = new RupiahLineEdit(cash_area_);
    cash_edit_->setObjectName(u"paymentCashEdit"_s);
    cash_edit_->setMinimumHeight(40);
    auto* quick = new QHBoxLayout;
    quick->addWidget(plain_label(u"Nominal"_s, cash_area_));
    exact_button_ =
        tool_button(u"Uang Pas"_s, u"Isi nominal sesuai total"_s, cash_area_, u"paymentExactButton"_s);
    choices_button_ = new QToolButton(cash_area_);
    choices_button_->setObjectName(u"paymentChoicesButton"_s);
    choices_button_->setText(u"Pilihan"_s);
    choices_button_->setToolTip(u"Pilihan nominal cepat"_s);
    choices_button_->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(choices_button_);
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
    connect(cash_edit_, &QLineEdit::textChanged, this, [this] {
        refresh_allocation_summary();
        set_change(get_change_amount());
    });

    change_label_ = plain_label({}, payment_area_, u"paymentChangeLabel"_s);
    change_label_->setStyleSheet(u"font-weight: 600;"_s);
    method_status_ = plain_label({}, payment_area_, u"paymentMethodStatus"_s);
    method_status_->setProperty("muted", true);
    debt_warning_ = plain_label(u"Hutang memerlukan member aktif. Cari atau scan member di atas."_s,
                                payment_area_, u"paymentDebtWarning"_s);
    set_tone(debt_warning_, true);
    debt_warning_->hide();
    split_status_ = plain_label({}, payment_area_, u"paymentSplitStatus"_s);
    split_status_->hide();
    customer_edit_ = new QLineEdit(payment_area_);
    customer_edit_->setObjectName(u"paymentCustomerEdit"_s);
    customer_edit_->setReadOnly(true);
    customer_edit_->setPlaceholderText(u"Pilih member di atas"_s);
    customer_edit_->setAccessibleName(u"Pelanggan"_s);
    customer_edit_->hide();
    for (QWidget* widget : std::initializer_list<QWidget*>{change_label_, method_status_, debt_warning_,
                                                           split_status_, customer_edit_})
        area->addWidget(widget);
    layout->addWidget(payment_area_);

    zero_label_ = plain_label(u"Transaksi ini tidak memerlukan pembayaran."_s, this, u"paymentZeroLabel"_s);
    zero_label_->hide();
    layout->addWidget(zero_label_);
    layout->addStretch(1);

    // The pay button has a row of its own: its text carries the total, which must never be cut.
    auto* actions = new QVBoxLayout;
    clear_button_ = new BaseButton(u"Kosongkan"_s, u"secondary"_s, {}, this);
    clear_button_->setObjectName(u"paymentClearButton"_s);
    clear_button_->setToolTip(u"Kosongkan seluruh keranjang"_s);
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

void PaymentPanel::build_drawer() {
    drawer_ = new QFrame(this);
    drawer_->setObjectName(u"paymentContextDrawer"_s);
    drawer_->setFrameShape(QFrame::StyledPanel);
    drawer_->setAutoFillBackground(true);
    drawer_->installEventFilter(this);
    drawer_->hide();
    auto* layout = new QVBoxLayout(drawer_);
    layout->setContentsMargins(12, 12, 12, 12);
    auto* head = new QHBoxLayout;
    drawer_title_ = plain_label({}, drawer_, u"paymentDrawerTitle"_s);
    drawer_title_->setStyleSheet(u"font-weight: 700;"_s);
    auto* close = tool_button(u"Tutup"_s, u"Tutup panel (Esc)"_s, drawer_, u"paymentDrawerClose"_s);
    head->addWidget(drawer_title_, 1);
    head->addWidget(close);
    layout->addLayout(head);
    connect(close, &QPushButton::clicked, this, [this] {
        hide_context_drawer();
        other_button_->setFocus();
    });
    drawer_pages_ = new QStackedWidget(drawer_);
    layout->addWidget(drawer_pages_, 1);

    // Other methods.
    auto* methods = new QWidget(drawer_pages_);
    auto* methods_layout = new QVBoxLayout(methods);
    methods_layout->addWidget(
        plain_label(u"Pilih metode tambahan. Metode aktif tetap terlihat di rail pembayaran."_s, methods));
    const std::vector<std::tuple<QString, QString, QString>> choices{
        {u"Transfer"_s, u"Pembayaran transfer penuh"_s, kTransfer},
        {u"Hutang"_s, u"Dibayar sekarang + sisa masuk hutang"_s, kHutang},
        {u"Split Payment"_s, u"Bagi pembayaran ke beberapa metode"_s, kSplit}};
    for (const auto& [text, tip, code] : choices) {
        auto* button = tool_button(text, tip, methods, u"paymentDrawer"_s + code);
        methods_layout->addWidget(button);
        if (code == kTransfer) transfer_button_ = button;
        connect(button, &QPushButton::clicked, this, [this, code] {
            if (code != kSplit) hide_context_drawer();
            emit payment_method_requested(code);
        });
    }
    methods_layout->addStretch(1);
    drawer_pages_->addWidget(methods);

    // Split.
    auto* split = new QWidget(drawer_pages_);
    auto* split_layout = new QVBoxLayout(split);
    split_target_ = plain_label({}, split, u"paymentSplitTarget"_s);
    split_layout->addWidget(split_target_);
    auto* editor = new QHBoxLayout;
    split_method_ = new QComboBox(split);
    split_method_->setObjectName(u"paymentSplitMethod"_s);
    for (const QString& code : {kCash, kQris, kTransfer, kHutang})
        split_method_->addItem(payment_method_label(code), code);
    split_amount_ = new RupiahLineEdit(split);
    split_amount_->setObjectName(u"paymentSplitAmount"_s);
    split_amount_->setPlaceholderText(u"Nominal"_s);
    auto* add = tool_button(u"Tambah"_s, u"Tambah alokasi"_s, split, u"paymentSplitAdd"_s);
    auto* remove = tool_button(u"Hapus"_s, u"Hapus alokasi terpilih"_s, split, u"paymentSplitRemove"_s);
    // The method and its amount get the drawer's width, the buttons a row below: side by side with
    // them the amount showed only its last digits.
    split_method_->setMinimumWidth(120);
    editor->addWidget(split_method_);
    editor->addWidget(split_amount_, 1);
    split_layout->addLayout(editor);
    auto* editor_buttons = new QHBoxLayout;
    editor_buttons->addStretch(1);
    editor_buttons->addWidget(add);
    editor_buttons->addWidget(remove);
    split_layout->addLayout(editor_buttons);
    split_table_ = new QTableWidget(0, 2, split);
    split_table_->setObjectName(u"paymentSplitTable"_s);
    split_table_->setHorizontalHeaderLabels({u"Metode"_s, u"Nominal"_s});
    split_table_->verticalHeader()->hide();
    split_table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    split_table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    split_table_->setSelectionMode(QAbstractItemView::SingleSelection);
    split_table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    split_layout->addWidget(split_table_, 1);
    split_summary_ = plain_label({}, split, u"paymentSplitSummary"_s);
    split_layout->addWidget(split_summary_);
    drawer_pages_->addWidget(split);
    connect(add, &QPushButton::clicked, this, &PaymentPanel::add_from_editor);
    connect(split_amount_, &QLineEdit::returnPressed, this, &PaymentPanel::add_from_editor);
    connect(remove, &QPushButton::clicked, this, &PaymentPanel::remove_from_editor);

    // Adjustments.
    auto* adjust = new QWidget(drawer_pages_);
    auto* adjust_layout = new QVBoxLayout(adjust);
    adjust_breakdown_ = plain_label(u"Belum ada penyesuaian."_s, adjust, u"paymentAdjustBreakdown"_s);
    discount_button_ = tool_button(u"Diskon Manual"_s, u"Atur diskon; otorisasi supervisor tetap berlaku"_s,
                                   adjust, u"paymentManualDiscountButton"_s);
    promo_detail_ = plain_label(u"Promo aktif akan tampil di sini."_s, adjust, u"paymentPromoDetail"_s);
    point_label_ = plain_label(u"Poin: pilih member"_s, adjust, u"paymentPointLabel"_s);
    use_points_button_ =
        tool_button(u"Gunakan Poin"_s, u"Tukar poin member"_s, adjust, u"paymentUsePoints"_s);
    point_editor_ = new QWidget(adjust);
    auto* points = new QHBoxLayout(point_editor_);
    points->setContentsMargins(0, 0, 0, 0);
    points_edit_ = new RupiahLineEdit(point_editor_);
    points_edit_->setObjectName(u"paymentPointsEdit"_s);
    points_edit_->setPlaceholderText(u"Poin digunakan"_s);
    auto* apply = tool_button(u"Terapkan"_s, u"Terapkan poin"_s, point_editor_, u"paymentPointsApply"_s);
    auto* cancel = tool_button(u"Batal"_s, u"Batalkan poin"_s, point_editor_, u"paymentPointsCancel"_s);
    points->addWidget(points_edit_, 1);
    points->addWidget(apply);
    points->addWidget(cancel);
    point_message_ = plain_label({}, adjust, u"paymentPointMessage"_s);
    point_message_->hide();
    for (QWidget* widget :
         std::initializer_list<QWidget*>{adjust_breakdown_, discount_button_, promo_detail_, point_label_,
                                         use_points_button_, point_editor_, point_message_})
        adjust_layout->addWidget(widget);
    adjust_layout->addStretch(1);
    drawer_pages_->addWidget(adjust);
    point_label_->hide();
    use_points_button_->hide();
    point_editor_->hide();
    connect(discount_button_, &QPushButton::clicked, this, [this] {
        hide_context_drawer();
        emit manual_discount_requested();
    });
    connect(use_points_button_, &QPushButton::clicked, this, [this] {
        if (!use_points_button_->isEnabled()) return;
        point_editor_->show();
        points_edit_->setFocus();
    });
    connect(apply, &QPushButton::clicked, this, [this] { apply_redeem_points(points_edit_->value()); });
    connect(points_edit_, &QLineEdit::returnPressed, this,
            [this] { apply_redeem_points(points_edit_->value()); });
    connect(cancel, &QPushButton::clicked, this, &PaymentPanel::clear_redeem_points);
}

Rupiah PaymentPanel::payment_target() const {
    return std::max<Rupiah>(0, figures_.total - redeemed_points_);
}

Rupiah PaymentPanel::get_cash() const {
    return cash_edit_->value();
}

QString PaymentPanel::get_customer_name() const {
    return customer_edit_->text().trimmed();
}

Rupiah PaymentPanel::allocation(const QString& method) const {
    for (const auto& [code, amount] : allocations_)
        if (code == method) return amount;
    return 0;
}

Rupiah PaymentPanel::allocated_sum() const {
    Rupiah sum = 0;
    for (const auto& entry : allocations_)
        sum = checked_add(sum, entry.second);
    return sum;
}

bool PaymentPanel::debt_relevant() const {
    return method_ == kHutang || allocation(kHutang) > 0;
}

std::vector<PaymentRow> PaymentPanel::get_payments() const {
    std::vector<PaymentRow> rows;
    const Rupiah target = payment_target();
    if (explicit_split_) {
        for (const auto& [code, amount] : allocations_)
            rows.push_back({code, amount, std::nullopt});
        return rows;
    }
    if (method_ == kSplit) return rows;
    if (method_ == kHutang) {
        const Rupiah paid = std::min(get_cash(), target);
        if (paid > 0) rows.push_back({kCash, paid, std::nullopt});
        if (target - paid > 0) rows.push_back({kHutang, target - paid, std::nullopt});
        return rows;
    }
    if (target == 0) return rows;
    rows.push_back({method_, target, std::nullopt});
    return rows;
}

Rupiah PaymentPanel::get_change_amount() const {
    const Rupiah cash = get_cash();
    if (explicit_split_) {
        const Rupiah cash_share = allocation(kCash);
        return cash_share > 0 ? cash - cash_share : 0;
    }
    if (method_ == kQris || method_ == kTransfer || method_ == kSplit) return 0;
    if (method_ == kHutang) return std::max<Rupiah>(0, cash - payment_target());
    return cash - payment_target();
}

Rupiah PaymentPanel::debt_remaining() const {
    if (explicit_split_) return allocation(kHutang);
    if (method_ == kHutang) return std::max<Rupiah>(0, payment_target() - get_cash());
    return 0;
}

void PaymentPanel::set_total_item(std::int64_t count) {
    item_label_->setText(u"Item: "_s + QString::number(count));
}

QString PaymentPanel::breakdown_text(const QString& separator) const {
    QStringList parts{u"Subtotal "_s + rupiah(figures_.gross_subtotal.value_or(figures_.total))};
    const std::pair<QString, Rupiah> reductions[] = {{u"Hemat Member -"_s, figures_.member_saving},
                                                     {u"Promo -"_s, figures_.automatic_promo_discount},
                                                     {u"Diskon Manual -"_s, figures_.discount_amount},
                                                     {u"Poin -"_s, redeemed_points_}};
    for (const auto& [label, amount] : reductions)
        if (amount != 0) parts << label + rupiah(amount);
    return parts.join(separator);
}

void PaymentPanel::set_total(const PaymentFigures& figures) {
    figures_ = figures;
    redraw_total();
}

void PaymentPanel::redraw_total() {
    const Rupiah gross = figures_.gross_subtotal.value_or(figures_.total);
    total_label_->setText(u"TOTAL Rp "_s + number(figures_.total));
    breakdown_label_->setText(breakdown_text(kDot));
    adjust_breakdown_->setText(breakdown_text(u" · "_s));
    QStringList promo;
    if (figures_.member_saving != 0) promo << u"Harga member menghemat "_s + rupiah(figures_.member_saving);
    if (figures_.automatic_promo_discount != 0)
        promo << u"Promo otomatis "_s + rupiah(figures_.automatic_promo_discount);
    promo_detail_->setText(promo.isEmpty() ? u"Tidak ada harga member atau promo aktif."_s
                                           : promo.join(u" · "_s));
    split_target_->setText(u"Total transaksi "_s + rupiah(payment_target()));
    discount_remove_button_->setVisible(figures_.discount_amount > 0);
    const bool nothing_to_pay = figures_.total <= 0 && gross > 0;
    payment_area_->setVisible(!nothing_to_pay);
    zero_label_->setVisible(nothing_to_pay);
    set_processing(false);
    refresh_allocation_summary();
    set_change(get_change_amount());
}

void PaymentPanel::set_change(Rupiah change) {
    bool danger = false;
    QString text;
    if (figures_.total <= 0 && payment_target() <= 0) {
        text = isVisible() ? u"Transaksi Rp0 siap diproses"_s : u"Keranjang kosong"_s;
    } else if (explicit_split_) {
        const Rupiah difference = allocated_sum() - payment_target();
        if (difference != 0)
            text = u"Sisa Alokasi: "_s + rupiah(difference < 0 ? -difference : difference);
        else if (allocation(kHutang) > 0)
            text = amount_after_rp(u"Sisa Hutang: Rp"_s, allocation(kHutang));
        else
            text = amount_after_rp(u"Kembalian: Rp"_s, std::max<Rupiah>(0, change));
    } else if (method_ == kQris || method_ == kTransfer) {
        text = u"Status Pembayaran: Lunas"_s;
    } else if (method_ == kHutang && debt_remaining() > 0) {
        text = amount_after_rp(u"Sisa Hutang: Rp"_s, debt_remaining());
        method_status_->setText(u"Metode aktif: Hutang · Masuk hutang "_s + rupiah(debt_remaining()));
    } else if (change < 0) {
        text = amount_after_rp(u"Kurang Bayar: Rp"_s, -change);
    } else {
        text = amount_after_rp(u"Kembalian: Rp"_s, change);
    }
    danger = (method_ == kHutang && debt_remaining() > 0) || change < 0;
    change_label_->setText(text);
    set_tone(change_label_, danger);
}

bool PaymentPanel::select_payment_method(const QString& method) {
    QString code = method == u"Tunai"_s ? kCash : method;
    if (code.isEmpty()) code = method_;
    const int index = method_combo_->findData(code);
    if (index < 0) return false;
    if (method_combo_->currentIndex() == index)
        apply_method();
    else
        method_combo_->setCurrentIndex(index);
    return true;
}

void PaymentPanel::apply_method() {
    const QString code = method_combo_->currentData().toString();
    if (!code.isEmpty()) method_ = code;
    const bool cash_usable = method_ == kCash || debt_relevant();
    cash_area_->setVisible(cash_usable);
    cash_area_->setEnabled(cash_usable);
    cash_label_->setText(method_ == kCash ? u"Uang Diterima"_s : u"Dibayar sekarang"_s);
    change_label_->setVisible(method_ != kSplit);
    cash_toggle_->setChecked(method_ == kCash);
    qris_toggle_->setChecked(method_ == kQris);
    const bool other = method_ == kTransfer || method_ == kHutang || method_ == kSplit;
    other_button_->setText(other ? method_ + u"  F8"_s : u"Lainnya  F8"_s);
    method_status_->setText(u"Metode aktif: "_s + payment_method_label(method_));
    if (method_ != kSplit && drawer_->isVisible() && drawer_mode_ == kSplitMode) hide_context_drawer();
    refresh_debt_warning();
    refresh_allocation_summary();
    set_change(get_change_amount());
}

void PaymentPanel::choose_quick_amount(Rupiah amount) {
    cash_edit_->set_value(std::max(amount, payment_target()));
}

void PaymentPanel::refresh_allocation_summary() {
    const Rupiah target = payment_target();
    const Rupiah allocated = explicit_split_ ? allocated_sum() : target;
    const Rupiah remaining = target - allocated;
    const Rupiah cash = get_cash();
    Rupiah cash_due = 0;
    if (explicit_split_)
        cash_due = allocation(kCash);
    else if (method_ == kCash)
        cash_due = target;
    else if (method_ == kHutang)
        cash_due = std::min(cash, target);
    const Rupiah cash_change = cash_due > 0 ? std::max<Rupiah>(0, cash - cash_due) : 0;
    split_summary_->setText(u"Total %1 · Dialokasikan %2 · Sisa %3 · Kembalian Cash %4"_s.arg(
        rupiah(target), rupiah(allocated), rupiah(remaining), rupiah(cash_change)));
    split_status_->setText(u"Dialokasikan %1 · Sisa %2"_s.arg(rupiah(allocated), rupiah(remaining)));
    split_status_->setVisible(method_ == kSplit || explicit_split_);
    refresh_debt_warning();
}

void PaymentPanel::set_debt_member_available(bool available) {
    member_present_ = available;
    refresh_debt_warning();
}

void PaymentPanel::refresh_debt_warning() {
    const bool debt = method_ == kHutang || (explicit_split_ && allocation(kHutang) > 0);
    debt_warning_->setVisible(debt && !member_present_);
}

void PaymentPanel::add_allocation(const QString& method, Rupiah amount) {
    if (amount <= 0) {
        split_summary_->setText(u"Isi nominal lebih dari nol, lalu konfirmasi dengan Tambah."_s);
        return;
    }
    const auto found = std::find_if(allocations_.begin(), allocations_.end(),
                                    [&](const auto& entry) { return entry.first == method; });
    if (found != allocations_.end())
        found->second = amount;
    else
        allocations_.emplace_back(method, amount);
    explicit_split_ = true;
    if (method == kCash && get_cash() < amount) cash_edit_->set_value(amount);
    after_allocation_change();
}

bool PaymentPanel::remove_allocation(const QString& method) {
    const auto found = std::find_if(allocations_.begin(), allocations_.end(),
                                    [&](const auto& entry) { return entry.first == method; });
    if (found == allocations_.end()) return false;
    allocations_.erase(found);
    explicit_split_ = !allocations_.empty();
    after_allocation_change();
    return true;
}

void PaymentPanel::add_from_editor() {
    const QString method = method_ == kSplit ? split_method_->currentData().toString() : method_;
    add_allocation(method, split_amount_->value());
}

void PaymentPanel::remove_from_editor() {
    const int row = split_table_->currentRow();
    if (row < 0 || row >= static_cast<int>(allocations_.size()) || split_table_->selectedItems().isEmpty()) {
        split_summary_->setText(u"Pilih metode yang akan dihapus."_s);
        return;
    }
    remove_allocation(allocations_.at(static_cast<std::size_t>(row)).first);
}

void PaymentPanel::after_allocation_change() {
    split_amount_->clear();
    redraw_split_table();
    prefill_split_amount();
    select_payment_method(method_);
    emit allocations_changed();
}

void PaymentPanel::redraw_split_table() {
    split_table_->setRowCount(static_cast<int>(allocations_.size()));
    int row = 0;
    for (const auto& [code, amount] : allocations_) {
        split_table_->setItem(row, 0, new QTableWidgetItem(payment_method_label(code)));
        auto* value = new QTableWidgetItem(rupiah(amount));
        value->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        split_table_->setItem(row, 1, value);
        ++row;
    }
}

void PaymentPanel::prefill_split_amount() {
    const Rupiah allocated = allocated_sum();
    if (split_amount_->value() == 0 && payment_target() > allocated)
        split_amount_->set_value(payment_target() - allocated);
}

void PaymentPanel::reset_payments() {
    allocations_.clear();
    explicit_split_ = false;
    redraw_split_table();
    refresh_allocation_summary();
    set_change(get_change_amount());
}

void PaymentPanel::clear_cash() {
    cash_edit_->clear();
}

void PaymentPanel::refresh_points_line() {
    const bool usable = point_balance_ > 0 && redeem_limit_ >= kMinimumRedemption;
    point_label_->setText(
        point_balance_ <= 0
            ? u"Saldo %1 · Saldo poin belum dapat digunakan."_s.arg(number(point_balance_))
            : u"Saldo %1 · Minimal 1.000 · Maksimal %2"_s.arg(number(point_balance_), number(redeem_limit_)));
    use_points_button_->setEnabled(usable);
    points_edit_->setEnabled(usable);
}

void PaymentPanel::set_member_points(std::int64_t balance, std::int64_t redeem_limit) {
    point_balance_ = std::max<std::int64_t>(0, balance);
    redeem_limit_ = std::max<std::int64_t>(0, redeem_limit);
    member_present_ = true;
    refresh_points_line();
    point_label_->show();
    use_points_button_->show();
    point_editor_->hide();
    if (redeemed_points_ > redeem_limit_) clear_redeem_points();
    refresh_debt_warning();
}

void PaymentPanel::clear_member_points() {
    point_balance_ = 0;
    redeem_limit_ = 0;
    member_present_ = false;
    if (redeemed_points_ != 0) clear_redeem_points();
    point_label_->setText(u"Poin: pilih member"_s);
    point_label_->hide();
    use_points_button_->hide();
    point_editor_->hide();
    refresh_debt_warning();
}

QString PaymentPanel::apply_redeem_points(std::int64_t points) {
    QString refusal;
    if (points <= 0) {
        clear_redeem_points();
        return {};
    }
    if (points < kMinimumRedemption)
        refusal = u"Minimal penggunaan poin adalah 1.000 poin."_s;
    else if (points > point_balance_ || points > redeem_limit_)
        refusal = u"Nominal poin melebihi saldo atau batas transaksi."_s;
    point_message_->setText(refusal);
    point_message_->setVisible(!refusal.isEmpty());
    if (!refusal.isEmpty()) return refusal;
    redeemed_points_ = points;
    allocations_.clear();
    explicit_split_ = false;
    redraw_split_table();
    redraw_total();
    emit allocations_changed();
    return {};
}

void PaymentPanel::clear_redeem_points() {
    redeemed_points_ = 0;
    points_edit_->clear();
    point_editor_->hide();
    point_message_->hide();
    redraw_total();
    emit allocations_changed();
}

void PaymentPanel::set_processing(bool processing) {
    processing_ = processing;
    if (processing) {
        pay_button_->setText(u"Sedang memproses…"_s);
        pay_button_->setEnabled(false);
    } else {
        pay_button_->setText(u"SELESAIKAN "_s + rupiah(figures_.total));
    }
}

void PaymentPanel::set_cart_active(bool active) {
    setVisible(active);
    if (!active) hide_context_drawer();
}

bool PaymentPanel::show_context_drawer(const QString& mode) {
    int page = 0;
    QString title;
    if (mode == kMethodsMode) {
        title = u"Metode Lainnya"_s;
    } else if (mode == kSplitMode) {
        page = 1;
        title = u"Split Payment"_s;
    } else if (mode == kAdjustmentsMode) {
        page = 2;
        title = u"Penyesuaian"_s;
    } else {
        return false;
    }
    drawer_mode_ = mode;
    drawer_title_->setText(title);
    drawer_pages_->setCurrentIndex(page);
    if (QWidget* host = window(); host && drawer_->parentWidget() != host) drawer_->setParent(host);
    if (mode == kSplitMode) {
        redraw_split_table();
        prefill_split_amount();
        refresh_allocation_summary();
    }
    position_context_drawer();
    drawer_->show();
    drawer_->raise();
    if (mode == kMethodsMode)
        transfer_button_->setFocus();
    else if (mode == kSplitMode)
        split_method_->setFocus();
    else
        discount_button_->setFocus();
    return true;
}

bool PaymentPanel::hide_context_drawer() {
    if (!drawer_ || !drawer_->isVisible()) return false;
    drawer_->hide();
    return true;
}

QString PaymentPanel::context_drawer_mode() const {
    return drawer_mode_ == kSplitMode || drawer_mode_ == kAdjustmentsMode ? drawer_mode_ : kMethodsMode;
}

bool PaymentPanel::context_drawer_open() const {
    return drawer_ && drawer_->isVisible();
}

void PaymentPanel::position_context_drawer() {
    QWidget* host = drawer_->parentWidget();
    if (!host) return;
    const int host_width = std::max(320, host->width());
    const int host_height = std::max(360, host->height());
    const int mode_height = drawer_mode_ == kSplitMode         ? kSplitHeight
                            : drawer_mode_ == kAdjustmentsMode ? kAdjustmentsHeight
                                                               : kMethodsHeight;
    const int width = std::min(390, std::max(300, host_width - 20));
    const int height = std::min(mode_height, std::max(300, host_height - 20));
    const QPoint top_left = host == this ? QPoint(0, 0) : mapTo(host, QPoint(0, 0));
    int x = std::max(10, top_left.x() - width - 8);
    if (x + width > host_width - 10) x = std::max(10, host_width - width - 10);
    const int y = std::clamp(top_left.y(), 10, std::max(10, host_height - height - 10));
    drawer_->setGeometry(x, y, width, height);
}

bool PaymentPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == drawer_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        hide_context_drawer();
        other_button_->setFocus();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

}  // namespace talvor::ui
