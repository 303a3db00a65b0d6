/*
 * Builds the goods-receipt form for one purchase order. Each order line gets a card with spin
 * boxes for arrived, damaged and short quantities and an editable unit price, and every one of
 * them is wired to refresh. refresh recomputes the accepted quantities, the line values, the total
 * and the first rule violation. submit packs all lines into one PurchaseReceiptRequest that
 * carries the key made in the constructor, and closes the dialog only once the service returns a
 * receipt. busy_ and receipt_ together block a second save while one runs or after one has
 * succeeded.
 */
#include "ui/pages/purchasing/goods_receipt_dialog.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QUuid>

#include "services/purchasing_service.h"
#include "ui/dialogs/dialog_form.h"
#include "ui/pages/purchasing/purchasing_form.h"
#include "ui/utils/report_failure.h"
#include "utils/money.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

// Every quantity box starts at 0 and is capped at the line's remaining quantity, so each of
// arrived, damaged and shortage stays within what is still open on its own.
WheelSafeSpinBox* quantity_box(const QString& object_name, int maximum, QWidget* parent) {
    auto* box = new WheelSafeSpinBox(parent);
    box->setObjectName(object_name);
    box->setRange(0, maximum);
    return box;
}

using purchasing_form::plain;

}  // namespace

GoodsReceiptDialog::GoodsReceiptDialog(const PurchaseReceiptService& service, const PurchaseOrder& po,
                                       QWidget* parent)
    : BaseDialog(kTitle, parent),
      service_(service),
      po_(po),
      request_key_(QUuid::createUuid().toString(QUuid::WithoutBraces)) {
    setObjectName(u"goodsReceiptDialog"_s);
    set_responsive_size(760, 620);
    body_layout()->addWidget(wrapped_label(
        QStringList{u"PO "_s + po.po_number, po.supplier_name, u"Stok hanya bertambah dari barang yang diterima baik."_s}
            .join(u" · "_s),
        this));

    // position numbers the cards so that each card's widgets get distinct object names.
    int position = 0;
    for (const PurchaseOrderLine& line : po.lines) {
        auto* card = new QGroupBox(line.product_name_snapshot + u" · "_s + line.purchase_unit, this);
        card->setObjectName(u"receiptLineCard%1"_s.arg(position));
        auto* layout = new QVBoxLayout(card);
        layout->addWidget(plain(u"Dipesan %1 · Sudah diterima %2 · Sisa %3"_s.arg(line.ordered_qty)
                                    .arg(line.received_qty)
                                    .arg(line.remaining_qty()),
                                card));
        auto* row = new QHBoxLayout;
        auto* form_left = new QFormLayout;
        auto* form_right = new QFormLayout;
        // A negative remaining quantity is clamped to 0, which gives boxes fixed at 0; the result
        // is cast to int for setRange.
        const int remaining = static_cast<int>(std::max<std::int64_t>(line.remaining_qty(), 0));
        LineInputs inputs;
        inputs.line = line;
        inputs.arrived = quantity_box(u"receiptArrived%1"_s.arg(position), remaining, card);
        inputs.damaged = quantity_box(u"receiptDamaged%1"_s.arg(position), remaining, card);
        inputs.shortage = quantity_box(u"receiptShortage%1"_s.arg(position), remaining, card);
        inputs.price = new RupiahLineEdit(card);
        inputs.price->setObjectName(u"receiptPrice%1"_s.arg(position));
        inputs.price->set_value(line.unit_cost_snapshot);
        inputs.accepted = plain(u"0"_s, card);
        inputs.value = plain(u"Nilai "_s + rupiah(Rupiah{0}), card);
        form_left->addRow(u"Datang sekarang"_s, inputs.arrived);
        form_left->addRow(u"Rusak"_s, inputs.damaged);
        form_left->addRow(u"Kurang"_s, inputs.shortage);
        form_right->addRow(u"Diterima baik"_s, inputs.accepted);
        form_right->addRow(u"Harga beli/"_s + line.purchase_unit, inputs.price);
        form_right->addRow(QString(), inputs.value);
        row->addLayout(form_left);
        row->addLayout(form_right);
        layout->addLayout(row);
        body_layout()->addWidget(card);
        // Any change to a quantity or a price recomputes the whole dialog through refresh, not
        // just this card.
        for (WheelSafeSpinBox* box : {inputs.arrived.data(), inputs.damaged.data(), inputs.shortage.data()})
            connect(box, &QSpinBox::valueChanged, this, &GoodsReceiptDialog::refresh);
        connect(inputs.price, &QLineEdit::textChanged, this, &GoodsReceiptDialog::refresh);
        lines_.push_back(std::move(inputs));
        ++position;
    }

    problem_label_ = danger_label(u"receiptProblemLabel"_s, this);
    problem_label_->hide();
    body_layout()->addWidget(problem_label_);
    notes_edit_ = form_edit(u"receiptNotesEdit"_s, u"Catatan penerimaan (opsional)"_s, this);
    body_layout()->addWidget(notes_edit_);
    total_label_ = plain(QString(), this);
    total_label_->setObjectName(u"receiptTotalLabel"_s);
    body_layout()->addWidget(total_label_);
    body_layout()->addStretch(1);

    const FooterButtons buttons =
        add_footer_buttons(this, u"receiptCancelButton"_s, u"Simpan Penerimaan"_s, u"receiptSaveButton"_s);
    save_button_ = buttons.confirm;
    connect(save_button_, &QPushButton::clicked, this, &GoodsReceiptDialog::submit);
    connect(notes_edit_, &QLineEdit::returnPressed, this, &GoodsReceiptDialog::submit);
    purchasing_form::save_shortcut(this);
    // The first refresh fills every accepted, value and total label, which the loop above left at
    // zero.
    refresh();
    // Focus goes to the first card's arrived box; with no lines, nothing is focused.
    if (!lines_.empty()) lines_.front().arrived->setFocus();
}

// Lines are checked in order and the first failure returns, so only one message shows. Example
// with 10 remaining and 6 arrived: damaged 7 fails the first rule; shortage 4 passes and shortage
// 5 fails the third, because only 10 - 6 = 4 is left.
QString GoodsReceiptDialog::problem() const {
    for (const LineInputs& inputs : lines_) {
        const int arrived = inputs.arrived->value();
        if (inputs.damaged->value() > arrived) return u"Jumlah rusak tidak boleh melebihi jumlah datang."_s;
        if (arrived > inputs.line.remaining_qty()) return u"Jumlah datang tidak boleh melebihi sisa pesanan."_s;
        if (inputs.shortage->value() > inputs.line.remaining_qty() - arrived)
            return u"Jumlah kurang tidak boleh melebihi sisa setelah barang datang."_s;
    }
    return {};
}

// Accepted is arrived minus damaged, floored at 0. For example, 6 arrived and 2 damaged at 12 000
// gives 4 accepted worth 48 000. Products and sums go through checked_mul and checked_add. The
// problem label is updated last and hidden when problem() is empty.
void GoodsReceiptDialog::refresh() {
    Rupiah total = 0;
    for (LineInputs& inputs : lines_) {
        const std::int64_t accepted = std::max(0, inputs.arrived->value() - inputs.damaged->value());
        const Rupiah value = checked_mul(accepted, inputs.price->value());
        inputs.accepted->setText(QString::number(accepted));
        inputs.value->setText(u"Nilai "_s + rupiah(value));
        total = checked_add(total, value);
    }
    total_label_->setText(u"Nilai penerimaan: "_s + rupiah(total));
    const QString text = problem();
    problem_label_->setText(text);
    problem_label_->setVisible(!text.isEmpty());
}

void GoodsReceiptDialog::submit() {
    // Presses are ignored while a save is in flight or after one has produced a receipt.
    if (busy_ || receipt_) return;
    // Refreshing first makes the labels and the check below match the inputs as they are right
    // now.
    refresh();
    if (!problem().isEmpty()) return;
    PurchaseReceiptRequest request;
    request.po_id = po_.id;
    request.notes = notes_edit_->text();
    // The key was made once in the constructor, so each retry from this dialog sends the same
    // value.
    request.request_key = request_key_;
    // Every line is sent, including lines whose quantities are all 0.
    for (const LineInputs& inputs : lines_) {
        ReceiptLineRequest line;
        line.purchase_order_item_id = inputs.line.id;
        line.qty_arrived = inputs.arrived->value();
        line.damaged_qty = inputs.damaged->value();
        line.shortage_qty = inputs.shortage->value();
        line.actual_unit_cost = inputs.price->value();
        request.lines.push_back(line);
    }
    // If an exception is thrown, report_failure shows the message and receipt_ stays empty, so the
    // dialog remains open and a later press may try again.
    purchasing_form::run_busy(busy_, save_button_, [&] {
        try {
            receipt_ = service_.create_receipt(request);
        } catch (const std::exception& error) {
            report_failure(this,
                           {kErrorTitle, u"purchase_receipt_save"_s,
                            u"Penerimaan belum dapat disimpan. Periksa jumlah setiap barang."_s},
                           error);
        }
    });
    if (receipt_) accept();
}

}  // namespace talvor::ui
