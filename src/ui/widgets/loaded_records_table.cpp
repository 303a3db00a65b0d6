/*
 * Base of the record list widgets: a subclass builds its model, hands it to attach once and names
 * its name column. This code turns the view's selections, double clicks and key presses into
 * selection_changed and record_activated, finding records through the model's id_at and row_of.
 * While keeping_selection holds holding_selection_ set, neither selection changes in the view nor
 * model resets are announced.
 */
#include "ui/widgets/loaded_records_table.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <algorithm>

#include "ui/widgets/list_view.h"

namespace talvor::ui {
namespace {

constexpr int kRowHeight = 40;

}  // namespace

LoadedRecordsTable::LoadedRecordsTable(int name_minimum_width, QWidget* parent)
    : QTableView(parent), name_minimum_width_(name_minimum_width) {}

void LoadedRecordsTable::attach(LoadedRecordsModelBase* rows) {
    rows_ = rows;
    // setModel creates the selection model, so the connection to selectionModel() below must come
    // after it.
    setModel(rows);
    QHeaderView* header = horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(false);
    header->setDefaultAlignment(Qt::AlignCenter);
    header->setHighlightSections(false);
    header->setSortIndicatorShown(true);
    configure_list_view(*this, kRowHeight);

    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!holding_selection_) emit selection_changed();
    });
    connect(this, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        // A double click on a row that has no record emits nothing.
        if (const std::optional<std::int64_t> id = rows_->id_at(index.row())) emit record_activated(*id);
    });
    // A reset drops the selection without a selectionChanged signal.
    connect(rows, &QAbstractItemModel::modelReset, this, [this] {
        if (!holding_selection_) emit selection_changed();
    });
}

std::optional<int> LoadedRecordsTable::selected_row() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    if (rows.isEmpty()) return std::nullopt;
    // Selection is single whole-row, so the list holds at most one row.
    return rows.first().row();
}

std::optional<std::int64_t> LoadedRecordsTable::selected_id() const {
    const std::optional<int> row = selected_row();
    return row ? rows_->id_at(*row) : std::nullopt;
}

bool LoadedRecordsTable::select_id(std::int64_t id) {
    // row_of searches only the rows shown, so an id that is filtered out clears the selection and
    // returns false.
    const std::optional<int> row = rows_->row_of(id);
    if (!row) {
        clearSelection();
        return false;
    }
    selectRow(*row);
    show_row(*row);
    return true;
}

void LoadedRecordsTable::show_row(int row) {
    // The view does not scroll to a cell of a hidden column, and the id column is hidden.
    for (int column = 0; column < rows_->columnCount(); ++column) {
        if (!isColumnHidden(column)) {
            scrollTo(rows_->index(row, column), QAbstractItemView::EnsureVisible);
            return;
        }
    }
}

void LoadedRecordsTable::stretch_name_column() {
    const int name = name_column();
    if (name < 0) return;
    int others = 0;
    for (int column = 0; column < rows_->columnCount(); ++column) {
        // Example: if the other shown columns are 160+120+150 = 430 wide, a 900-pixel viewport
        // leaves the name 470; in a 500-pixel viewport 70 is below the minimum, so the minimum is
        // used.
        if (column != name && !isColumnHidden(column)) others += columnWidth(column);
    }
    horizontalHeader()->resizeSection(name, std::max(name_minimum_width_, viewport()->width() - others));
}

void LoadedRecordsTable::resizeEvent(QResizeEvent* event) {
    // The base handler runs first so that viewport() already has its new width when the name
    // column is stretched.
    QTableView::resizeEvent(event);
    stretch_name_column();
}

void LoadedRecordsTable::keyPressEvent(QKeyEvent* event) {
    if (select_row_on_first_arrow(*this, *event, selected_id().has_value())) {
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (const std::optional<std::int64_t> id = selected_id()) {
            emit record_activated(*id);
            event->accept();
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

void LoadedRecordsTable::apply_theme(const QString& theme_mode) {
    apply_list_view_theme(*this, theme_mode);
}

}  // namespace talvor::ui
