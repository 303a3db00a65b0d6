#pragma once

#include <QString>
#include <initializer_list>

class QAbstractItemModel;
class QLabel;
class QTableView;
class QWidget;

// Small widgets the stock page and its count panel build alike.
namespace talvor::ui::inventory {

// A word-wrapped plain-text label, named when `name` is given.
QLabel* plain_label(const QString& text, QWidget* parent, const QString& name = {});
// A read-only table of whole rows, one selected at a time, its last column stretched.
QTableView* record_table(QAbstractItemModel* model, QWidget* parent, const QString& name);
// Widths of the first columns, in order; the last column stretches.
void set_column_widths(QTableView* table, std::initializer_list<int> widths);

}  // namespace talvor::ui::inventory
