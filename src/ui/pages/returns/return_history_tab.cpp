/*
 * Shows the returns already booked in a read-only table, with a plain-text breakdown of the
 * selected row underneath. build_history creates the model, the view and the detail label, and
 * wires selection changes to show_history_detail. reload_history replaces the table's records from
 * the service and resets the label to its prompt. show_history_detail reads the selected record
 * back from the model and builds four lines of text from it.
 */
#include "ui/pages/returns/return_page.h"

#include <QLabel>
#include <QVBoxLayout>

#include "access/permission_service.h"
#include "ui/utils/report_failure.h"
#include "ui/widgets/record_list_view.h"
#include "utils/labels.h"
#include "utils/money.h"
#include "utils/time_utils.h"

// The returns page's history tab: the returns already booked, newest first, with the breakdown of the
// chosen one.

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

// Rows with an empty return number or username show the "Data Lama" placeholder instead of a blank
// cell. The value column uses total_return_amount when the optional holds a value and falls back
// to total_refund otherwise.
std::vector<RecordColumn<ReturnHistoryRow>> history_columns() {
    using Row = ReturnHistoryRow;
    return {
        {u"No Retur"_s,
         [](const Row& r) { return r.return_number.isEmpty() ? u"Data Lama"_s : r.return_number; }},
        {u"Tanggal"_s, [](const Row& r) { return indonesia_datetime(r.created_at); }},
        {u"Invoice"_s, [](const Row& r) { return r.invoice; }},
        {u"Jumlah"_s, [](const Row& r) { return number(r.total_qty); }, true},
        {u"Nilai Retur"_s,
         [](const Row& r) { return rupiah(r.total_return_amount.value_or(r.total_refund)); }, true},
        {u"Metode"_s, [](const Row& r) { return payment_method_label(r.refund_method); }},
        {u"User"_s,
         [](const Row& r) { return r.username_snapshot.isEmpty() ? u"Data Lama"_s : r.username_snapshot; }},
    };
}

}  // namespace

void ReturnPage::build_history(QWidget* tab) {
    auto* layout = new QVBoxLayout(tab);
    history_model_ = new RecordTableModel<ReturnHistoryRow>(history_columns(), tab);
    history_table_ = new RecordListView(history_model_, u"returnHistoryTable"_s, 0, tab);
    layout->addWidget(history_table_, 1);
    history_detail_ = new QLabel(u"Pilih riwayat retur untuk melihat detail."_s, tab);
    history_detail_->setTextFormat(Qt::PlainText);
    history_detail_->setWordWrap(true);
    history_detail_->setObjectName(u"returnHistoryDetail"_s);
    layout->addWidget(history_detail_);
    // Each selection change rebuilds the detail text, including a change that leaves nothing
    // selected.
    connect(history_table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ReturnPage::show_history_detail);
}

void ReturnPage::reload_history() {
    // Without the return.request permission nothing is fetched, and both the table and the label
    // keep what they had.
    if (!PermissionService::has_permission(session_, u"return.request")) return;
    try {
        // If get_history throws, the model keeps its previous records and only the failure report
        // is shown.
        history_model_->set_records(service_.get_history());
    } catch (...) {
        report_failure(this, {kTitle, u"return_history_load"_s, u"Riwayat retur tidak dapat dimuat."_s});
    }
    // The label goes back to its prompt whether or not loading succeeded, so it never describes a
    // row from the earlier data.
    history_detail_->setText(u"Pilih riwayat retur untuk melihat detail."_s);
}

void ReturnPage::show_history_detail() {
    const QModelIndexList rows = history_table_->selectionModel()->selectedRows();
    // Only the first selected row is used. If record_at returns null for that row, it is handled
    // the same way as having no selection.
    const ReturnHistoryRow* row = rows.isEmpty() ? nullptr : history_model_->record_at(rows.first().row());
    if (!row) {
        history_detail_->setText(u"Pilih riwayat retur untuk melihat detail."_s);
        return;
    }
    const QString first =
        QStringList{row->return_number.isEmpty() ? u"Data Lama"_s : row->return_number,
                    payment_method_label(row->refund_method),
                    row->username_snapshot.isEmpty() ? u"Data Lama"_s : row->username_snapshot,
                    row->all_restocked ? u"Dikembalikan ke stok"_s : u"Tidak seluruhnya kembali ke stok"_s}
            .join(u" | "_s);
    // The money breakdown appears only when total_return_amount holds a value. Rows without it get
    // a single placeholder line, so the text stays at four lines either way.
    const QString second =
        row->total_return_amount
            ? u"Nilai retur: %1 | Pengurangan hutang: %2 | Refund aktual: %3 | Sisa hutang: %4"_s.arg(
                  rupiah(*row->total_return_amount), rupiah(row->debt_reduction_amount),
                  rupiah(row->actual_refund_amount), rupiah(row->debt_after))
            : u"Breakdown hutang/refund: Data Lama"_s;
    const QString third = u"Poin hasil dibalik: %1 | Poin dikembalikan: %2 | Saldo poin: %3"_s.arg(
        number(row->reversed_earned_points), number(row->points_restored_amount),
        number(row->point_balance_after));
    // A reason that is empty or only whitespace is shown as "-"; otherwise the untrimmed reason is
    // shown.
    const QString fourth = u"Alasan: "_s + (row->reason.trimmed().isEmpty() ? u"-"_s : row->reason);
    history_detail_->setText(QStringList{first, second, third, fourth}.join(u'\n'));
}

}  // namespace talvor::ui
