/*
 * A table view for a small record list. The constructor sets the model, the shared list setup and
 * the column sizing, then applies the current theme. Key presses turn Enter on a selected row into
 * row_entered and let the shared helper pick a row on the first arrow key.
 */
#include "ui/widgets/record_list_view.h"

#include <QHeaderView>
#include <QKeyEvent>

#include "ui/widgets/list_view.h"

namespace talvor::ui {

RecordListView::RecordListView(QAbstractItemModel* model, const QString& object_name, int stretch_column,
                               QWidget* parent, int row_height)
    : QTableView(parent) {
    setObjectName(object_name);
    setModel(model);
    configure_list_view(*this, row_height);
    QHeaderView* header = horizontalHeader();
    // Any negative stretch_column stretches all columns alike; otherwise columns fit their
    // contents and only the given one stretches.
    if (stretch_column < 0) {
        header->setSectionResizeMode(QHeaderView::Stretch);
    } else {
        header->setSectionResizeMode(QHeaderView::ResizeToContents);
        header->setSectionResizeMode(stretch_column, QHeaderView::Stretch);
    }
    RecordListView::apply_theme(get_current_theme_mode());
}

void RecordListView::apply_theme(const QString& theme_mode) {
    apply_list_view_theme(*this, theme_mode);
}

int RecordListView::selected_row() const {
    // Returns -1 when there is no selection model or nothing is selected; with several rows
    // selected, the first listed is returned.
    if (!selectionModel()) return -1;
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void RecordListView::keyPressEvent(QKeyEvent* event) {
    // Enter with nothing selected falls through to the arrow helper and then to the default table
    // handling.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && selected_row() >= 0) {
        emit row_entered(selected_row());
        event->accept();
        return;
    }
    if (select_row_on_first_arrow(*this, *event, selected_row() >= 0)) {
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

}  // namespace talvor::ui
