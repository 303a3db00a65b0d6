#include "ui/widgets/list_view.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QTableView>

#include "ui/styles/theme.h"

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
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setSelectionMode(QAbstractItemView::SingleSelection);
    view.setEditTriggers(QAbstractItemView::NoEditTriggers);
    view.setAlternatingRowColors(true);
    view.setWordWrap(false);
    view.setTextElideMode(Qt::ElideRight);
    view.setTabKeyNavigation(false);
}

bool select_row_on_first_arrow(QTableView& view, const QKeyEvent& event, bool has_selection) {
    if ((event.key() != Qt::Key_Down && event.key() != Qt::Key_Up) || has_selection || !view.model() ||
        view.model()->rowCount() == 0) {
        return false;
    }
    const QModelIndex current = view.currentIndex();
    view.selectRow(current.isValid() ? current.row() : 0);
    return true;
}

void apply_list_view_theme(QTableView& view, const QString& theme_mode) {
    view.setStyleSheet(build_table_style(get_theme(theme_mode)));
}

}  // namespace talvor::ui
