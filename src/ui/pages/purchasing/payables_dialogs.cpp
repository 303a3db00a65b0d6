/*
 * Implements the two supplier-payables dialogs. SupplierInvoiceDialog lists the chosen supplier's
 * unbilled receipts in a checkable table and keeps a running total of the checked rows. It sends
 * their ids in one invoice request, and changing the supplier reloads the table.
 * SupplierPaymentDialog takes an amount and a method for one invoice, previews the cash impact and
 * the balance left, and sends the request with a key made when the dialog opens. Each dialog
 * guards submit with busy_ and its stored result, and accepts only after the service returns one.
 */
#include "ui/pages/purchasing/payables_dialogs.h"

#include <QFormLayout>
#include <QHeaderView>
#include <QUuid>

#include "services/supplier_ledger_service.h"
#include "ui/dialogs/dialog_form.h"
#include "ui/pages/purchasing/purchasing_form.h"
#include "ui/utils/dialog_seam.h"
#include "ui/utils/report_failure.h"
#include "utils/money.h"
#include "utils/time_utils.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
using purchasing_form::date_edit;
using purchasing_form::plain;
using purchasing_form::run_busy;
using purchasing_form::save_shortcut;

SupplierInvoiceDialog::SupplierInvoiceDialog(const SupplierPayableService& service,
                                             const std::vector<Supplier>& suppliers, QWidget* parent)
    : BaseDialog(u"Catat Utang Supplier"_s, parent), service_(service) {
    setObjectName(u"supplierInvoiceDialog"_s);
    set_responsive_size(760, 600);
    QFormLayout* form = make_dialog_form();
    supplier_combo_ = new QComboBox(this);
    supplier_combo_->setObjectName(u"invoiceSupplierCombo"_s);
    supplier_combo_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    supplier_combo_->setMinimumContentsLength(24);
    // Each item carries the supplier id as its data, which load_receipts and submit read back.
    for (const Supplier& supplier : suppliers)
        supplier_combo_->addItem(supplier.supplier_code + u" · "_s + supplier.name, QVariant::fromValue(supplier.id));
    number_edit_ = form_edit(u"invoiceNumberEdit"_s, u"Opsional"_s, this);
    invoice_date_ = date_edit(u"invoiceDateEdit"_s, this);
    due_check_ = new QCheckBox(u"Tentukan jatuh tempo"_s, this);
    due_check_->setObjectName(u"invoiceDueCheck"_s);
    due_date_ = date_edit(u"invoiceDueDateEdit"_s, this);
    // The due date stays disabled until the checkbox is ticked; the toggled connection keeps the
    // two in step.
    due_date_->setEnabled(false);
    connect(due_check_, &QCheckBox::toggled, due_date_, &QWidget::setEnabled);
    notes_edit_ = form_edit(u"invoiceNotesEdit"_s, QString(), this);
    add_form_row(form, u"Supplier"_s, supplier_combo_);
    add_form_row(form, u"Nomor Invoice dari Supplier"_s, number_edit_);
    add_form_row(form, u"Tanggal invoice"_s, invoice_date_);
    add_form_row(form, QString(), due_check_);
    add_form_row(form, u"Jatuh tempo"_s, due_date_);
    add_form_row(form, u"Catatan"_s, notes_edit_);
    body_layout()->addLayout(form);
    body_layout()->addWidget(plain(u"Catat invoice yang diberikan supplier kepada toko."_s, this));
    receipts_note_ = plain(QString(), this, u"invoiceReceiptsNote"_s);
    body_layout()->addWidget(receipts_note_);
    // Column 0 holds only the check box and columns 1 to 4 describe the receipt; row i always
    // shows receipts_[i].
    receipt_table_ = new QTableWidget(0, 5, this);
    receipt_table_->setObjectName(u"invoiceReceiptTable"_s);
    receipt_table_->setHorizontalHeaderLabels({QString(), u"Penerimaan"_s, u"PO"_s, u"Tanggal"_s, u"Nilai Net"_s});
    receipt_table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    receipt_table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    receipt_table_->setTabKeyNavigation(false);
    receipt_table_->verticalHeader()->hide();
    receipt_table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    receipt_table_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    body_layout()->addWidget(receipt_table_, 1);
    total_label_ = plain(QString(), this, u"invoiceTotalLabel"_s);
    body_layout()->addWidget(total_label_);

    const FooterButtons buttons =
        add_footer_buttons(this, u"invoiceCancelButton"_s, u"Simpan Tagihan"_s, u"invoiceSaveButton"_s);
    save_button_ = buttons.confirm;
    connect(save_button_, &QPushButton::clicked, this, &SupplierInvoiceDialog::submit);
    save_shortcut(this);
    connect(supplier_combo_, &QComboBox::currentIndexChanged, this, &SupplierInvoiceDialog::load_receipts);
    // Ticking a check box changes its item and fires itemChanged, which keeps the total current.
    connect(receipt_table_, &QTableWidget::itemChanged, this, &SupplierInvoiceDialog::refresh_total);
    // Space on a row checks it.
    connect(receipt_table_, &QTableWidget::itemActivated, this, [this](QTableWidgetItem* item) {
        // Activating any cell toggles that row's column-0 item; the toggle in turn fires
        // itemChanged, so refresh_total runs.
        QTableWidgetItem* check = receipt_table_->item(item->row(), 0);
        if (check) check->setCheckState(check->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    });
    // The combo's items were added before the currentIndexChanged connection existed, so the first
    // supplier's receipts are loaded here.
    load_receipts();
    supplier_combo_->setFocus();
}

// receipts_ is cleared before fetching, so an empty combo or a failed fetch leaves an empty table
// rather than the previous supplier's rows.
void SupplierInvoiceDialog::load_receipts() {
    receipts_.clear();
    const QVariant supplier = supplier_combo_->currentData();
    if (supplier.isValid()) {
        try {
            receipts_ = service_.list_unbilled_receipts(supplier.toLongLong());
        } catch (const std::exception& error) {
            report_failure(this, {kErrorTitle, u"supplier_invoice_load"_s}, error);
        }
    }
    // Signals stay blocked during the rebuild so itemChanged cannot reach refresh_total while rows
    // are half filled; the total is computed once at the end instead.
    const QSignalBlocker blocker(receipt_table_);
    receipt_table_->setRowCount(static_cast<int>(receipts_.size()));
    for (int row = 0; row < static_cast<int>(receipts_.size()); ++row) {
        const BillableReceipt& receipt = receipts_[static_cast<std::size_t>(row)];
        auto* check = new QTableWidgetItem;
        // Each new row starts unchecked, so a reload also drops any earlier ticks.
        check->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        check->setCheckState(Qt::Unchecked);
        receipt_table_->setItem(row, 0, check);
        const QStringList cells{receipt.receipt_number, receipt.po_number, format_local_datetime(receipt.received_at),
                                rupiah(receipt.net_billable_value)};
        for (int column = 0; column < cells.size(); ++column)
            receipt_table_->setItem(row, column + 1, new QTableWidgetItem(cells[column]));
    }
    receipts_note_->setText(receipts_.empty() ? u"Tidak ada penerimaan yang belum ditagihkan."_s
                                              : u"Nilai tagihan berasal dari barang layak pada penerimaan."_s);
    refresh_total();
}

// Only checked rows count. For example, checked receipts of 150 000 and 75 000 give 225 000.
// item(row, 0) is read for every index of receipts_, so the table must hold exactly one row per
// receipt.
void SupplierInvoiceDialog::refresh_total() {
    Rupiah total = 0;
    for (int row = 0; row < static_cast<int>(receipts_.size()); ++row) {
        if (receipt_table_->item(row, 0)->checkState() == Qt::Checked)
            total = checked_add(total, receipts_[static_cast<std::size_t>(row)].net_billable_value);
    }
    total_label_->setText(u"Total tagihan: "_s + rupiah(total));
}

void SupplierInvoiceDialog::submit() {
    // A press is ignored while a save runs or once an invoice has been created.
    if (busy_ || saved_) return;
    SupplierInvoiceRequest request;
    request.supplier_id = supplier_combo_->currentData().toLongLong();
    // Receipt ids are collected in row order from the ticked boxes.
    for (int row = 0; row < static_cast<int>(receipts_.size()); ++row) {
        if (receipt_table_->item(row, 0)->checkState() == Qt::Checked)
            request.receipt_ids.push_back(receipts_[static_cast<std::size_t>(row)].receipt_id);
    }
    // Dates go out as ISO yyyy-MM-dd strings; an unticked due date is sent as an empty string.
    request.invoice_date = invoice_date_->date().toString(Qt::ISODate);
    request.due_date = due_check_->isChecked() ? due_date_->date().toString(Qt::ISODate) : QString();
    request.supplier_invoice_number = number_edit_->text();
    request.notes = notes_edit_->text();
    // A failed create leaves saved_ empty and the dialog open, so the user can change the
    // selection and retry.
    run_busy(busy_, save_button_, [&] {
        try {
            saved_ = service_.create_invoice(request);
        } catch (const std::exception& error) {
            report_failure(this,
                           {kErrorTitle, u"supplier_invoice_create"_s,
                            u"Tagihan belum dapat dibuat. Penerimaan tetap belum ditagihkan."_s},
                           error);
        }
    });
    if (saved_) accept();
}

// The invoice is copied here, so the outstanding amount shown and used by refresh is the value
// from when the dialog opened.
SupplierPaymentDialog::SupplierPaymentDialog(const SupplierPayableService& service, const SupplierInvoice& invoice,
                                             QWidget* parent)
    : BaseDialog(u"Bayar Tagihan Supplier"_s, parent),
      service_(service),
      invoice_(invoice),
      request_key_(QUuid::createUuid().toString(QUuid::WithoutBraces)) {
    setObjectName(u"supplierPaymentDialog"_s);
    set_responsive_size(560, 560);
    QFormLayout* form = make_dialog_form();
    add_form_row(form, u"Tagihan"_s, plain(invoice.internal_invoice_number, this));
    add_form_row(form, u"Supplier"_s, plain(invoice.supplier_name, this));
    add_form_row(form, u"Sisa hutang"_s, plain(rupiah(invoice.outstanding_amount), this));
    amount_edit_ = new RupiahLineEdit(this);
    amount_edit_->setObjectName(u"paymentAmountEdit"_s);
    method_combo_ = new QComboBox(this);
    method_combo_->setObjectName(u"paymentMethodCombo"_s);
    // The text shown and the stored data differ only for cash; refresh and submit read the data
    // value.
    method_combo_->addItem(u"Tunai"_s, u"Cash"_s);
    method_combo_->addItem(u"QRIS"_s, u"QRIS"_s);
    method_combo_->addItem(u"Transfer"_s, u"Transfer"_s);
    reference_edit_ = form_edit(u"paymentReferenceEdit"_s, u"Opsional"_s, this);
    notes_edit_ = form_edit(u"paymentNotesEdit"_s, QString(), this);
    impact_label_ = plain(QString(), this, u"paymentImpactLabel"_s);
    remaining_label_ = plain(QString(), this, u"paymentRemainingLabel"_s);
    add_form_row(form, u"Nominal"_s, amount_edit_);
    add_form_row(form, u"Metode"_s, method_combo_);
    // This date row is for display only; the request built in submit carries no date field.
    add_form_row(form, u"Tanggal"_s,
                 plain(format_local_date(local_date_of(utc_now())) + u" · otomatis saat disimpan"_s, this));
    add_form_row(form, u"Nomor referensi"_s, reference_edit_);
    add_form_row(form, u"Catatan"_s, notes_edit_);
    add_form_row(form, u"Dampak kas"_s, impact_label_);
    body_layout()->addLayout(form);
    body_layout()->addWidget(remaining_label_);
    body_layout()->addStretch(1);
    const FooterButtons buttons = add_footer_buttons(this, u"paymentCancelButton"_s, u"Bayar"_s, u"paymentSaveButton"_s);
    save_button_ = buttons.confirm;
    connect(save_button_, &QPushButton::clicked, this, &SupplierPaymentDialog::submit);
    save_shortcut(this);
    // The static_cast gives the initializer list one element type, because amount_edit_ is a
    // QPointer to the RupiahLineEdit subclass. Enter in any of these three fields submits.
    for (QLineEdit* edit : {static_cast<QLineEdit*>(amount_edit_), reference_edit_.data(), notes_edit_.data()})
        connect(edit, &QLineEdit::returnPressed, this, &SupplierPaymentDialog::submit);
    connect(amount_edit_, &QLineEdit::textChanged, this, &SupplierPaymentDialog::refresh);
    connect(method_combo_, &QComboBox::currentIndexChanged, this, &SupplierPaymentDialog::refresh);
    refresh();
    amount_edit_->setFocus();
}

// Only the Cash data value gets the cash-drawer note. The balance left is floored at 0: with 500
// 000 outstanding, entering 200 000 shows 300 000 and entering 600 000 shows 0.
void SupplierPaymentDialog::refresh() {
    impact_label_->setText(method_combo_->currentData().toString() == u"Cash"_s
                               ? u"Tunai mengurangi kas fisik shift aktif."_s
                               : u"Tidak memengaruhi kas fisik."_s);
    const Rupiah left = std::max<Rupiah>(invoice_.outstanding_amount - amount_edit_->value(), 0);
    remaining_label_->setText(u"Sisa setelah pembayaran: "_s + rupiah(left));
}

void SupplierPaymentDialog::submit() {
    if (busy_ || payment_) return;
    // A zero or negative amount is refused before any request is built.
    if (amount_edit_->value() <= 0) {
        warning(this, kErrorTitle, u"Nominal harus integer rupiah."_s);
        return;
    }
    SupplierPaymentRequest request;
    request.invoice_id = invoice_.id;
    request.payment_method = method_combo_->currentData().toString();
    request.amount = amount_edit_->value();
    request.reference_number = reference_edit_->text();
    request.notes = notes_edit_->text();
    request.request_key = request_key_;
    // A failed payment leaves payment_ empty and the dialog open; a retry sends the same
    // request_key_.
    run_busy(busy_, save_button_, [&] {
        try {
            payment_ = service_.pay_invoice(request);
        } catch (const std::exception& error) {
            report_failure(this,
                           {kErrorTitle, u"supplier_payment"_s,
                            u"Pembayaran belum dapat disimpan. Saldo tagihan tidak berubah."_s},
                           error);
        }
    });
    if (payment_) accept();
}

}  // namespace talvor::ui
