#pragma once

#include <QString>
#include <QVariant>
#include <concepts>
#include <cstdint>
#include <optional>
#include <variant>

namespace talvor {

// Whole rupiah; there is no minor unit.
using Rupiah = std::int64_t;

// Largest amount any price, cost or ledger value may hold; a double still holds every whole rupiah below it.
inline constexpr Rupiah kMaxRupiahAmount = 999'999'999'999'999;

// Refuse instead of wrapping: ValueError("Nominal melebihi batas yang didukung.").
[[noreturn]] void refuse_amount_overflow();
Rupiah checked_add(Rupiah a, Rupiah b);
Rupiah checked_sub(Rupiah a, Rupiah b);
Rupiah checked_mul(Rupiah a, Rupiah b);

// A loosely typed value read as a number. Integer kinds (and integer text) stay exact; floating kinds
// and other numeric text become double. Absent, bool, non-numeric text and other kinds give nullopt.
using Numeric = std::variant<std::int64_t, double>;
std::optional<Numeric> read_numeric(const QVariant& value);

// Integer used for display: half to even; absent, unreadable, infinite, NaN and anything beyond the
// 64-bit range give 0, because a formatter must never fail in the middle of a table.
std::int64_t to_display_integer(const QVariant& value);

// "Rp1.606.000", "-Rp1.500".
QString rupiah(Rupiah value);
QString rupiah(const QVariant& value);
// "1.606.000".
QString number(Rupiah value);
QString number(const QVariant& value);

// Other arithmetic kinds go through the display rules (a double must be rounded half to even, not
// truncated by an implicit conversion to Rupiah).
template <typename T>
requires(std::integral<T> || std::floating_point<T>) &&
    (!std::same_as<T, Rupiah>)&&(!std::same_as<T, bool>)QString rupiah(T value) {
    return rupiah(QVariant::fromValue(value));
}
template <typename T>
requires(std::integral<T> || std::floating_point<T>) &&
    (!std::same_as<T, Rupiah>)&&(!std::same_as<T, bool>)QString number(T value) {
    return number(QVariant::fromValue(value));
}
QString rupiah(bool) = delete;
QString number(bool) = delete;

// Whole values as number(); otherwise rounded to `decimals` places with "," as decimal mark and
// trailing zeros dropped ("1.234,5"). Unreadable values give "0".
QString decimal_number(const QVariant& value, int decimals = 2);

// Money read back from a column that may be REAL, INTEGER or text: half to even, null or empty -> 0.
// Throws ValueError when out of range and DatabaseError when the stored value is not a number.
Rupiah money_from_db(const QVariant& value);

}  // namespace talvor
