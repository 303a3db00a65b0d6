/*
 * Lists sales history in a filterable, paged table with a drawer of details and an action bar for
 * the selected sale. The filters (keyword, a date range that starts at the last 30 days,
 * transaction status, and in a collapsible card payment method and payment status) are read into a
 * SaleHistoryFilter on each fetch; load_data restarts from offset 0 and load_more appends the next
 * page at the current row count. Every fetch ends in update_selection, which shows or hides the
 * action bar, asks the return service whether the selected sale is returnable, and hides the
 * drawer when nothing is selected. Detail, reprint and return all act on the single selected row,
 * and return only emits return_requested with the invoice.
 */
#include "ui/pages/transactions/transaction_page.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>

#include "services/receipt_service.h"
#include "ui/dialogs/receipt_dialog.h"
#include "ui/utils/dialog_seam.h"
#include "ui/utils/report_failure.h"
#include "ui/widgets/base_button.h"
#include "ui/widgets/detail_drawer.h"
#include "ui/widgets/search_bar.h"
#include "ui/utils/date_field.h"
#include "utils/labels.h"
#include "utils/money.h"
#include "utils/periods.h"
#include "utils/time_utils.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

constexpr int kControlHeight = 42;
const QString kTitle = u"Transaksi"_s;

// A blank or whitespace-only name is shown as the walk-in label "Umum".
QString customer_of(const SaleHistoryRow& row) {
    return row.customer_name.trimmed().isEmpty() ? u"Umum"_s : row.customer_name;
}

// A joined list of methods is shown as it is; one method by its label.
QString method_text(const QString& method) {
    // For example "Cash + QRIS" is kept verbatim, while a single "Cash" goes through
    // payment_method_label.
    return method.contains(u" + "_s) ? method : payment_method_label(method);
}

// The order here fixes kIdColumn: "ID" is the eighth entry, index 7.
std::vector<RecordColumn<SaleHistoryRow>> columns() {
    using Row = SaleHistoryRow;
    return {
        {u"Invoice"_s, [](const Row& r) { return r.invoice; }, false, [](const Row& r) { return r.invoice; }},
        {u"Tanggal"_s, [](const Row& r) { return indonesia_datetime(r.created_at); }},
        {u"Pelanggan"_s, customer_of},
        {u"Item"_s, [](const Row& r) { return number(r.total_item); }, true},
        {u"Total"_s, [](const Row& r) { return rupiah(r.total); }, true},
        {u"Metode"_s, [](const Row& r) { return method_text(r.payment_method); }},
        {u"Status"_s,
         [](const Row& r) {
             return transaction_status_label(r.transaction_status) + u" · "_s +
                    payment_status_label(r.payment_status);
         }},
        {u"ID"_s, [](const Row& r) { return QString::number(r.id); }},
    };
}

// Has to match the position of "ID" in columns(); build_table hides that column.
constexpr int kIdColumn = 7;

}  // namespace

TransactionPage::TransactionPage(const PageContext& context, QWidget* parent)
    : BasePage(parent), session_(context.session), history_(context.session), returns_(context.session) {
    setObjectName(u"transactionPage"_s);
    page_layout()->setContentsMargins(14, 10, 14, 10);
    page_layout()->setSpacing(8);
    build_filters();
    build_table();
    build_action_bar();
    drawer_.create(u"Detail Transaksi"_s, u"transactionDetailDrawer"_s, this);
    // When the drawer closes, focus returns to the table so keyboard navigation of the rows can
    // continue.
    connect(drawer_.get(), &DetailDrawer::closed, table_, [this] { table_->setFocus(Qt::OtherFocusReason); });
    // Starts with the action bar hidden, since the table stays empty until load_page_data runs.
    update_selection();
}

void TransactionPage::hideEvent(QHideEvent* event) {
    // Hiding the page also hides the drawer, so it does not stay open over another page.
    drawer_.hide();
    BasePage::hideEvent(event);
}

void TransactionPage::build_filters() {
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    search_edit_ = make_search_field(u"Cari invoice atau pelanggan"_s, this);
    search_edit_->setObjectName(u"transactionSearchEdit"_s);
    // The default range covers today and the 30 days before it, counted in the local date of the
    // current UTC time.
    const QDate today = local_date_of(utc_now());
    const auto date_edit = [this](const QDate& date, const QString& name) {
        auto* edit = new QDateEdit(date, this);
        edit->setObjectName(name);
        show_shop_dates(edit);
        edit->setMinimumHeight(kControlHeight);
        return edit;
    };
    from_edit_ = date_edit(today.addDays(-30), u"transactionFromEdit"_s);
    to_edit_ = date_edit(today, u"transactionToEdit"_s);
    status_combo_ = new QComboBox(this);
    status_combo_->setObjectName(u"transactionStatusCombo"_s);
    // An empty code stands for "all"; current_filter turns it into no filter at all.
    status_combo_->addItem(u"Semua status"_s, QString());
    status_combo_->addItem(u"Selesai"_s, u"COMPLETED"_s);
    status_combo_->addItem(u"Retur Sebagian"_s, u"PARTIAL_RETURN"_s);
    status_combo_->addItem(u"Retur Penuh"_s, u"FULL_RETURN"_s);
    status_combo_->setMinimumHeight(kControlHeight);
    auto* advanced = named_button(u"Filter Lanjutan"_s, u"secondary"_s, u"transactionAdvancedButton"_s, this);
    auto* apply = named_button(u"Terapkan"_s, u"primary"_s, u"transactionApplyButton"_s, this);
    row->addWidget(search_edit_, 1);
    row->addWidget(from_edit_);
    row->addWidget(to_edit_);
    row->addWidget(status_combo_);
    row->addWidget(advanced);
    row->addWidget(apply);
    page_layout()->addLayout(row);

    advanced_card_ = new QFrame(this);
    advanced_card_->setObjectName(u"transactionAdvancedCard"_s);
    advanced_card_->setProperty("card", true);
    auto* card_row = new QHBoxLayout(advanced_card_);
    method_combo_ = new QComboBox(advanced_card_);
    method_combo_->setObjectName(u"transactionMethodCombo"_s);
    method_combo_->addItem(u"Semua metode"_s, QString());
    method_combo_->addItem(u"Tunai"_s, u"Cash"_s);
    method_combo_->addItem(u"QRIS"_s, u"QRIS"_s);
    method_combo_->addItem(u"Transfer"_s, u"Transfer"_s);
    method_combo_->addItem(u"Hutang"_s, u"Hutang"_s);
    payment_combo_ = new QComboBox(advanced_card_);
    payment_combo_->setObjectName(u"transactionPaymentCombo"_s);
    payment_combo_->addItem(u"Semua status pembayaran"_s, QString());
    payment_combo_->addItem(u"Belum Dibayar"_s, u"UNPAID"_s);
    payment_combo_->addItem(u"Sebagian"_s, u"PARTIAL"_s);
    payment_combo_->addItem(u"Lunas"_s, u"PAID"_s);
    card_row->addWidget(new QLabel(u"Metode"_s, advanced_card_));
    card_row->addWidget(method_combo_);
    card_row->addWidget(new QLabel(u"Status pembayaran"_s, advanced_card_));
    card_row->addWidget(payment_combo_);
    card_row->addStretch(1);
    // The card only starts hidden; its combos still apply to every fetch while it is collapsed.
    advanced_card_->hide();
    page_layout()->addWidget(advanced_card_);

    // The chip stays hidden until update_chip finds an advanced filter in use; clicking it resets
    // both combos to their "all" entries and reloads.
    chip_button_ = named_button(QString(), u"secondary"_s, u"transactionFilterChip"_s, this);
    chip_button_->hide();
    auto* chip_row = new QHBoxLayout();
    chip_row->addWidget(chip_button_);
    chip_row->addStretch(1);
    page_layout()->addLayout(chip_row);

    // Editing dates or combos does not reload on its own; only Enter in the search field, Apply,
    // or the chip fetches again.
    connect(search_edit_, &QLineEdit::returnPressed, this, &TransactionPage::load_data);
    connect(apply, &QPushButton::clicked, this, &TransactionPage::load_data);
    connect(advanced, &QPushButton::clicked, this,
            [this] { advanced_card_->setVisible(!advanced_card_->isVisible()); });
    connect(chip_button_, &QPushButton::clicked, this, [this] {
        method_combo_->setCurrentIndex(0);
        payment_combo_->setCurrentIndex(0);
        load_data();
    });
}

void TransactionPage::build_table() {
    table_ = new QTableView(this);
    table_->setObjectName(u"transactionTable"_s);
    model_ = new RecordTableModel<SaleHistoryRow>(columns(), table_);
    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->verticalHeader()->hide();
    table_->setColumnHidden(kIdColumn, true);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    page_layout()->addWidget(table_, 1);
    more_button_ = named_button(u"Muat lebih banyak"_s, u"secondary"_s, u"transactionMoreButton"_s, this);
    // Hidden until a fetched page comes back full.
    more_button_->hide();
    page_layout()->addWidget(more_button_);
    connect(more_button_, &QPushButton::clicked, this, &TransactionPage::load_more);
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TransactionPage::update_selection);
    connect(table_, &QTableView::doubleClicked, this, &TransactionPage::show_detail);
    connect(table_, &QTableView::activated, this, &TransactionPage::show_detail);
}

void TransactionPage::build_action_bar() {
    const SelectionBar selection = make_selection_bar(u"transactionSelectionLabel"_s, this);
    action_bar_ = selection.frame;
    selection_label_ = selection.label;
    detail_button_ = named_button(u"Detail"_s, u"secondary"_s, u"transactionDetailButton"_s, action_bar_);
    reprint_button_ = named_button(u"Cetak Ulang"_s, u"secondary"_s, u"transactionReprintButton"_s, action_bar_);
    return_button_ = named_button(u"Retur"_s, u"primary"_s, u"transactionReturnButton"_s, action_bar_);
    for (BaseButton* each : {detail_button_, reprint_button_, return_button_})
        selection.row->addWidget(each);
    page_layout()->addWidget(action_bar_);
    connect(detail_button_, &QPushButton::clicked, this, &TransactionPage::show_detail);
    connect(reprint_button_, &QPushButton::clicked, this, &TransactionPage::reprint);
    connect(return_button_, &QPushButton::clicked, this, &TransactionPage::return_selected);
}

void TransactionPage::load_page_data() {
    load_data();
}

void TransactionPage::reload(PageData data) {
    if (data == PageData::Transactions) load_data();
}

void TransactionPage::clear_sensitive_state() {
    drawer_.hide();
    search_edit_->clear();
    model_->set_records({});
    more_button_->hide();
    update_selection();
}

SaleHistoryFilter TransactionPage::current_filter() const {
    SaleHistoryFilter filter;
    filter.keyword = search_edit_->text();
    // The two dates go through the custom-period resolver to become the bounds; they are not
    // checked against each other here.
    const auto [start, end] = resolve_period(kPeriodCustom, from_edit_->date(), to_edit_->date());
    filter.created_from = start;
    filter.created_until = end;
    const auto choice = [](const QComboBox* combo) -> std::optional<QString> {
        const QString code = combo->currentData().toString();
        if (code.isEmpty()) return std::nullopt;
        return code;
    };
    filter.transaction_status = choice(status_combo_);
    filter.payment_method = choice(method_combo_);
    filter.payment_status = choice(payment_combo_);
    // limit and the offset set in append_page page through the results kPageSize rows at a time.
    filter.limit = kPageSize;
    return filter;
}

void TransactionPage::load_data() {
    model_->set_records({});
    append_page(0);
    // The chip reflects the combos as they stood for this load, not later unapplied edits.
    update_chip();
}

void TransactionPage::load_more() {
    // The offset is the number of rows already loaded; after two full pages the next request
    // starts at 2 × kPageSize.
    append_page(static_cast<std::int64_t>(model_->records().size()));
}

void TransactionPage::append_page(std::int64_t offset) {
    try {
        SaleHistoryFilter filter = current_filter();
        filter.offset = offset;
        std::vector<SaleHistoryRow> page = history_.list_filtered(filter);
        // A full page is taken as a sign of more rows; when the total is an exact multiple of
        // kPageSize, one more click fetches an empty page and hides the button.
        const bool more = static_cast<std::int64_t>(page.size()) == kPageSize;
        // Offset 0 starts from an empty list; later pages copy the current rows and append the new
        // ones.
        std::vector<SaleHistoryRow> rows = offset == 0 ? std::vector<SaleHistoryRow>{} : model_->records();
        rows.insert(rows.end(), std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
        model_->set_records(std::move(rows));
        more_button_->setVisible(more);
    } catch (...) {
        report_failure(this, {kTitle, u"transaction_history_load"_s, u"Riwayat transaksi tidak dapat dimuat."_s});
    }
    // Runs even after a failure, so the action bar matches whatever rows the model now holds.
    update_selection();
}

void TransactionPage::update_chip() {
    // Visible only when method or payment status is not at index 0, the "all" entry; the text
    // names both combos either way.
    const bool active = method_combo_->currentIndex() > 0 || payment_combo_->currentIndex() > 0;
    chip_button_->setText(u"Hapus filter: "_s + method_combo_->currentText() + u" · "_s +
                          payment_combo_->currentText());
    chip_button_->setVisible(active);
}

const SaleHistoryRow* TransactionPage::selected() const {
    // Single-selection mode, so the first selected row is the selected sale.
    const QModelIndexList rows = table_->selectionModel()->selectedRows();
    return rows.isEmpty() ? nullptr : model_->record_at(rows.first().row());
}

void TransactionPage::update_selection() {
    const SaleHistoryRow* row = selected();
    action_bar_->setVisible(row != nullptr);
    // Reset before the lookup so a value from a previously selected sale never carries over.
    selected_returnable_ = false;
    if (!row) {
        drawer_.hide();
        return;
    }
    try {
        // Asked again on every selection change, so the return button follows the sale's current
        // return state.
        selected_returnable_ = returns_.is_returnable_transaction(row->id);
    } catch (...) {
        // Without the return permission the sale counts as not returnable.
        selected_returnable_ = false;
    }
    set_selection_text(selection_label_,
                       u"%1 · %2 · %3"_s.arg(row->invoice, rupiah(row->total),
                                             payment_status_label(row->payment_status)),
                       false);
    // return_selected checks the same flag again, since it can be called without this button.
    return_button_->setVisible(selected_returnable_);
}

std::vector<std::pair<QString, QString>> TransactionPage::detail_rows(std::int64_t transaction_id) const {
    const std::optional<SaleHeader> header = history_.get_header(transaction_id);
    // An unknown transaction gives an empty list, and the drawer shows no rows.
    if (!header) return {};
    QStringList items;
    for (const SaleDetailLine& line : history_.get_detail(transaction_id)) {
        // Each item reads name, quantity and unit on one line, then price → net subtotal on the
        // next; items are separated by a blank line below.
        QString text = u"%1 · %2 %3\n%4 → %5"_s.arg(line.product_name, number(line.qty), line.sale_unit,
                                                    rupiah(line.price), rupiah(line.net_subtotal));
        // Only lines that carry a promo name get the promo suffix.
        if (line.promo_name_snapshot) text += u" · Promo "_s + *line.promo_name_snapshot;
        items.append(text);
    }
    QStringList payments;
    for (const SalePayment& payment : history_.get_payments(transaction_id)) {
        QString text = payment_method_label(payment.payment_method) + u": "_s + rupiah(payment.amount);
        // A reference number is appended only when it is present and not blank.
        if (payment.reference_number && !payment.reference_number->trimmed().isEmpty())
            text += u" · "_s + *payment.reference_number;
        payments.append(text);
    }
    // A member name wins over a customer name; with neither, "Umum".
    const QString customer = !header->member_name.trimmed().isEmpty()     ? header->member_name
                             : !header->customer_name.trimmed().isEmpty() ? header->customer_name
                                                                           : u"Umum"_s;
    bool returnable = false;
    try {
        // Asked again here rather than reusing selected_returnable_, so the drawer reflects the
        // state at the moment it opens.
        returnable = returns_.is_returnable_transaction(transaction_id);
    } catch (...) {
        // Without the return permission the sale counts as not returnable.
        returnable = false;
    }
    return {
        {u"Invoice"_s, header->invoice},
        {u"Waktu"_s, indonesia_datetime(header->created_at)},
        {u"Shift"_s, header->shift_id ? u"#"_s + QString::number(*header->shift_id) : u"-"_s},
        {u"Pelanggan / Member"_s, customer},
        {u"Item"_s, items.isEmpty() ? u"Tidak ada item."_s : items.join(u"\n\n"_s)},
        {u"Subtotal katalog"_s, rupiah(header->gross_subtotal)},
        {u"Hemat member"_s, rupiah(header->member_saving)},
        {u"Promo"_s, rupiah(header->automatic_promo_discount)},
        {u"Diskon manual"_s, rupiah(header->manual_discount)},
        {u"Poin dipakai"_s, number(header->member_points_redeemed)},
        {u"Pembayaran"_s, payments.isEmpty() ? payment_method_label(header->payment_method) : payments.join(u'\n')},
        {u"Total"_s, rupiah(header->total)},
        {u"Status pembayaran"_s, payment_status_label(header->payment_status)},
        {u"Status retur"_s,
         returnable ? u"Masih dapat diretur"_s : u"Tidak ada item tersisa untuk retur"_s},
    };
}

void TransactionPage::show_detail() {
    const SaleHistoryRow* row = selected();
    // drawer_ is checked since show_detail also runs from table signals.
    if (!row || !drawer_) return;
    try {
        drawer_->set_title(u"Detail Transaksi"_s);
        drawer_->set_rows(detail_rows(row->id));
        // An open drawer only has its rows replaced; show_for runs only when it is hidden.
        if (!drawer_->isVisible()) drawer_->show_for(this);
    } catch (...) {
        report_failure(this, {kTitle, u"transaction_detail"_s, u"Detail transaksi tidak dapat dimuat."_s});
    }
}

void TransactionPage::reprint() {
    const SaleHistoryRow* row = selected();
    if (!row) return;
    QString text;
    try {
        const std::optional<SaleHeader> header = history_.get_header(row->id);
        // A sale whose header is gone is skipped without a message or dialog.
        if (!header) return;
        text = ReceiptService().build(
            receipt_request_for_sale(*header, history_.get_detail(row->id), history_.get_payments(row->id)));
    } catch (...) {
        report_failure(this, {kTitle, u"transaction_reprint"_s, u"Struk transaksi tidak dapat dibuat."_s});
        return;
    }
    // Opened non-modally and deleted when closed, so repeated reprints do not pile up dialogs.
    auto* dialog = new ReceiptDialog(text, false, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void TransactionPage::return_selected() {
    const SaleHistoryRow* row = selected();
    if (!row) return;
    // Repeats the returnable check because this slot is public and can be reached without the
    // return button.
    if (!selected_returnable_) {
        information(this, u"Retur"_s, u"Transaksi tidak memiliki item yang dapat diretur."_s);
        return;
    }
    emit return_requested(row->invoice);
}

}  // namespace talvor::ui
