/*
 * Maps each debt record to seven columns: display text, the full customer name as a tooltip, and
 * right alignment for the three money columns. DebtTable owns the model and sizes the columns. It
 * routes set_debts through keeping_selection so the chosen sale can be restored after a reload,
 * and selected_debt reads the record behind the selected row.
 */
#include "ui/pages/debts/debt_table.h"

#include <QHeaderView>

#include "utils/labels.h"
#include "utils/money.h"
#include "utils/time_utils.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

// This relies on Status being the last enumerator. Status is 6, so the table has 7 columns,
// matching the seven header titles.
constexpr int kColumnCount = int(DebtColumn::Status) + 1;
constexpr int kMoneyWidth = 105;
constexpr int kCustomerMinimumWidth = 180;

// Translates the stored statuses into the shared payment-status codes, so LUNAS gets the PAID
// label and any unrecognised value the UNPAID label.
QString debt_status_label(const QString& status) {
    if (status == u"LUNAS") return payment_status_label(u"PAID"_s);
    if (status == u"SEBAGIAN") return payment_status_label(u"PARTIAL"_s);
    return payment_status_label(u"UNPAID"_s);
}

bool is_money(DebtColumn column) {
    return column == DebtColumn::Total || column == DebtColumn::Paid || column == DebtColumn::Remaining;
}

}  // namespace

QString DebtTableModel::cell_text(const DebtRow& debt, DebtColumn column) {
    switch (column) {
        case DebtColumn::Customer:
            return debt.customer_name.isEmpty() ? u"-"_s : debt.customer_name;
        case DebtColumn::Invoice:
            return debt.invoice;
        case DebtColumn::Date:
            return format_local_datetime(debt.created_at);
        case DebtColumn::Total:
            return rupiah(debt.total);
        case DebtColumn::Paid:
            return rupiah(debt.paid_amount);
        case DebtColumn::Remaining:
            return rupiah(debt.debt_amount);
        case DebtColumn::Status:
            return debt_status_label(debt.debt_status);
    }
    // Reached only for a value outside the enum, which yields an empty string.
    return {};
}

void DebtTableModel::set_debts(std::vector<DebtRow> debts) {
    beginResetModel();
    records_ = std::move(debts);
    // The visible order is reset so that index i shows record i: this model keeps the records' own
    // order, without filtering or sorting.
    visible_.resize(records_.size());
    for (std::size_t i = 0; i < visible_.size(); ++i)
        visible_[i] = int(i);
    endResetModel();
}

int DebtTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant DebtTableModel::data(const QModelIndex& index, int role) const {
    const DebtRow* debt = record_at(index.row());
    // A row beyond the records, or a column outside 0 to 6, yields no data for any role.
    if (!debt || index.column() < 0 || index.column() >= kColumnCount) return {};
    const auto column = DebtColumn(index.column());
    switch (role) {
        case Qt::DisplayRole:
            return cell_text(*debt, column);
        case Qt::ToolTipRole:
            return column == DebtColumn::Customer ? QVariant(debt->customer_name) : QVariant();
        case Qt::TextAlignmentRole:
            // Right alignment is applied only to Total, Terbayar and Sisa; every other column
            // leaves alignment to the view.
            return is_money(column) ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter)) : QVariant();
        default:
            return {};
    }
}

QVariant DebtTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const QStringList titles{u"Pelanggan"_s, u"Invoice"_s, u"Tanggal"_s, u"Total"_s,
                                    u"Terbayar"_s,  u"Sisa"_s,    u"Status"_s};
    // Titles follow the DebtColumn order, so title i heads column i; any other section gets no
    // header.
    return section >= 0 && section < titles.size() ? QVariant(titles.at(section)) : QVariant();
}

DebtTable::DebtTable(QWidget* parent) : LoadedRecordsTable(kCustomerMinimumWidth, parent) {
    setObjectName(u"debtTable"_s);
    model_ = new DebtTableModel(this);
    attach(model_);
    QHeaderView* header = horizontalHeader();
    for (const DebtColumn column : {DebtColumn::Total, DebtColumn::Paid, DebtColumn::Remaining})
        header->resizeSection(int(column), kMoneyWidth);
    // The list keeps the service's order (outstanding first, newest first); it has no sorting of its own.
    header->setSortIndicatorShown(false);
    // The Invoice, Date and Status columns get fixed starting widths in pixels; Customer keeps the
    // minimum width given to the base table.
    header->resizeSection(int(DebtColumn::Invoice), 175);
    header->resizeSection(int(DebtColumn::Date), 170);
    header->resizeSection(int(DebtColumn::Status), 140);
    apply_theme(get_current_theme_mode());
}

void DebtTable::set_debts(std::vector<DebtRow> debts) {
    // The whole model swap runs inside keeping_selection, so the selection can be put back once
    // the reset is done.
    keeping_selection([&] { model_->set_debts(std::move(debts)); });
}

const DebtRow* DebtTable::selected_debt() const {
    const std::optional<int> row = selected_row();
    return row ? model_->record_at(*row) : nullptr;
}

}  // namespace talvor::ui
