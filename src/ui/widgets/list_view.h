#pragma once

#include <QString>

class QTableView;

namespace talvor::ui {

// The look every list table shares: hidden fixed-height rows, no grid, single whole-row selection, no
// editing, alternating colours, one elided line per cell.
//
// A list is a QTableView over a model that keeps the loaded records themselves and builds each cell's
// text when it is painted (ProductTable over ProductTableModel is the one to copy): loading, filtering
// and sorting 100,000 records then touch no strings and no item objects.
void configure_list_view(QTableView& view, int row_height);
void apply_list_view_theme(QTableView& view, const QString& theme_mode);

// -1, 0 or 1 as `a` sorts before, with or after `b`.
template <class T>
int three_way(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace talvor::ui
