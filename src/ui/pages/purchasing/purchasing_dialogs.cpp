/*
 * Implements the supplier editor and the purchase-order editor. SupplierDialog creates a supplier
 * with an optional code, or updates an existing supplier's fields. In PurchaseOrderDialog, the add
 * row picks a product, one of its units, a quantity and a price; add_line validates these and
 * appends them to lines_, and show_lines redraws the table and total from lines_. submit turns
 * lines_ into a PurchaseOrderDraft and sets po_id only when an existing order is being edited.
 * Each submit ignores presses while busy or after a save, and accepts the dialog only once the
 * service returns a result.
 */
#include "ui/pages/purchasing/purchasing_dialogs.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>

#include "services/purchasing_service.h"
#include "ui/dialogs/dialog_form.h"
#include "ui/pages/purchasing/purchasing_form.h"
#include "ui/utils/dialog_seam.h"
#include "ui/utils/report_failure.h"
#include "utils/money.h"
#include "utils/time_utils.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
using purchasing_form::date_edit;
using purchasing_form::run_busy;
using purchasing_form::save_shortcut;

SupplierDialog::SupplierDialog(const SupplierService& service, const std::optional<Supplier>& supplier,
                               QWidget* parent)
    : BaseDialog(supplier ? u"Edit Supplier"_s : u"Tambah Supplier"_s, parent), service_(service), editing_(supplier) {
    setObjectName(u"supplierDialog"_s);
    set_responsive_size(520, 440);
    QFormLayout* form = make_dialog_form();
    code_edit_ = form_edit(u"supplierCodeEdit"_s, u"Otomatis jika kosong"_s, this);
    name_edit_ = form_edit(u"supplierNameEdit"_s, u"Contoh: SUPPLIER TEST"_s, this);
    phone_edit_ = form_edit(u"supplierPhoneEdit"_s, QString(), this);
    address_edit_ = form_edit(u"supplierAddressEdit"_s, QString(), this);
    notes_edit_ = form_edit(u"supplierNotesEdit"_s, QString(), this);
    add_form_row(form, u"Kode"_s, code_edit_);
    add_form_row(form, u"Nama *"_s, name_edit_);
    add_form_row(form, u"Nomor HP"_s, phone_edit_);
    add_form_row(form, u"Alamat"_s, address_edit_);
    add_form_row(form, u"Catatan"_s, notes_edit_);
    body_layout()->addLayout(form);
    body_layout()->addStretch(1);
    if (supplier) {
        code_edit_->setText(supplier->supplier_code);
        // When editing, the code is shown but locked, and submit never sends it with an update.
        code_edit_->setEnabled(false);
        name_edit_->setText(supplier->name);
        phone_edit_->setText(supplier->phone);
        address_edit_->setText(supplier->address);
        notes_edit_->setText(supplier->notes);
    }
    const FooterButtons buttons = add_footer_buttons(this, u"supplierCancelButton"_s, u"Simpan"_s, u"supplierSaveButton"_s);
    save_button_ = buttons.confirm;
    connect(save_button_, &QPushButton::clicked, this, &SupplierDialog::submit);
    // Enter in any of the five fields saves at once.
    for (QLineEdit* edit : {code_edit_.data(), name_edit_.data(), phone_edit_.data(), address_edit_.data(),
                            notes_edit_.data()})
        connect(edit, &QLineEdit::returnPressed, this, &SupplierDialog::submit);
    (supplier ? name_edit_ : code_edit_)->setFocus();
}

void SupplierDialog::submit() {
    // A press is ignored while a save runs or after one has succeeded.
    if (busy_ || saved_) return;
    const SupplierFields fields{name_edit_->text(), phone_edit_->text(), address_edit_->text(), notes_edit_->text()};
    run_busy(busy_, save_button_, [&] {
        try {
            if (editing_) {
                saved_ = service_.update(editing_->id, fields);
            } else {
                // A blank or whitespace-only code is sent as nullopt rather than as an empty
                // string.
                const QString code = code_edit_->text().trimmed();
                saved_ = service_.create(fields, code.isEmpty() ? std::nullopt : std::optional<QString>(code));
            }
        } catch (const std::exception& error) {
            report_failure(this, {kErrorTitle, u"supplier_save"_s}, error);
        }
    });
    if (saved_) accept();
}

// products_ is kept so that the product combo can refer to its entries by position.
PurchaseOrderDialog::PurchaseOrderDialog(const PurchaseOrderService& service, const std::vector<Supplier>& suppliers,
                                         const std::vector<Product>& products,
                                         const std::optional<PurchaseOrder>& editing, QWidget* parent)
    : BaseDialog(editing ? u"Edit Pesanan Pembelian"_s : u"Buat Pesanan Pembelian"_s, parent),
      service_(service),
      products_(products),
      editing_(editing) {
    setObjectName(u"purchaseOrderDialog"_s);
    set_responsive_size(860, 640);
    const QDate today = local_date_of(utc_now());

    QFormLayout* form = make_dialog_form();
    supplier_combo_ = new QComboBox(this);
    supplier_combo_->setObjectName(u"poSupplierCombo"_s);
    supplier_combo_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    supplier_combo_->setMinimumContentsLength(24);
    // Only active suppliers are offered.
    for (const Supplier& supplier : suppliers) {
        if (supplier.is_active) supplier_combo_->addItem(supplier.supplier_code + u" · "_s + supplier.name, QVariant::fromValue(supplier.id));
    }
    order_date_ = date_edit(u"poOrderDate"_s, this, today);
    expected_check_ = new QCheckBox(u"Tentukan perkiraan tiba"_s, this);
    expected_check_->setObjectName(u"poExpectedCheck"_s);
    expected_date_ = date_edit(u"poExpectedDate"_s, this, today);
    expected_date_->setEnabled(false);
    connect(expected_check_, &QCheckBox::toggled, expected_date_, &QWidget::setEnabled);
    notes_edit_ = form_edit(u"poNotesEdit"_s, QString(), this);
    add_form_row(form, u"Supplier"_s, supplier_combo_);
    add_form_row(form, u"Tanggal Pesanan"_s, order_date_);
    add_form_row(form, QString(), expected_check_);
    add_form_row(form, u"Perkiraan tiba"_s, expected_date_);
    add_form_row(form, u"Catatan (opsional)"_s, notes_edit_);
    body_layout()->addLayout(form);

    auto* add_row = new QGridLayout;
    product_combo_ = new QComboBox(this);
    product_combo_->setObjectName(u"poProductCombo"_s);
    product_combo_->setEditable(true);
    // Long product names must not widen the dialog.
    product_combo_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    product_combo_->setMinimumContentsLength(24);
    product_combo_->setInsertPolicy(QComboBox::NoInsert);
    // A blank first entry with invalid data means no product is chosen; fill_units and add_line
    // both test data validity for this.
    product_combo_->addItem(QString(), QVariant());
    for (std::size_t i = 0; i < products_.size(); ++i) {
        // Item data is the position in products_, not the product id, so skipping inactive
        // products leaves every stored index pointing at the right product.
        if (products_[i].is_active) product_combo_->addItem(products_[i].name, static_cast<qlonglong>(i));
    }
    unit_combo_ = new QComboBox(this);
    unit_combo_->setObjectName(u"poUnitCombo"_s);
    qty_edit_ = form_edit(u"poQtyEdit"_s, u"Jumlah"_s, this);
    price_edit_ = new RupiahLineEdit(this);
    price_edit_->setObjectName(u"poPriceEdit"_s);
    price_edit_->setPlaceholderText(u"Harga beli"_s);
    auto* add_button = new BaseButton(u"Tambah Produk"_s, u"secondary"_s, {}, this);
    add_button->setObjectName(u"poAddLineButton"_s);
    // Enter in the quantity or price adds the line once; no button of the dialog answers it as a default.
    add_button->setAutoDefault(false);
    add_row->addWidget(product_combo_, 0, 0, 1, 4);
    add_row->addWidget(unit_combo_, 1, 0);
    add_row->addWidget(qty_edit_, 1, 1);
    add_row->addWidget(price_edit_, 1, 2);
    add_row->addWidget(add_button, 1, 3);
    body_layout()->addLayout(add_row);
    // The tab chain runs from the notes field through the add row to its button.
    setTabOrder(notes_edit_, product_combo_);
    setTabOrder(product_combo_, unit_combo_);
    setTabOrder(unit_combo_, qty_edit_);
    setTabOrder(qty_edit_, price_edit_);
    setTabOrder(price_edit_, add_button);
    // Changing the product repopulates the units and resets the price.
    connect(product_combo_, &QComboBox::currentIndexChanged, this, &PurchaseOrderDialog::fill_units);
    connect(add_button, &QPushButton::clicked, this, &PurchaseOrderDialog::add_line);
    connect(qty_edit_, &QLineEdit::returnPressed, this, &PurchaseOrderDialog::add_line);
    connect(price_edit_, &QLineEdit::returnPressed, this, &PurchaseOrderDialog::add_line);

    line_table_ = new QTableWidget(0, 6, this);
    line_table_->setObjectName(u"poLineTable"_s);
    line_table_->setHorizontalHeaderLabels({u"Produk"_s, u"Satuan"_s, u"Isi"_s, u"Jumlah"_s, u"Harga Beli"_s, u"Subtotal"_s});
    line_table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    line_table_->setTabKeyNavigation(false);
    line_table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    line_table_->setSelectionMode(QAbstractItemView::SingleSelection);
    line_table_->verticalHeader()->hide();
    line_table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    line_table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    body_layout()->addWidget(line_table_, 1);
    auto* below = new QHBoxLayout;
    auto* remove_button = new BaseButton(u"Hapus Item"_s, u"secondary"_s, {}, this);
    remove_button->setObjectName(u"poRemoveLineButton"_s);
    remove_button->setAutoDefault(false);
    connect(remove_button, &QPushButton::clicked, this, &PurchaseOrderDialog::remove_line);
    total_label_ = new QLabel(this);
    total_label_->setObjectName(u"poTotalLabel"_s);
    total_label_->setTextFormat(Qt::PlainText);
    below->addWidget(remove_button);
    below->addStretch(1);
    below->addWidget(total_label_);
    body_layout()->addLayout(below);

    const FooterButtons buttons =
        add_footer_buttons(this, u"poCancelButton"_s, u"Simpan Draft"_s, u"poSaveButton"_s);
    save_button_ = buttons.confirm;
    connect(save_button_, &QPushButton::clicked, this, &PurchaseOrderDialog::submit);
    save_shortcut(this);

    if (editing) {
        // findData returns -1 when the order's supplier is not among the active suppliers listed;
        // the combo then keeps its current entry.
        const int supplier_index = supplier_combo_->findData(QVariant::fromValue(editing->supplier_id));
        if (supplier_index >= 0) supplier_combo_->setCurrentIndex(supplier_index);
        // Dates are parsed back from ISO strings. An empty expected date leaves the box unticked
        // and the date disabled.
        order_date_->setDate(QDate::fromString(editing->order_date, Qt::ISODate));
        if (!editing->expected_date.isEmpty()) {
            expected_check_->setChecked(true);
            expected_date_->setDate(QDate::fromString(editing->expected_date, Qt::ISODate));
        }
        notes_edit_->setText(editing->notes);
        // Existing lines keep their stored name, unit, conversion, quantity and cost snapshots
        // rather than current product data.
        for (const PurchaseOrderLine& line : editing->lines) {
            lines_.push_back({line.product_id, line.product_name_snapshot, line.purchase_unit, line.conversion_qty,
                              line.ordered_qty, line.unit_cost_snapshot});
        }
    }
    show_lines();
    supplier_combo_->setFocus();
}

// Each unit item stores {unit name, conversion}. The base unit, or pcs when the base unit is
// blank, is added with conversion 1. The pack unit is added only when it is named and pack_qty
// exceeds 1. Example: base pcs and pack dus of 12 give "pcs" {pcs, 1} and "dus (12 pcs)" {dus,
// 12}.
void PurchaseOrderDialog::fill_units() {
    unit_combo_->clear();
    const QVariant data = product_combo_->currentData();
    if (!data.isValid()) return;
    const Product& product = products_[static_cast<std::size_t>(data.toLongLong())];
    const QString base = product.base_unit.trimmed().isEmpty() ? u"pcs"_s : product.base_unit.trimmed();
    unit_combo_->addItem(base, QVariantList{base, 1});
    if (!product.pack_unit.trimmed().isEmpty() && product.pack_qty > 1) {
        unit_combo_->addItem(u"%1 (%2 %3)"_s.arg(product.pack_unit.trimmed()).arg(product.pack_qty).arg(base),
                             QVariantList{product.pack_unit.trimmed(), QVariant::fromValue(product.pack_qty)});
    }
    // The price is filled from whole_unit_cost whenever the product changes; picking another unit
    // later leaves it as is.
    const Rupiah cost = product.whole_unit_cost();
    price_edit_->set_value(cost);
}

// Returns true only when a line was appended; the signal connections ignore the result.
bool PurchaseOrderDialog::add_line() {
    const QVariant data = product_combo_->currentData();
    // The combo is editable, so typed text that does not exactly match the current item's text is
    // rejected even though an item is selected.
    if (!data.isValid() || product_combo_->currentText() != product_combo_->itemText(product_combo_->currentIndex())) {
        warning(this, u"Item PO"_s, u"Pilih produk."_s);
        return false;
    }
    const QString qty_text = qty_edit_->text().trimmed();
    // Only ASCII digits, 1 to 9 of them, pass, so signs, spaces and decimals fail and the largest
    // quantity is 999999999. Leading zeros pass: 007 becomes 7, and 000 reaches the zero check
    // below.
    bool digits = !qty_text.isEmpty();
    for (const QChar c : qty_text) digits = digits && c >= u'0' && c <= u'9';
    if (!digits || qty_text.size() > 9) {
        warning(this, u"Item PO"_s, u"Jumlah harus integer."_s);
        return false;
    }
    const std::int64_t qty = qty_text.toLongLong();
    if (qty == 0) {
        warning(this, u"Item PO"_s, u"Jumlah tidak valid."_s);
        return false;
    }
    const Product& product = products_[static_cast<std::size_t>(data.toLongLong())];
    const QVariantList unit = unit_combo_->currentData().toList();
    const QString unit_name = unit.value(0).toString();
    // A product may appear once per unit; the unit comparison ignores case.
    for (const Line& line : lines_) {
        if (line.product_id == product.id && line.unit.compare(unit_name, Qt::CaseInsensitive) == 0) {
            warning(this, u"Item PO"_s, u"Produk dan satuan tersebut sudah ada."_s);
            return false;
        }
    }
    // The conversion comes from the unit's data and the price is taken as typed. Afterwards only
    // the quantity is cleared, and focus returns to the product combo.
    lines_.push_back({product.id, product.name, unit_name, unit.value(1).toLongLong(), qty, price_edit_->value()});
    show_lines();
    qty_edit_->clear();
    product_combo_->setFocus();
    return true;
}

void PurchaseOrderDialog::remove_line() {
    // The table's current row matches the lines_ index because show_lines writes rows in lines_
    // order; nothing happens when there is no current row.
    const int row = line_table_->currentRow();
    if (row < 0 || row >= static_cast<int>(lines_.size())) return;
    lines_.erase(lines_.begin() + row);
    show_lines();
}

// Every row is rewritten from lines_ and the total is recomputed. Subtotal is quantity times the
// price per purchase unit, so 3 dus at 45 000 gives 135 000; the conversion is only displayed.
void PurchaseOrderDialog::show_lines() {
    line_table_->setRowCount(static_cast<int>(lines_.size()));
    Rupiah total = 0;
    for (int row = 0; row < static_cast<int>(lines_.size()); ++row) {
        const Line& line = lines_[static_cast<std::size_t>(row)];
        const Rupiah subtotal = checked_mul(line.qty, line.price);
        total = checked_add(total, subtotal);
        const QStringList cells{line.product_name, line.unit, QString::number(line.conversion), QString::number(line.qty),
                                rupiah(line.price), rupiah(subtotal)};
        for (int column = 0; column < cells.size(); ++column)
            line_table_->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
    total_label_->setText(u"Total: "_s + rupiah(total));
}

void PurchaseOrderDialog::submit() {
    if (busy_ || saved_) return;
    // An empty line list is reported first. An empty supplier combo, which happens when no active
    // supplier exists, is reported next.
    if (lines_.empty()) {
        warning(this, kErrorTitle, u"Tambahkan minimal satu produk."_s);
        return;
    }
    if (supplier_combo_->currentIndex() < 0) {
        warning(this, kErrorTitle, u"Supplier tidak ditemukan."_s);
        return;
    }
    PurchaseOrderDraft draft;
    draft.supplier_id = supplier_combo_->currentData().toLongLong();
    draft.order_date = order_date_->date().toString(Qt::ISODate);
    draft.expected_date = expected_check_->isChecked() ? expected_date_->date().toString(Qt::ISODate) : QString();
    draft.notes = notes_edit_->text();
    // po_id is filled only for an order opened for editing.
    if (editing_) draft.po_id = editing_->id;
    for (const Line& line : lines_) {
        PurchaseOrderLineRequest request;
        request.product_id = line.product_id;
        request.ordered_qty = line.qty;
        request.unit_cost_snapshot = line.price;
        request.purchase_unit = line.unit;
        request.conversion_qty = line.conversion;
        draft.lines.push_back(request);
    }
    // If the save throws, report_failure explains it and saved_ stays empty, so the dialog stays
    // open with its lines intact.
    run_busy(busy_, save_button_, [&] {
        try {
            saved_ = service_.save_draft(draft);
        } catch (const std::exception& error) {
            report_failure(this,
                           {kErrorTitle, u"purchase_order_save"_s,
                            u"Pesanan belum dapat disimpan. Periksa data lalu coba lagi."_s},
                           error);
        }
    });
    if (saved_) accept();
}

}  // namespace talvor::ui
