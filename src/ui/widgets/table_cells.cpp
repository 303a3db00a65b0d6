/*
 * Table cells carrying display text, an optional sort key and an alignment. Number, money and date
 * cells fill the key. compare_cells puts keyed cells before text-only ones, compares two integer
 * keys exactly and falls back to case-insensitive text otherwise.
 */
#include "ui/widgets/table_cells.h"

#include <limits>

#include "utils/time_utils.h"

namespace talvor::ui {
namespace {

constexpr Qt::Alignment kNumberAlignment = Qt::AlignRight | Qt::AlignVCenter;

// Two integer keys are compared exactly; if either key is a double, both are compared as doubles.
int compare_numbers(const SortKey& a, const SortKey& b) {
    if (std::holds_alternative<std::int64_t>(a) && std::holds_alternative<std::int64_t>(b))
        return three_way(std::get<std::int64_t>(a), std::get<std::int64_t>(b));
    const auto as_double = [](const SortKey& key) {
        return std::holds_alternative<double>(key) ? std::get<double>(key)
                                                   : static_cast<double>(std::get<std::int64_t>(key));
    };
    return three_way(as_double(a), as_double(b));
}

}  // namespace

NumberItem::NumberItem(std::int64_t value)
    : TableCell(QString::number(value), SortKey{value}, kNumberAlignment) {}

MoneyItem::MoneyItem(Rupiah value) : TableCell(rupiah(value), SortKey{value}, kNumberAlignment) {}

DateTimeItem::DateTimeItem(const QVariant& value) : TableCell(indonesia_datetime(value)) {
    const auto instant = parse_db_datetime(value);
    // A date that does not parse gets the smallest integer key, so it sorts before every real
    // instant in ascending order.
    sort_key =
        instant ? SortKey{instant->toMSecsSinceEpoch()} : SortKey{std::numeric_limits<std::int64_t>::min()};
}

int compare_cells(const TableCell& a, const TableCell& b) {
    const bool a_numeric = !std::holds_alternative<std::monostate>(a.sort_key);
    const bool b_numeric = !std::holds_alternative<std::monostate>(b.sort_key);
    if (a_numeric && b_numeric) return compare_numbers(a.sort_key, b.sort_key);
    // A cell with a key sorts before one without; two text-only cells compare case-insensitively,
    // with the result reduced to -1, 0 or 1.
    if (a_numeric != b_numeric) return a_numeric ? -1 : 1;
    const int by_text = a.text.compare(b.text, Qt::CaseInsensitive);
    return by_text < 0 ? -1 : (by_text > 0 ? 1 : 0);
}

}  // namespace talvor::ui
