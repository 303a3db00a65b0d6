/*
 * Builds the payables tab: a summary label, a search field and status filter, the invoice table
 * and a selection bar with a pay button. load_payables asks the service for invoices, filtering by
 * the chosen status, and refreshes the summary figures. It then filters those invoices locally by
 * the search text and refills the model. update_invoice_selection follows the current row.
 * create_invoice and pay_selected_invoice hand the write to a modal dialog given payable_service_.
 * When the dialog reports a save, they announce purchasing data without inventory.
 */
#include "ui/pages/purchasing/purchasing_page.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ui/pages/purchasing/payables_dialogs.h"
#include "ui/pages/purchasing/purchasing_form.h"
#include "ui/utils/dialog_seam.h"
#include "utils/money.h"
#include "utils/time_utils.h"

// The supplier payables tab of the purchasing page: the open invoices with their figures, a new invoice
// over unbilled receipts and a payment of the chosen invoice.

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
using namespace purchasing_form;

namespace {

// The invoice's status label with its due badge.
QString invoice_status_text(const SupplierInvoice& invoice) {
    // A due badge of "TERLAMBAT" on an unpaid invoice gives the status label followed by " ·
    // Terlambat". Any other badge value adds nothing.
    QString text = supplier_invoice_status_label(invoice.status);
    if (invoice.due_badge == u"TERLAMBAT"_s) text += u" · Terlambat"_s;
    if (invoice.due_badge == u"JATUH_TEMPO"_s) text += u" · Jatuh Tempo"_s;
    return text;
}

std::vector<RecordColumn<SupplierInvoice>> invoice_columns() {
    return {
        {u"Nomor Tagihan"_s, [](const SupplierInvoice& i) { return i.internal_invoice_number; }},
        {u"Supplier"_s, [](const SupplierInvoice& i) { return i.supplier_name; }},
        {u"Tanggal"_s, [](const SupplierInvoice& i) { return format_local_date(i.invoice_date); }},
        {u"Total"_s, [](const SupplierInvoice& i) { return rupiah(i.original_amount); }, true},
        {u"Sisa"_s, [](const SupplierInvoice& i) { return rupiah(i.outstanding_amount); }, true},
        {u"Jatuh Tempo"_s,
         [](const SupplierInvoice& i) {
             // An invoice with no due date shows "-" instead of a formatted date.
             return i.due_date.isEmpty() ? u"-"_s : format_local_date(i.due_date);
         }},
        {u"Status"_s, [](const SupplierInvoice& i) { return invoice_status_text(i); }},
        {u"ID"_s, [](const SupplierInvoice& i) { return QString::number(i.id); }},
    };
}

}  // namespace

const QString PurchasingPage::kPayablesTitle = u"Hutang Supplier"_s;

QWidget* PurchasingPage::build_payables_tab() {
    auto* tab = new QWidget(this);
    auto* layout = new QVBoxLayout(tab);
    payables_cards_ = plain(QString(), tab, u"payablesCardsLabel"_s);
    layout->addWidget(payables_cards_);
    auto* bar = new QHBoxLayout;
    invoice_search_ = new QLineEdit(tab);
    invoice_search_->setObjectName(u"invoiceSearchEdit"_s);
    invoice_search_->setPlaceholderText(u"Cari supplier atau nomor tagihan…"_s);
    invoice_status_ = new QComboBox(tab);
    invoice_status_->setObjectName(u"invoiceStatusCombo"_s);
    // This first entry has no item data, so currentData() is invalid for it and load_payables
    // sends no status filter.
    invoice_status_->addItem(u"Semua status"_s);
    for (const QString& code : {invoice_status::kUnpaid, invoice_status::kPartial, invoice_status::kPaid})
        invoice_status_->addItem(supplier_invoice_status_label(code), code);
    auto* create = button(u"Catat Tagihan dari Supplier"_s, u"invoiceCreateButton"_s, tab, u"primary"_s);
    bar->addWidget(invoice_search_, 1);
    bar->addWidget(invoice_status_);
    bar->addWidget(create);
    layout->addLayout(bar);
    invoice_model_ = new RecordTableModel<SupplierInvoice>(invoice_columns(), this);
    invoice_table_ = make_table(invoice_model_, tab, u"invoiceTable"_s, 1);
    // Index 7 is the eighth column, ID, so this must change if the column list is reordered.
    invoice_table_->setColumnHidden(7, true);
    layout->addWidget(invoice_table_, 1);
    invoice_empty_ =
        plain(u"Belum ada tagihan supplier yang sesuai dengan filter."_s, tab, u"invoiceEmptyLabel"_s);
    layout->addWidget(invoice_empty_);
    invoice_bar_ = new QWidget(tab);
    auto* selection = new QHBoxLayout(invoice_bar_);
    selection->setContentsMargins(0, 0, 0, 0);
    invoice_bar_label_ = plain(QString(), invoice_bar_, u"invoiceBarLabel"_s);
    invoice_pay_button_ = button(u"Bayar"_s, u"invoicePayButton"_s, invoice_bar_, u"primary"_s);
    selection->addWidget(invoice_bar_label_, 1);
    selection->addWidget(invoice_pay_button_);
    // The bar stays hidden until update_invoice_selection finds a current row.
    invoice_bar_->hide();
    layout->addWidget(invoice_bar_);

    // Every keystroke calls load_payables, which fetches from the service again before filtering
    // on the text.
    connect(invoice_search_, &QLineEdit::textChanged, this, &PurchasingPage::load_payables);
    connect(invoice_status_, &QComboBox::currentIndexChanged, this, &PurchasingPage::load_payables);
    connect(create, &QPushButton::clicked, this, &PurchasingPage::create_invoice);
    connect(invoice_pay_button_, &QPushButton::clicked, this, &PurchasingPage::pay_selected_invoice);
    connect(invoice_table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &PurchasingPage::update_invoice_selection);
    // Activating a row also pays, which is why pay_selected_invoice checks selection and status
    // itself rather than relying on the hidden button.
    connect(invoice_table_, &QTableView::activated, this, &PurchasingPage::pay_selected_invoice);
    return tab;
}

void PurchasingPage::load_payables() {
    if (!can_see_payables_) return;
    // With the "Semua status" entry this is invalid, which passes std::nullopt and lists every
    // status.
    const QVariant status = invoice_status_->currentData();
    // If a call throws, loaded_invoices_ keeps its previous contents and the filtering below still
    // runs on them. If only summary() throws, the list is new but the cards keep their old text.
    guarded(kPayablesTitle, u"supplier_payable_load"_s, [&] {
        loaded_invoices_ = payable_service_.list_invoices(
            std::nullopt, status.isValid() ? std::optional<QString>(status.toString()) : std::nullopt);
        const SupplierPayablesSummary summary = payable_service_.summary();
        payables_cards_->setText(QStringList{u"Total Hutang Supplier "_s + rupiah(summary.total_outstanding),
                                             u"Jatuh Tempo Dekat "_s + QString::number(summary.due_soon),
                                             u"Terlambat "_s + QString::number(summary.overdue),
                                             u"Lunas Periode Ini "_s + rupiah(summary.paid_this_period)}
                                     .join(u" · "_s));
    });
    // A blank or whitespace-only search text shows every loaded invoice.
    const QString needle = invoice_search_->text().trimmed();
    std::vector<SupplierInvoice> shown;
    for (const SupplierInvoice& invoice : loaded_invoices_) {
        // A case-insensitive match on any of the three fields keeps the invoice. For example,
        // "jaya" keeps an invoice whose supplier_name is "CV Jaya Abadi".
        if (needle.isEmpty() || invoice.internal_invoice_number.contains(needle, Qt::CaseInsensitive) ||
            invoice.supplier_name.contains(needle, Qt::CaseInsensitive) ||
            invoice.supplier_invoice_number.contains(needle, Qt::CaseInsensitive))
            shown.push_back(invoice);
    }
    invoice_empty_->setVisible(shown.empty());
    invoice_model_->set_records(std::move(shown));
    // The model was just reset, so this refreshes the bar and hides it when no row is current.
    update_invoice_selection();
}

void PurchasingPage::update_invoice_selection() {
    const SupplierInvoice* invoice = current_record(invoice_table_.data(), invoice_model_);
    invoice_bar_->setVisible(invoice != nullptr);
    if (!invoice) return;
    invoice_bar_label_->setText(invoice->internal_invoice_number + u" · Sisa "_s +
                                rupiah(invoice->outstanding_amount));
    // Paid invoices keep the bar with their number and remainder, but without the pay button.
    invoice_pay_button_->setVisible(invoice->status != invoice_status::kPaid);
}

void PurchasingPage::create_invoice() {
    std::vector<Supplier> suppliers;
    // Set only when the supplier list loads without throwing, so a failed load stops before the
    // dialog opens.
    bool ready = false;
    guarded(kPayablesTitle, u"supplier_invoice_load"_s, [&] {
        suppliers = supplier_service_.list_filtered();
        ready = true;
    });
    if (!ready) return;
    SupplierInvoiceDialog dialog(payable_service_, suppliers, this);
    // The dialog saves through payable_service_ itself; the page announces only if it was accepted
    // and reports a save.
    if (dialog.exec() != QDialog::Accepted || !dialog.saved()) return;
    announce(false);
}

void PurchasingPage::pay_selected_invoice() {
    const SupplierInvoice* invoice = current_record(invoice_table_.data(), invoice_model_);
    if (!invoice) {
        // Reached when the table has no current row, for example through the button with nothing
        // selected.
        warning(this, kPayablesTitle, u"Pilih tagihan yang akan dibayar."_s);
        return;
    }
    // Guards the activated path, where a paid invoice can be chosen even though its pay button is
    // hidden.
    if (invoice->status == invoice_status::kPaid) {
        warning(this, kPayablesTitle, u"Tagihan sudah lunas."_s);
        return;
    }
    SupplierPaymentDialog dialog(payable_service_, *invoice, this);
    // Nothing is announced unless the dialog was accepted and returns a payment.
    if (dialog.exec() != QDialog::Accepted || !dialog.payment()) return;
    announce(false);
}

}  // namespace talvor::ui
