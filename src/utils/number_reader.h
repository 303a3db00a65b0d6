#pragma once

#include <QStringView>
#include <optional>

#include "utils/money.h"

namespace talvor {

// A number as people write it in a spreadsheet or paste it from one, Indonesian or plain: "12.500",
// "12.500.000", "1,250,000", "1.234,5", "12,5", "12.5", "8500.50", "Rp 8.500". A "." or "," groups
// thousands only where exactly three digits follow it in every group and the first group is one to
// three digits not starting with 0; where both marks appear, the last one is the decimal mark. So
// "1.500" is fifteen hundred, while "12.5", "8500.50" and "0.500" are decimals. "Rp" in front, ",-" behind
// and blanks around are ignored; a leading "-" is accepted only when `allow_negative`. Anything else is
// nullopt.
std::optional<Decimal> read_written_number(QStringView text, bool allow_negative = false);

// The nearest double of an exact decimal.
double to_double(const Decimal& value);

}  // namespace talvor
