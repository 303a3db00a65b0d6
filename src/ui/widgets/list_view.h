#pragma once

#include <QString>
#include <algorithm>
#include <utility>
#include <vector>

class QKeyEvent;
class QTableView;

namespace talvor::ui {

// The look every list table shares: hidden fixed-height rows, no grid, single whole-row selection, no
// editing, alternating colours, one elided line per cell.
//
// A list is a QTableView over a model that keeps the loaded records themselves and builds each cell's
// text when it is painted (ProductTable over ProductTableModel is the one to copy): loading, filtering
// and sorting 100,000 records then touch no strings and no item objects.
// Rows are picked with the arrow keys; Tab leaves the list for the buttons around it.
void configure_list_view(QTableView& view, int row_height);
// The view puts its cursor on the first row when it takes the focus; without a selection the first arrow
// key would move past that row. Selects the cursor's row instead and returns true when it did.
bool select_row_on_first_arrow(QTableView& view, const QKeyEvent& event, bool has_selection);
void apply_list_view_theme(QTableView& view, const QString& theme_mode);

// -1, 0 or 1 as `a` sorts before, with or after `b`.
template <class T>
int three_way(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Sorts the indexes of the listed records by a text column. Folding each text once is far cheaper than a
// case-insensitive compare per comparison. `text_of(index)` gives the text of the record at `index`.
template <class TextOf>
void sort_by_text(std::vector<int>& visible, bool ascending, TextOf&& text_of) {
    std::vector<std::pair<QString, int>> keyed;
    keyed.reserve(visible.size());
    for (const int index : visible)
        keyed.emplace_back(text_of(index).toCaseFolded(), index);
    std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
        return ascending ? a.first < b.first : b.first < a.first;
    });
    for (std::size_t i = 0; i < keyed.size(); ++i)
        visible[i] = keyed[i].second;
}

// Sorts the indexes by a three-way comparison of the records at two indexes.
template <class Compare>
void sort_by_comparison(std::vector<int>& visible, bool ascending, Compare&& compare) {
    std::stable_sort(visible.begin(), visible.end(), [&](int a, int b) {
        const int c = compare(a, b);
        return ascending ? c < 0 : c > 0;
    });
}

}  // namespace talvor::ui
