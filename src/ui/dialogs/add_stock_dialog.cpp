/*
 * Builds the manual stock-in form for one product and turns it into one call to the inventory
 * service. The quantity, unit and price widgets all feed update_unit, which recomputes the
 * base-unit quantity, the price row's label and the preview of the cost per base unit on every
 * change. Save checks the quantity, then the reason, then a suspicious cost jump, in that order.
 * It then books the stock through record_stock_in with the request key made once in the
 * constructor, so every attempt from the same dialog carries that key.
 */
#include "ui/dialogs/add_stock_dialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

#include "database/request_key.h"
#include "models/refusals.h"
#include "services/inventory_service.h"
#include "ui/dialogs/dialog_form.h"
#include "ui/dialogs/pricing_dialog_parts.h"
#include "ui/utils/dialog_seam.h"
#include "ui/utils/report_failure.h"
#include "ui/widgets/base_button.h"
#include "ui/widgets/rupiah_line_edit.h"
#include "ui/widgets/wheel_safe_spin_box.h"
#include "utils/money.h"
#include "utils/units.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

const QString kTitle = u"Tambah Stok"_s;

// An empty or blank base unit is shown as "pcs" wherever the dialog names the unit, including the
// cost row's label and the previews.
QString base_unit_of(const Product& product) {
    return product.base_unit.trimmed().isEmpty() ? u"pcs"_s : product.base_unit.trimmed();
}

}  // namespace

// The product is a copy owned by the dialog; the stock and cost shown and compared later come from
// that copy.
AddStockDialog::AddStockDialog(const InventoryService& service, Product product, QWidget* parent)
    : BaseDialog(kTitle, parent),
      service_(service),
      product_(std::move(product)),
      request_key_(RequestKey::make()) {
    setObjectName(u"addStockDialog"_s);
    set_responsive_size(520, 560);

    QFormLayout* form = make_dialog_form();
    const QString base_unit = base_unit_of(product_);
    qty_spin_ = new WheelSafeSpinBox(this);
    qty_spin_->setObjectName(u"addStockQtySpin"_s);
    qty_spin_->setRange(1, 999999999);
    qty_spin_->setMinimumHeight(kFormFieldHeight);
    unit_combo_ = new QComboBox(this);
    unit_combo_->setObjectName(u"addStockUnitCombo"_s);
    unit_combo_->setMinimumHeight(kFormFieldHeight);
    // Each choice carries a code in its item data, "base" or "pack"; pack_chosen and save read
    // that code, not the visible text.
    unit_combo_->addItem(base_unit, u"base"_s);
    // The pack choice exists only for a named pack holding more than one base unit, shown e.g. as
    // "box (12 pcs)" for a pack of 12; otherwise the combo offers just the base unit.
    if (!product_.pack_unit.trimmed().isEmpty() && product_.pack_qty > 1) {
        unit_combo_->addItem(
            product_.pack_unit + u" ("_s + QString::number(product_.pack_qty) + u' ' + base_unit + u')',
            u"pack"_s);
    }
    qty_base_label_ = value_label(u"addStockQtyBaseLabel"_s, {}, this);
    price_edit_ = new RupiahLineEdit(this);
    price_edit_->setObjectName(u"addStockPriceEdit"_s);
    price_edit_->setPlaceholderText(u"Opsional"_s);
    price_edit_->setMinimumHeight(kFormFieldHeight);
    base_cost_label_ = value_label(u"addStockBaseCostLabel"_s, u"-"_s, this);
    base_cost_label_->setWordWrap(true);
    supplier_edit_ = form_edit(u"addStockSupplierEdit"_s, u"Opsional"_s, this);
    reason_edit_ = form_edit(u"addStockReasonEdit"_s, u"Alasan stok masuk (wajib)"_s, this);
    reason_edit_->setText(u"Penambahan stok manual"_s);

    QLabel* name = value_label(u"addStockProductLabel"_s, product_.name, this);
    name->setWordWrap(true);
    add_form_row(form, u"Produk"_s, name);
    add_form_row(form, u"Stok Saat Ini"_s,
                 value_label(u"addStockCurrentLabel"_s,
                             format_stock(QVariant::fromValue<qint64>(product_.stock), base_unit,
                                          product_.pack_unit, QVariant::fromValue<qint64>(product_.pack_qty)),
                             this));
    add_form_row(form, u"Jumlah Stok Masuk"_s, qty_spin_);
    add_form_row(form, u"Satuan"_s, unit_combo_);
    add_form_row(form, u"Masuk ke Stok"_s, qty_base_label_);
    add_form_row(form, u"Harga Beli per Satuan Dasar"_s, price_edit_);
    // The price row's label widget is kept so update_unit can rename it for the chosen unit; the
    // cast may yield null, which update_unit checks.
    price_label_ = qobject_cast<QLabel*>(form->labelForField(price_edit_));
    // This row's label is fixed to the base unit when the dialog is built and is not renamed
    // later.
    add_form_row(form, u"Biaya per "_s + base_unit, base_cost_label_);
    add_form_row(form, u"Sumber / Pemasok"_s, supplier_edit_);
    add_form_row(form, u"Alasan"_s, reason_edit_);
    body_layout()->addLayout(form);
    body_layout()->addStretch(1);

    const FooterButtons buttons =
        add_footer_buttons(this, u"addStockCancelButton"_s, u"Simpan Stok"_s, u"addStockSaveButton"_s);
    save_button_ = buttons.confirm;
    connect(save_button_, &QPushButton::clicked, this, &AddStockDialog::save);
    connect(unit_combo_, &QComboBox::currentIndexChanged, this, &AddStockDialog::update_unit);
    connect(qty_spin_, &QSpinBox::valueChanged, this, &AddStockDialog::update_unit);
    connect(price_edit_, &QLineEdit::textChanged, this, &AddStockDialog::update_unit);
    // Enter in the price, supplier or reason field saves; Enter in the quantity spin box does not.
    for (QLineEdit* edit : {static_cast<QLineEdit*>(price_edit_), supplier_edit_, reason_edit_})
        connect(edit, &QLineEdit::returnPressed, this, &AddStockDialog::save);
    scroll_to_focus(this);
    // Run once by hand so the base quantity and the cost preview are filled before the first edit.
    update_unit();
    qty_spin_->setFocus();
    qty_spin_->selectAll();
}

bool AddStockDialog::pack_chosen() const {
    return unit_combo_->currentData().toString() == u"pack"_s;
}

void AddStockDialog::update_unit() {
    const QString base_unit = base_unit_of(product_);
    const bool pack = pack_chosen();
    qty_spin_->setToolTip(pack ? u"Jumlah stok dalam "_s + product_.pack_unit
                               : u"Jumlah stok dalam satuan dasar"_s);
    if (price_label_)
        price_label_->setText(pack ? u"Harga Beli per "_s + product_.pack_unit
                                   : u"Harga Beli per Satuan Dasar"_s);
    // The multiplication is done in 64 bits: 3 packs of 12 give 36 base units.
    const qint64 base_qty = pack ? qint64(qty_spin_->value()) * product_.pack_qty : qty_spin_->value();
    qty_base_label_->setText(QString::number(base_qty) + u' ' + base_unit);
    // What the typed price makes of the cost of one base unit, before anything is saved.
    const Rupiah price = price_edit_->value();
    // A price of zero or less shows "-" and no cost preview.
    if (price <= 0) {
        base_cost_label_->setText(u"-"_s);
        return;
    }
    QString text = rupiah(typed_base_cost()) + u" per "_s + base_unit;
    // The current cost is added for comparison only when the product already has one.
    if (product_.unit_cost() > 0) text += u" (sekarang "_s + rupiah(product_.whole_unit_cost()) + u')';
    base_cost_label_->setText(text);
}

Rupiah AddStockDialog::typed_base_cost() const {
    const Rupiah price = price_edit_->value();
    // A pack price is spread over the pack's content by pack_unit_cost; a base-unit price is taken
    // as it is.
    return pack_chosen() ? pack_unit_cost(price, product_.pack_qty) : price;
}

bool AddStockDialog::cost_change_confirmed() {
    const Rupiah price = price_edit_->value();
    const double current = product_.unit_cost();
    // There is nothing to compare when no price was typed or the product has no cost yet, so the
    // save goes ahead.
    if (price <= 0 || current <= 0) return true;
    // The check uses the unrounded price per base unit, while the prompt shows the whole-rupiah
    // figure from typed_base_cost.
    const double typed = pack_chosen() ? static_cast<double>(price) / static_cast<double>(product_.pack_qty)
                                       : static_cast<double>(price);
    // A per-piece price typed into the pack's field (or the reverse) moves the cost by the pack's
    // content; every later sale would book its profit and points on it.
    if (typed * 3.0 >= current && typed <= current * 3.0) return true;
    const QString base_unit = base_unit_of(product_);
    // Returns the user's answer; a refusal makes save put the focus back on the price field.
    return confirm(this, u"Periksa Harga Beli"_s,
                   u"Harga beli ini membuat biaya per %1 menjadi %2, sedangkan biaya sekarang %3. "
                   u"Pastikan harga diisi per %4. Simpan harga beli ini?"_s.arg(
                       base_unit, rupiah(typed_base_cost()), rupiah(product_.whole_unit_cost()),
                       pack_chosen() ? product_.pack_unit : base_unit));
}

void AddStockDialog::save() {
    const int qty = qty_spin_->value();
    if (qty <= 0) {
        warning(this, u"Peringatan"_s, u"Jumlah stok harus lebih dari 0."_s);
        qty_spin_->setFocus();
        return;
    }
    // A reason made only of blanks counts as missing; the reason itself is passed untrimmed, the
    // supplier trimmed.
    if (reason_edit_->text().trimmed().isEmpty()) {
        warning(this, u"Peringatan"_s, refusals::kStockInReason);
        reason_edit_->setFocus();
        return;
    }
    if (!cost_change_confirmed()) {
        price_edit_->setFocus();
        price_edit_->selectAll();
        return;
    }
    // The button stays disabled during the call and is enabled again on every path that leaves the
    // dialog open.
    save_button_->setEnabled(false);
    try {
        // The quantity goes in the chosen unit together with that unit's code and the typed price;
        // the same request key goes with every attempt from this dialog.
        const Outcome outcome = service_.record_stock_in(
            product_, qty, pack_chosen() ? u"pack"_s : u"base"_s, price_edit_->value(),
            supplier_edit_->text().trimmed(), reason_edit_->text(), request_key_);
        save_button_->setEnabled(true);
        // A refusal keeps the dialog open with the service's message, or a general one when none
        // came.
        if (!outcome.ok) {
            warning(this, kTitle, outcome.message.value_or(u"Stok masuk gagal disimpan."_s));
            return;
        }
        // The signal is emitted before accept, while the dialog is still open.
        emit stock_added(product_.id);
        accept();
        return;
    } catch (const std::exception& error) {
        // The exception is reported and the form keeps what was typed, ready for another try with
        // the same key.
        report_failure(this, {kTitle, u"product_add_stock"_s, u"Stok masuk gagal disimpan."_s}, error);
    }
    save_button_->setEnabled(true);
}

}  // namespace talvor::ui
