/*
 * Wraps a BaseTableModel in a QTableView that has the shared list look, stretched and centred
 * headers, 42-pixel rows and sorting by header click. Callers fill it in bulk: begin_load turns
 * off repainting and sorting and makes empty rows, the set_cell/set_text/set_row/set_row_data
 * calls write into the model, and finish_load sets the sort indicator and turns both back on,
 * which sorts the rows once. A selection change becomes selected_row_changed, and a double click
 * or Enter on a selected row becomes row_activated. The free functions give any QTableView the
 * same setup and theme.
 */
#include "ui/widgets/base_table.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>

#include "ui/widgets/base_table_model.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {

void configure_list_view(QTableView& view, int row_height) {
    // Fixed row heights: the view never measures rows, which keeps very long tables fast. The
    // minimum goes first because the default height is clamped to it.
    QHeaderView* rows = view.verticalHeader();
    rows->setVisible(false);
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setMinimumSectionSize(row_height);
    rows->setDefaultSectionSize(row_height);
    view.setShowGrid(false);
    // Whole-row selection is what selected_row depends on: selectedRows lists only rows whose
    // every column is selected.
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setSelectionMode(QAbstractItemView::SingleSelection);
    view.setEditTriggers(QAbstractItemView::NoEditTriggers);
    view.setAlternatingRowColors(true);
    view.setWordWrap(false);
    view.setTextElideMode(Qt::ElideRight);
}

void apply_list_view_theme(QTableView& view, const QString& theme_mode) {
    // The style sheet is rebuilt from the theme tokens on each call and replaces the previous one.
    view.setStyleSheet(build_table_style(get_theme(theme_mode)));
}

BaseTable::BaseTable(QWidget* parent) : BaseTable(QStringList{}, parent) {}

BaseTable::BaseTable(const QStringList& headers, QWidget* parent) : QTableView(parent) {
    // Parented to the table, so the model lives as long as the table does.
    model_ = new BaseTableModel(this);
    model_->set_headers(headers);
    // setModel creates the selection model, so the selectionChanged connection below must come
    // after this call.
    setModel(model_);

    auto* header = horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Stretch);
    header->setMinimumSectionSize(76);
    header->setDefaultAlignment(Qt::AlignCenter);
    header->setHighlightSections(false);
    configure_list_view(*this, 42);
    setSortingEnabled(true);
    header->setSortIndicatorShown(true);

    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { emit selected_row_changed(selected_row().value_or(-1)); });
    connect(this, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        // A double click below the last row gives an invalid index, which is ignored.
        if (index.isValid()) emit row_activated(index.row());
    });
    apply_theme(get_current_theme_mode());
}

void BaseTable::set_headers(const QStringList& headers) {
    model_->set_headers(headers);
}

QStringList BaseTable::headers() const {
    return model_->headers();
}

int BaseTable::row_count() const {
    return model_->rowCount();
}

int BaseTable::column_count() const {
    return model_->columnCount();
}

void BaseTable::begin_load(int row_count) {
    // With sorting off, the row numbers passed to set_cell during the load keep meaning load
    // order. With updates off, the writes do not repaint one by one.
    setUpdatesEnabled(false);
    setSortingEnabled(false);
    model_->begin_load(row_count);
}

void BaseTable::set_cell(int row, int column, TableCell cell) {
    model_->set_cell(row, column, std::move(cell));
}

void BaseTable::set_text(int row, int column, const QString& text) {
    model_->set_cell(row, column, TableCell(text));
}

void BaseTable::set_row(int row, std::vector<TableCell> cells) {
    // The model drops cells past the column count, and a shorter vector leaves the remaining cells
    // of the row as they were.
    for (std::size_t column = 0; column < cells.size(); ++column)
        model_->set_cell(row, int(column), std::move(cells[column]));
}

void BaseTable::set_row_data(int row, const QVariant& data) {
    model_->set_row_data(row, data);
}

void BaseTable::finish_load(int sort_column, Qt::SortOrder order) {
    model_->end_load();
    // Enabling sorting sorts by the indicator, so the indicator is set first.
    horizontalHeader()->setSortIndicator(sort_column < column_count() ? sort_column : -1, order);
    setSortingEnabled(true);
    setUpdatesEnabled(true);
}

void BaseTable::clear_rows() {
    model_->clear_rows();
}

const TableCell& BaseTable::cell(int row, int column) const {
    return model_->cell(row, column);
}

QString BaseTable::text(int row, int column) const {
    return model_->cell(row, column).text;
}

QVariant BaseTable::row_data(int row) const {
    return model_->row_data(row);
}

std::optional<int> BaseTable::selected_row() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    if (rows.isEmpty()) return std::nullopt;
    // Single selection means there is at most one entry, so the first entry is the selected row.
    return rows.first().row();
}

void BaseTable::select_row(int row) {
    // Any out-of-range row, -1 included, clears the selection.
    if (row < 0 || row >= row_count()) {
        clearSelection();
        return;
    }
    selectRow(row);
    // Scrolls so that the newly selected row is in view.
    scrollTo(model_->index(row, 0));
}

void BaseTable::apply_theme(const QString& theme_mode) {
    apply_list_view_theme(*this, theme_mode);
}

void BaseTable::keyPressEvent(QKeyEvent* event) {
    // Enter with nothing selected goes on to the base handler.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && selected_row()) {
        emit row_activated(*selected_row());
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

}  // namespace talvor::ui
