/*
 * Builds the labels and record tables that the stock page and its count panel share, and sets
 * fixed widths on a table's leading columns so that only the last column stretches.
 */
#include "ui/pages/inventory/inventory_parts.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <initializer_list>

namespace talvor::ui::inventory {

QLabel* plain_label(const QString& text, QWidget* parent, const QString& name) {
    auto* label = new QLabel(text, parent);
    // Plain text makes any markup characters in product names show exactly as typed instead of
    // being rendered.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // The object name is set only when one is given, so an unnamed label keeps Qt's empty default.
    if (!name.isEmpty()) label->setObjectName(name);
    return label;
}

QTableView* record_table(QAbstractItemModel* model, QWidget* parent, const QString& name) {
    auto* table = new QTableView(parent);
    table->setObjectName(name);
    table->setModel(model);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    table->horizontalHeader()->setStretchLastSection(true);
    table->setAlternatingRowColors(true);
    // Tab leaves the table and Ctrl+Tab reaches the page's tabs: the page is worked from the keyboard.
    table->setTabKeyNavigation(false);
    return table;
}

// Widths are applied from column 0 in order. For example, {200, 90, 80, 70} sets columns 0–3, and
// a fifth column is left to the stretch that record_table turns on.
void set_column_widths(QTableView* table, std::initializer_list<int> widths) {
    int column = 0;
    for (const int width : widths)
        table->setColumnWidth(column++, width);
}

}  // namespace talvor::ui::inventory
