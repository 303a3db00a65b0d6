/*
 * Floating panel beside the payment rail with three stacked pages: more methods, the split editor,
 * and adjustments (manual discount, promo detail, points). It never changes a PaymentDraft itself:
 * its buttons emit requests, the owner applies them to the draft and calls redraw with it, and
 * refusals come back through show_split_message and show_point_message. open chooses the page by
 * mode, moves the drawer onto the anchor's window and positions it with place; Esc or the Tutup
 * button hide it and emit closed_by_user.
 */
#include "ui/pages/cashier/payment_drawer.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <tuple>

#include "ui/pages/cashier/payment_draft.h"
#include "ui/pages/cashier/rail_button.h"
#include "ui/widgets/rupiah_line_edit.h"
#include "utils/labels.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

// Upper bounds for the drawer's height per page; place lowers them further on a short window.
constexpr int kMethodsHeight = 320;
constexpr int kAdjustmentsHeight = 380;
constexpr int kSplitHeight = 440;

}  // namespace

PaymentDrawer::PaymentDrawer(QWidget* parent) : QFrame(parent) {
    setObjectName(u"paymentContextDrawer"_s);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    // Starts hidden; only open shows it.
    hide();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    auto* head = new QHBoxLayout;
    title_ = rail_label({}, this, u"paymentDrawerTitle"_s);
    title_->setStyleSheet(u"font-weight: 700;"_s);
    auto* close = rail_button(u"Tutup"_s, u"Tutup panel (Esc)"_s, this, u"paymentDrawerClose"_s);
    head->addWidget(title_, 1);
    head->addWidget(close);
    layout->addLayout(head);
    // Only this button and Esc emit closed_by_user; the other actions that hide the drawer emit
    // their own request.
    connect(close, &QPushButton::clicked, this, &PaymentDrawer::close_by_user);
    pages_ = new QStackedWidget(this);
    layout->addWidget(pages_, 1);
    // The order fixes the page indices open relies on: 0 methods, 1 split, 2 adjustments.
    pages_->addWidget(build_methods());
    pages_->addWidget(build_split());
    pages_->addWidget(build_adjustments());
}

QWidget* PaymentDrawer::build_methods() {
    auto* methods = new QWidget(pages_);
    auto* layout = new QVBoxLayout(methods);
    layout->addWidget(
        rail_label(u"Pilih metode tambahan. Metode aktif tetap terlihat di rail pembayaran."_s, methods));
    const std::vector<std::tuple<QString, QString, QString>> choices{
        {u"Transfer"_s, u"Pembayaran transfer penuh"_s, PaymentDraft::kTransfer},
        {u"Hutang"_s, u"Dibayar sekarang + sisa masuk hutang"_s, PaymentDraft::kHutang},
        {u"Split Payment"_s, u"Bagi pembayaran ke beberapa metode"_s, PaymentDraft::kSplit}};
    for (const auto& [text, tip, code] : choices) {
        auto* button = rail_button(text, tip, methods, u"paymentDrawer"_s + code);
        layout->addWidget(button);
        // Kept so open can give the methods page's focus to this button.
        if (code == PaymentDraft::kTransfer) transfer_button_ = button;
        connect(button, &QPushButton::clicked, this, [this, code] {
            // Every choice except Split hides the drawer before the request is emitted; Split
            // leaves it visible.
            if (code != PaymentDraft::kSplit) hide();
            emit method_requested(code);
        });
    }
    layout->addStretch(1);
    return methods;
}

QWidget* PaymentDrawer::build_split() {
    auto* split = new QWidget(pages_);
    auto* layout = new QVBoxLayout(split);
    split_target_ = rail_label({}, split, u"paymentSplitTarget"_s);
    layout->addWidget(split_target_);
    auto* editor = new QHBoxLayout;
    split_method_ = new QComboBox(split);
    split_method_->setObjectName(u"paymentSplitMethod"_s);
    for (const QString& code :
         {PaymentDraft::kCash, PaymentDraft::kQris, PaymentDraft::kTransfer, PaymentDraft::kHutang})
        split_method_->addItem(payment_method_label(code), code);
    split_amount_ = new RupiahLineEdit(split);
    split_amount_->setObjectName(u"paymentSplitAmount"_s);
    split_amount_->setPlaceholderText(u"Nominal"_s);
    auto* add = rail_button(u"Tambah"_s, u"Tambah alokasi"_s, split, u"paymentSplitAdd"_s);
    auto* remove = rail_button(u"Hapus"_s, u"Hapus alokasi terpilih"_s, split, u"paymentSplitRemove"_s);
    // The method and its amount get the drawer's width, the buttons a row below: side by side with
    // them the amount showed only its last digits.
    split_method_->setMinimumWidth(120);
    editor->addWidget(split_method_);
    editor->addWidget(split_amount_, 1);
    layout->addLayout(editor);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(add);
    buttons->addWidget(remove);
    layout->addLayout(buttons);
    // Two read-only columns with one selectable row; redraw puts the method code in the first
    // column's UserRole for removal.
    split_table_ = new QTableWidget(0, 2, split);
    split_table_->setObjectName(u"paymentSplitTable"_s);
    split_table_->setHorizontalHeaderLabels({u"Metode"_s, u"Nominal"_s});
    split_table_->verticalHeader()->hide();
    split_table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    split_table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    split_table_->setSelectionMode(QAbstractItemView::SingleSelection);
    split_table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(split_table_, 1);
    split_summary_ = rail_label({}, split, u"paymentSplitSummary"_s);
    layout->addWidget(split_summary_);

    // Shared by the Tambah button and Enter in the amount field; the owner validates the amount
    // and reports a refusal through show_split_message.
    const auto add_allocation = [this] {
        emit allocation_requested(split_method_->currentData().toString(), split_amount_->value());
    };
    connect(add, &QPushButton::clicked, this, add_allocation);
    connect(split_amount_, &QLineEdit::returnPressed, this, add_allocation);
    connect(remove, &QPushButton::clicked, this, [this] {
        const int row = split_table_->currentRow();
        // A current row alone is not enough: it must also be selected and have its method item,
        // otherwise a hint replaces the summary.
        if (row < 0 || split_table_->selectedItems().isEmpty() || !split_table_->item(row, 0)) {
            show_split_message(u"Pilih metode yang akan dihapus."_s);
            return;
        }
        emit allocation_removal_requested(split_table_->item(row, 0)->data(Qt::UserRole).toString());
    });
    return split;
}

QWidget* PaymentDrawer::build_adjustments() {
    auto* adjust = new QWidget(pages_);
    auto* layout = new QVBoxLayout(adjust);
    adjust_breakdown_ = rail_label(u"Belum ada penyesuaian."_s, adjust, u"paymentAdjustBreakdown"_s);
    discount_button_ = rail_button(u"Diskon Manual"_s, u"Atur diskon; otorisasi supervisor tetap berlaku"_s,
                                   adjust, u"paymentManualDiscountButton"_s);
    promo_detail_ = rail_label(u"Promo aktif akan tampil di sini."_s, adjust, u"paymentPromoDetail"_s);
    point_label_ = rail_label(u"Poin: pilih member"_s, adjust, u"paymentPointLabel"_s);
    use_points_button_ =
        rail_button(u"Gunakan Poin"_s, u"Tukar poin member"_s, adjust, u"paymentUsePoints"_s);
    // The points editor stays hidden until Gunakan Poin is clicked.
    point_editor_ = new QWidget(adjust);
    auto* points = new QHBoxLayout(point_editor_);
    points->setContentsMargins(0, 0, 0, 0);
    points_edit_ = new RupiahLineEdit(point_editor_);
    points_edit_->setObjectName(u"paymentPointsEdit"_s);
    points_edit_->setPlaceholderText(u"Poin digunakan"_s);
    auto* apply = rail_button(u"Terapkan"_s, u"Terapkan poin"_s, point_editor_, u"paymentPointsApply"_s);
    auto* cancel = rail_button(u"Batal"_s, u"Batalkan poin"_s, point_editor_, u"paymentPointsCancel"_s);
    points->addWidget(points_edit_, 1);
    points->addWidget(apply);
    points->addWidget(cancel);
    point_message_ = rail_label({}, adjust, u"paymentPointMessage"_s);
    for (QWidget* widget :
         std::initializer_list<QWidget*>{adjust_breakdown_, discount_button_, promo_detail_, point_label_,
                                         use_points_button_, point_editor_, point_message_})
        layout->addWidget(widget);
    layout->addStretch(1);
    // The points widgets stay hidden until redraw finds a member on the draft.
    point_label_->hide();
    use_points_button_->hide();
    point_editor_->hide();
    point_message_->hide();
    connect(discount_button_, &QPushButton::clicked, this, [this] {
        hide();
        emit manual_discount_requested();
    });
    connect(use_points_button_, &QPushButton::clicked, this, [this] {
        // The guard keeps the editor closed when redraw has disabled the button.
        if (!use_points_button_->isEnabled()) return;
        point_editor_->show();
        points_edit_->setFocus();
    });
    connect(apply, &QPushButton::clicked, this, [this] { emit redemption_requested(points_edit_->value()); });
    connect(points_edit_, &QLineEdit::returnPressed, this,
            [this] { emit redemption_requested(points_edit_->value()); });
    // Cancel only emits; the owner decides what to undo.
    connect(cancel, &QPushButton::clicked, this, &PaymentDrawer::redemption_cancelled);
    return adjust;
}

bool PaymentDrawer::open(const QString& mode, QWidget* anchor) {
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
    mode_ = mode;
    // A message from the previous opening would otherwise keep hiding the split summary on the
    // next redraw.
    split_message_.clear();
    title_->setText(title);
    pages_->setCurrentIndex(page);
    // The anchor must not be null. Moving the drawer onto the anchor's top-level window lets it
    // sit over the whole window rather than inside one layout.
    if (QWidget* host = anchor->window(); host && parentWidget() != host) setParent(host);
    // Placed before it is shown, and after mode_ is set, because place picks the height by mode.
    place(anchor);
    show();
    raise();
    if (mode == kMethodsMode)
        transfer_button_->setFocus();
    else if (mode == kSplitMode)
        split_method_->setFocus();
    else
        discount_button_->setFocus();
    return true;
}

void PaymentDrawer::place(QWidget* anchor) {
    QWidget* host = parentWidget();
    if (!host) return;
    // Very small windows are treated as at least 320 by 360, so the drawer keeps a usable size.
    const int host_width = std::max(320, host->width());
    const int host_height = std::max(360, host->height());
    const int mode_height = mode_ == kSplitMode         ? kSplitHeight
                            : mode_ == kAdjustmentsMode ? kAdjustmentsHeight
                                                        : kMethodsHeight;
    // Example: a 1000 by 700 window, anchor at (800, 100), split mode: width min(390, 980) = 390,
    // height min(440, 680) = 440, x = 800 - 390 - 8 = 402, y = clamp(100, 10, 250) = 100, so the
    // drawer sits left of the anchor, level with its top.
    const int width = std::min(390, std::max(300, host_width - 20));
    const int height = std::min(mode_height, std::max(300, host_height - 20));
    const QPoint top_left = host == anchor ? QPoint(0, 0) : anchor->mapTo(host, QPoint(0, 0));
    int x = std::max(10, top_left.x() - width - 8);
    // Pulls the drawer back inside the right edge when it would overflow it.
    if (x + width > host_width - 10) x = std::max(10, host_width - width - 10);
    // Keeps the bottom 10 pixels inside the window; a window too short for the drawer pins its top
    // at 10.
    const int y = std::clamp(top_left.y(), 10, std::max(10, host_height - height - 10));
    setGeometry(x, y, width, height);
}

void PaymentDrawer::redraw(const PaymentDraft& draft) {
    split_target_->setText(u"Total transaksi "_s + rupiah(draft.payment_target()));
    adjust_breakdown_->setText(draft.breakdown(u" · "_s));
    promo_detail_->setText(draft.promo_detail());

    const PaymentDraft::Allocations& allocations = draft.allocations();
    // The rows are rewritten from the allocations on every redraw.
    split_table_->setRowCount(static_cast<int>(allocations.size()));
    int row = 0;
    for (const auto& [code, amount] : allocations) {
        auto* method = new QTableWidgetItem(payment_method_label(code));
        method->setData(Qt::UserRole, code);
        split_table_->setItem(row, 0, method);
        auto* value = new QTableWidgetItem(rupiah(amount));
        value->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        split_table_->setItem(row, 1, value);
        ++row;
    }
    // A message stays shown across redraws until open clears it.
    split_summary_->setText(split_message_.isEmpty() ? draft.split_summary() : split_message_);

    const bool member = draft.member_present();
    point_label_->setText(member ? draft.points_line() : u"Poin: pilih member"_s);
    point_label_->setVisible(member);
    use_points_button_->setVisible(member);
    use_points_button_->setEnabled(draft.points_usable());
    points_edit_->setEnabled(draft.points_usable());
    // An open editor is closed when the member goes or the points become unusable.
    if (!member || !draft.points_usable()) point_editor_->hide();
    // The field is emptied once nothing is redeemed, unless the cashier is typing in it.
    if (draft.redeemed_points() == 0 && !points_edit_->hasFocus()) points_edit_->clear();
}

void PaymentDrawer::show_split_message(const QString& text) {
    split_message_ = text;
    split_summary_->setText(text);
}

void PaymentDrawer::show_point_message(const QString& text) {
    point_message_->setText(text);
    point_message_->setVisible(!text.isEmpty());
    // An empty message with no points entered also closes the editor.
    if (text.isEmpty() && points_edit_->value() == 0) point_editor_->hide();
}

void PaymentDrawer::offer_amount(Rupiah amount) {
    // Fills the amount only while it is empty, so an amount the cashier typed is never
    // overwritten.
    if (split_amount_->value() == 0 && amount > 0) split_amount_->set_value(amount);
}

void PaymentDrawer::close_by_user() {
    hide();
    emit closed_by_user();
}

void PaymentDrawer::keyPressEvent(QKeyEvent* event) {
    // Esc closes the drawer exactly as the Tutup button does, and is consumed so no parent handles
    // it too.
    if (event->key() == Qt::Key_Escape) {
        close_by_user();
        event->accept();
        return;
    }
    QFrame::keyPressEvent(event);
}

}  // namespace talvor::ui
