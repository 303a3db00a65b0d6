#pragma once

// Cells of BaseTable: a display text plus the key the column sorts by.

#include <QColor>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <variant>

#include "utils/money.h"

namespace talvor::ui {

// Absent key: the cell sorts by its text (case-insensitive). Numeric keys sort before text keys.
using SortKey = std::variant<std::monostate, std::int64_t, double>;

struct TableCell {
    TableCell() = default;
    TableCell(QString display_text) : text(std::move(display_text)) {}  // NOLINT: plain text cells
    TableCell(QString display_text, SortKey key, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
        : text(std::move(display_text)), sort_key(key), alignment(align) {}

    QString text;
    SortKey sort_key;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    QRgb foreground = 0;  // 0: the table's colour (or the status colour in status columns)
};

// Shows and sorts by the integer.
struct NumberItem : TableCell {
    explicit NumberItem(std::int64_t value);
};

// Shows rupiah(value) and sorts by the amount.
struct MoneyItem : TableCell {
    explicit MoneyItem(Rupiah value);
};

// Shows indonesia_datetime(value) and sorts by the instant; unreadable times sort first.
struct DateTimeItem : TableCell {
    explicit DateTimeItem(const QVariant& value);
};

// -1, 0, 1 ordering used by the table's sort.
int compare_cells(const TableCell& a, const TableCell& b);

// -1, 0 or 1 as `a` sorts before, with or after `b`.
template <class T>
int three_way(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace talvor::ui
