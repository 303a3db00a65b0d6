/*
 * Stores a table as a vector of rows, each with one TableCell per header plus a free per-row
 * QVariant, and serves them to views through the standard model roles. The headers fix the column
 * count. Any header containing "status", in any case, marks its column, and those columns get a
 * tone colour and a tool tip computed when a view asks for them. A bulk load goes begin_load
 * (reset to empty rows, silent writes), then set_cell calls, then end_load (one dataChanged over
 * the whole table); outside a load each write signals its own cell. sort reorders the rows
 * themselves with a stable sort and moves persistent indexes, such as the view's selection, to the
 * rows' new positions.
 */
#include "ui/widgets/base_table_model.h"

#include <QColor>
#include <algorithm>
#include <numeric>

#include "ui/styles/theme.h"
#include "ui/widgets/status_badge.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

// Returned by cell() for out-of-range positions, so every call yields a valid reference: one
// shared default-constructed cell.
const TableCell& empty_cell() {
    static const TableCell cell;
    return cell;
}

}  // namespace

BaseTableModel::BaseTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void BaseTableModel::set_headers(const QStringList& headers) {
    beginResetModel();
    headers_ = headers;
    // Rebuilt from the new headers. For example, {"Nota", "Status Bayar"} marks only column 1.
    status_columns_.assign(std::size_t(headers.size()), false);
    for (int column = 0; column < headers.size(); ++column)
        status_columns_[std::size_t(column)] = headers.at(column).contains(u"status"_s, Qt::CaseInsensitive);
    // Pads or truncates existing rows to the new column count. This keeps the invariant that every
    // row holds exactly headers_.size() cells, which valid() relies on when it indexes.
    for (Row& row : rows_)
        row.cells.resize(std::size_t(headers.size()));
    endResetModel();
}

bool BaseTableModel::is_status_column(int column) const {
    return column >= 0 && column < int(status_columns_.size()) && status_columns_[std::size_t(column)];
}

void BaseTableModel::begin_load(int row_count) {
    beginResetModel();
    rows_.clear();
    // A negative count gives zero rows.
    rows_.resize(std::size_t(std::max(0, row_count)));
    for (Row& row : rows_)
        row.cells.resize(std::size_t(headers_.size()));
    loading_ = true;
    endResetModel();
}

void BaseTableModel::end_load() {
    loading_ = false;
    // Skipped when there are no rows or no columns, since the last index would then be built from
    // -1.
    if (!rows_.empty() && !headers_.isEmpty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

bool BaseTableModel::valid(int row, int column) const {
    return row >= 0 && row < rowCount() && column >= 0 && column < columnCount();
}

void BaseTableModel::set_cell(int row, int column, TableCell cell) {
    if (!valid(row, column)) return;
    rows_[std::size_t(row)].cells[std::size_t(column)] = std::move(cell);
    // During a load the per-cell signal is skipped, because end_load covers every cell in one
    // signal.
    if (!loading_) emit dataChanged(index(row, column), index(row, column));
}

const TableCell& BaseTableModel::cell(int row, int column) const {
    return valid(row, column) ? rows_[std::size_t(row)].cells[std::size_t(column)] : empty_cell();
}

void BaseTableModel::set_row_data(int row, const QVariant& data) {
    // Out-of-range rows are ignored. Unlike set_cell, this sends no change signal.
    if (row < 0 || row >= rowCount()) return;
    rows_[std::size_t(row)].data = data;
}

QVariant BaseTableModel::row_data(int row) const {
    return row >= 0 && row < rowCount() ? rows_[std::size_t(row)].data : QVariant();
}

int BaseTableModel::append_row() {
    const int row = rowCount();
    beginInsertRows({}, row, row);
    // A new row gets one empty cell per header, which keeps the per-row width invariant.
    rows_.push_back(Row{std::vector<TableCell>(std::size_t(headers_.size())), {}});
    endInsertRows();
    return row;
}

void BaseTableModel::remove_row(int row) {
    if (row < 0 || row >= rowCount()) return;
    beginRemoveRows({}, row, row);
    // Rows after the removed one move up by one.
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
}

void BaseTableModel::clear_rows() {
    beginResetModel();
    rows_.clear();
    endResetModel();
}

int BaseTableModel::rowCount(const QModelIndex& parent) const {
    // The table is flat: a valid parent has no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

int BaseTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(headers_.size());
}

QVariant BaseTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !valid(index.row(), index.column())) return {};
    const Row& row = rows_[std::size_t(index.row())];
    const TableCell& cell = row.cells[std::size_t(index.column())];
    switch (role) {
        case Qt::DisplayRole:
            return cell.text;
        case Qt::UserRole:
            // Every column of a row returns the same row value.
            return row.data;
        case Qt::TextAlignmentRole:
            return int(cell.alignment);
        case Qt::ForegroundRole:
            // A nonzero foreground set on the cell wins. Zero means no explicit colour, which lets
            // status columns fall back to the tone of their text.
            if (cell.foreground != 0) return QColor::fromRgba(cell.foreground);
            // Status colours are resolved when painted, so a 100,000-row load pays nothing for them.
            if (is_status_column(index.column()) && !cell.text.isEmpty()) return status_text_color(cell.text);
            return {};
        case Qt::ToolTipRole:
            if (is_status_column(index.column()) && !cell.text.isEmpty()) return u"Status: "_s + cell.text;
            return {};
        default:
            return {};
    }
}

QVariant BaseTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Vertical headers and out-of-range sections give nothing.
    if (orientation != Qt::Horizontal || section < 0 || section >= headers_.size()) return {};
    if (role == Qt::DisplayRole) return headers_.at(section);
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
    return {};
}

Qt::ItemFlags BaseTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // ItemIsEditable is absent, so views cannot edit cells.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void BaseTableModel::sort(int column, Qt::SortOrder order) {
    // An invalid column, including the -1 a view may pass, or fewer than two rows leaves the rows
    // as they are and emits no layout signals.
    if (column < 0 || column >= columnCount() || rows_.size() < 2) return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);

    // Sorts a permutation of row indices rather than the rows, so the comparator only reads cells
    // and the old-to-new mapping is known afterwards. Ties keep their current relative order.
    std::vector<int> order_of(rows_.size());
    std::iota(order_of.begin(), order_of.end(), 0);
    const auto col = std::size_t(column);
    std::stable_sort(order_of.begin(), order_of.end(), [&](int a, int b) {
        const int c = compare_cells(rows_[std::size_t(a)].cells[col], rows_[std::size_t(b)].cells[col]);
        // Descending tests c > 0 instead of reversing an ascending result, which keeps equal cells
        // in their prior order in both directions.
        return order == Qt::AscendingOrder ? c < 0 : c > 0;
    });

    std::vector<Row> sorted;
    sorted.reserve(rows_.size());
    std::vector<int> new_position(rows_.size());
    for (std::size_t i = 0; i < order_of.size(); ++i) {
        // order_of maps new to old, and this inverts it. For example, order_of {2,0,1} gives
        // new_position {1,2,0}.
        new_position[std::size_t(order_of[i])] = int(i);
        sorted.push_back(std::move(rows_[std::size_t(order_of[i])]));
    }
    rows_ = std::move(sorted);

    // Persistent indexes are remapped so they keep pointing at the same rows. This must happen
    // between layoutAboutToBeChanged and layoutChanged.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& old : before)
        after.append(index(new_position[std::size_t(old.row())], old.column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

}  // namespace talvor::ui
