#pragma once

#include <QString>
#include <QStringView>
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

// How a fraction of a rupiah becomes whole rupiah.
enum class RoundingMode {
    // To the nearest, a half to the even neighbour: REAL values read back as whole rupiah.
    HalfEven,
    // To the nearest, a half away from zero (2.5 -> 3, -2.5 -> -3): suggested prices.
    HalfUp,
    // The fraction dropped, toward zero: costs per unit and the sale's rules, such as percentages
    // applied rounding down.
    DropFraction,
};

// numerator / denominator in whole rupiah, computed exactly. A zero denominator, or a quotient that
// does not fit in 64 bits, is refused with the overflow ValueError.
Rupiah round_rupiah(std::int64_t numerator, std::int64_t denominator, RoundingMode mode);

// A REAL value in whole rupiah; nullopt when it is not finite or does not fit in 64 bits.
std::optional<Rupiah> round_real(double value, RoundingMode mode);

// What reading stored money does with a value that is no whole rupiah in range: text that is no number,
// NaN, infinity, or a REAL beyond 64 bits.
enum class StoredMoneyPolicy {
    // Refused: DatabaseError for what is not a number, the overflow ValueError for what does not fit.
    // For a figure the program adds up or acts on.
    Refuse,
    // Read as 0: for rows read in bulk, where one damaged cell must not hide the rest of the list.
    ZeroWhenUnreadable,
};

// The one reader of money stored in the database, whatever the column holds: INTEGER as it is, REAL (and
// numeric text) rounded by `mode`, NULL or empty text as 0; anything else by `policy`. Row::money and
// Statement::money read through it.
Rupiah money_from_db(const QVariant& value, StoredMoneyPolicy policy = StoredMoneyPolicy::Refuse,
                     RoundingMode mode = RoundingMode::HalfEven);
// The same for a REAL read straight from a statement.
Rupiah money_from_db(double value, StoredMoneyPolicy policy, RoundingMode mode = RoundingMode::HalfEven);

// The whole-rupiah cost of one base unit bought in a pack: pack price / content, fraction dropped.
// A pack price of 0 or less gives 0; a content below 1 counts as 1 (a pack holds at least itself).
Rupiah pack_unit_cost(Rupiah pack_price, std::int64_t pack_content);

// A decimal number as typed, held exactly: units / 10^scale ("8500.50" is 850050 at scale 2).
struct Decimal {
    std::int64_t units = 0;
    int scale = 0;

    bool is_whole() const;
    // The value in whole rupiah by `mode`.
    Rupiah rounded(RoundingMode mode) const;
    // units at `target` places, or nullopt when that would drop non-zero digits or overflow.
    std::optional<std::int64_t> at_scale(int target) const;
};

// Digits with at most one decimal mark, "." or "," ("8500.50", "12,5", ",5", "7."); blanks around
// the number are ignored and a leading "-" is accepted only when `allow_negative`. Grouping marks,
// exponents, signs elsewhere, more than 18 decimals and values beyond 64 bits give nullopt.
std::optional<Decimal> parse_decimal(QStringView text, bool allow_negative = false);

// A typed amount of whole rupiah: a decimal as above whose fraction is zero ("8500,00" is 8500),
// not negative and at most kMaxRupiahAmount; empty text is 0. Anything else gives nullopt.
std::optional<Rupiah> parse_rupiah_amount(QStringView text);

}  // namespace talvor
