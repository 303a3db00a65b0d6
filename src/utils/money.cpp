/*
 * Turns loosely typed values (QVariant, typed text, doubles) into whole rupiah held in 64-bit
 * integers, and formats numbers with "." grouping and "," as the decimal mark. read_numeric is the
 * common entry: it sorts a value into an exact int64 or a double, and the display formatters and
 * money_from_db all branch on that result. Integers pass through unchanged, doubles are rounded by
 * round_real, and exact fractions are rounded by round_rupiah in 128-bit arithmetic. Display paths
 * fall back to 0 or "0", while checked arithmetic and stored-money reading under Refuse throw.
 * Typed input is parsed into a Decimal, and parse_rupiah_amount accepts it only when its fraction
 * is zero.
 */
#include "utils/money.h"

#include "utils/errors.h"

#include <QByteArray>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

// A double can be cast to int64 only when it lies in [-2^63, 2^63), so callers compare against
// this bound before casting.
constexpr double kInt64Bound = 9223372036854775808.0;  // 2^63, exactly representable

double round_half_even(double value) {
    const double floor_value = std::floor(value);
    const double fraction = value - floor_value;
    if (fraction < 0.5) return floor_value;
    if (fraction > 0.5) return floor_value + 1.0;
    return std::fmod(floor_value, 2.0) == 0.0 ? floor_value : floor_value + 1.0;
}

// Wide enough for any quotient of two 64-bit values and for twice any 64-bit remainder.
__extension__ using Wide = __int128;

// 10^18 still fits in int64 but 10^19 does not; power_of_ten does no overflow check, so exponents
// must stay at most this.
constexpr int kMaxDecimals = 18;

std::int64_t power_of_ten(int exponent) {
    std::int64_t result = 1;
    for (int i = 0; i < exponent; ++i)
        result *= 10;
    return result;
}

// The integer parse is tried first so that "123" stays exact; text that is not an integer is tried
// as a double.
std::optional<Numeric> read_numeric_text(const QString& raw) {
    const QString text = raw.trimmed();
    if (text.isEmpty()) return std::nullopt;
    bool ok = false;
    const qlonglong integer = text.toLongLong(&ok);
    if (ok) return Numeric{static_cast<std::int64_t>(integer)};
    const double real = text.toDouble(&ok);
    if (ok) return Numeric{real};
    return std::nullopt;
}

// "1234567" -> "1.234.567"; works on text because a double's whole part can exceed 64 bits.
QString group_digit_text(const QString& digits) {
    QString grouped;
    grouped.reserve(digits.size() + digits.size() / 3);
    // With lead = size % 3, a dot goes before each index i > 0 where (i - lead) is a multiple of
    // 3. For "1234567", lead is 1, so dots go before indexes 1 and 4, giving "1.234.567".
    const qsizetype lead = digits.size() % 3;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (i - lead) % 3 == 0) grouped += u'.';
        grouped += digits.at(i);
    }
    return grouped;
}

QString group_digits(std::int64_t value) {
    // The magnitude is taken as unsigned so the most negative value does not overflow.
    const std::uint64_t magnitude =
        value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    return group_digit_text(QString::number(magnitude));
}

// Digits of a finite double rounded to `decimals` places, locale-independent ("1234.50").
QString fixed_text(double value, int decimals) {
    // The fixed form of the largest double needs about 309 integer digits plus the sign and
    // decimals. When to_chars reports the buffer too small, the result is "0".
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc()) return u"0"_s;
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

}  // namespace

void refuse_amount_overflow() {
    throw ValueError(u"Nominal melebihi batas yang didukung."_s);
}

// Each builtin stores the wrapped result and returns true on overflow; the overflow throws before
// that value can be returned.
Rupiah checked_add(Rupiah a, Rupiah b) {
    Rupiah result = 0;
    if (__builtin_add_overflow(a, b, &result)) refuse_amount_overflow();
    return result;
}

Rupiah checked_sub(Rupiah a, Rupiah b) {
    Rupiah result = 0;
    if (__builtin_sub_overflow(a, b, &result)) refuse_amount_overflow();
    return result;
}

Rupiah checked_mul(Rupiah a, Rupiah b) {
    Rupiah result = 0;
    if (__builtin_mul_overflow(a, b, &result)) refuse_amount_overflow();
    return result;
}

// Unsigned 64-bit values above INT64_MAX become a double instead of wrapping negative. Bool and
// every other kind fall to the default case and give nullopt.
std::optional<Numeric> read_numeric(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return std::nullopt;
    switch (value.typeId()) {
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
            return Numeric{static_cast<std::int64_t>(value.toLongLong())};
        case QMetaType::ULong:
        case QMetaType::ULongLong: {
            const qulonglong unsigned_value = value.toULongLong();
            if (unsigned_value <= static_cast<qulonglong>(std::numeric_limits<std::int64_t>::max())) {
                return Numeric{static_cast<std::int64_t>(unsigned_value)};
            }
            return Numeric{static_cast<double>(unsigned_value)};
        }
        case QMetaType::Float:
        case QMetaType::Double:
            return Numeric{value.toDouble()};
        case QMetaType::QString:
            return read_numeric_text(value.toString());
        case QMetaType::QByteArray:
            return read_numeric_text(QString::fromUtf8(value.toByteArray()));
        default:
            return std::nullopt;
    }
}

// round_real's nullopt, which covers infinity, NaN and values out of range, becomes 0 here.
std::int64_t to_display_integer(const QVariant& value) {
    const auto numeric = read_numeric(value);
    if (!numeric) return 0;
    if (const auto* integer = std::get_if<std::int64_t>(&*numeric)) return *integer;
    return round_real(std::get<double>(*numeric), RoundingMode::HalfEven).value_or(0);
}

QString number(Rupiah value) {
    const QString digits = group_digits(value);
    return value < 0 ? u'-' + digits : digits;
}

QString number(const QVariant& value) {
    return number(to_display_integer(value));
}

QString rupiah(Rupiah value) {
    const QString digits = group_digits(value);
    return value < 0 ? u"-Rp"_s + digits : u"Rp"_s + digits;
}

QString rupiah(const QVariant& value) {
    return rupiah(to_display_integer(value));
}

QString decimal_number(const QVariant& value, int decimals) {
    const auto numeric = read_numeric(value);
    if (!numeric) return u"0"_s;
    if (const auto* integer = std::get_if<std::int64_t>(&*numeric)) return number(*integer);
    const double real = std::get<double>(*numeric);
    if (!std::isfinite(real)) return u"0"_s;
    // A whole double inside the int64 range uses the integer path, so 1234.0 shows as "1.234".
    // Whole values beyond that range, such as 1e20, fall through and are grouped as text.
    if (real == std::floor(real) && real >= -kInt64Bound && real < kInt64Bound) {
        return number(static_cast<std::int64_t>(real));
    }

    // A negative `decimals` counts as 0. For example, 1234.5 at two places gives "1234.50": the
    // whole part groups to "1.234", and dropping trailing zeros leaves "5", so the result is
    // "1.234,5".
    QString text = fixed_text(real, std::max(decimals, 0));
    const bool negative = text.startsWith(u'-');
    if (negative) text.remove(0, 1);
    const qsizetype point = text.indexOf(u'.');
    const QString grouped = group_digit_text(point < 0 ? text : text.left(point));
    QString fraction = point < 0 ? QString() : text.mid(point + 1);
    while (fraction.endsWith(u'0'))
        fraction.chop(1);
    QString result = fraction.isEmpty() ? grouped : grouped + u',' + fraction;
    // Something like -0.001 at two places rounds to zero and must not keep its sign.
    if (negative && result != u"0"_s) result.prepend(u'-');
    return result;
}

// The sign moves onto the numerator so the denominator is positive; Wide lets negating INT64_MIN
// fit. Twice the remainder's magnitude against the denominator tells whether the fraction is
// below, at or above one half. For 7/2 under HalfEven, the quotient is 3 and twice the remainder
// is 2, which equals the denominator, an exact half; 3 is odd, so the result is 4. For -7/2 the
// result is -4. INT64_MIN / -1 gives 2^63 and is refused.
Rupiah round_rupiah(std::int64_t numerator, std::int64_t denominator, RoundingMode mode) {
    if (denominator == 0) refuse_amount_overflow();
    Wide num = numerator;
    Wide den = denominator;
    if (den < 0) {
        num = -num;
        den = -den;
    }
    Wide quotient = num / den;  // toward zero; the remainder keeps the numerator's sign
    const Wide remainder = num % den;
    if (remainder != 0 && mode != RoundingMode::DropFraction) {
        const Wide twice = 2 * (remainder < 0 ? -remainder : remainder);
        const bool away =
            twice > den || (twice == den && (mode == RoundingMode::HalfUp || quotient % 2 != 0));
        if (away) quotient += num < 0 ? -1 : 1;
    }
    if (quotient > std::numeric_limits<std::int64_t>::max() ||
        quotient < std::numeric_limits<std::int64_t>::min())
        refuse_amount_overflow();
    return static_cast<Rupiah>(quotient);
}

// std::round takes halves away from zero and std::trunc goes toward zero. The range is checked on
// the rounded value, so the cast that follows stays within int64.
std::optional<Rupiah> round_real(double value, RoundingMode mode) {
    if (!std::isfinite(value)) return std::nullopt;
    double rounded = 0;
    switch (mode) {
        case RoundingMode::HalfEven:
            rounded = round_half_even(value);
            break;
        case RoundingMode::HalfUp:
            rounded = std::round(value);
            break;
        case RoundingMode::DropFraction:
            rounded = std::trunc(value);
            break;
    }
    if (rounded < -kInt64Bound || rounded >= kInt64Bound) return std::nullopt;
    return static_cast<Rupiah>(rounded);
}

// For example, a pack price of 10000 with content 3 gives 3333.
Rupiah pack_unit_cost(Rupiah pack_price, std::int64_t pack_content) {
    if (pack_price <= 0) return 0;
    return round_rupiah(pack_price, std::max<std::int64_t>(pack_content, 1), RoundingMode::DropFraction);
}

// 850000 at scale 2 is whole because 850000 % 100 == 0.
bool Decimal::is_whole() const {
    return units % power_of_ten(scale) == 0;
}

Rupiah Decimal::rounded(RoundingMode mode) const {
    return round_rupiah(units, power_of_ten(scale), mode);
}

// Lowering the scale divides only when the dropped digits are zero: 850000 at scale 2 gives 8500
// at scale 0, but 850050 gives nullopt. Raising the scale multiplies with an overflow check. A
// zero value returns before the step limit, so zero fits at any target.
std::optional<std::int64_t> Decimal::at_scale(int target) const {
    if (target < 0) return std::nullopt;
    if (target < scale) {
        const std::int64_t divisor = power_of_ten(scale - target);
        if (units % divisor != 0) return std::nullopt;
        return units / divisor;
    }
    if (units == 0) return 0;
    if (target - scale > kMaxDecimals) return std::nullopt;
    std::int64_t result = 0;
    if (__builtin_mul_overflow(units, power_of_ten(target - scale), &result)) return std::nullopt;
    return result;
}

// Digits accumulate into units, and each digit after the mark raises scale: "12,5" gives 125 at
// scale 1, "7." gives 7 at scale 0 and ",5" gives 5 at scale 1. A lone mark has no digit and is
// refused.
std::optional<Decimal> parse_decimal(QStringView text, bool allow_negative) {
    QStringView rest = text.trimmed();
    const bool negative = rest.startsWith(u'-');
    if (negative) {
        if (!allow_negative) return std::nullopt;
        rest = rest.mid(1);
    }
    Decimal result;
    bool seen_mark = false;
    bool seen_digit = false;
    for (const QChar c : rest) {
        if (c == u'.' || c == u',') {
            if (seen_mark) return std::nullopt;
            seen_mark = true;
            continue;
        }
        if (c < u'0' || c > u'9') return std::nullopt;
        // The scale is raised before the digit is added, so a 19th decimal is refused before the
        // multiplication.
        if (seen_mark && ++result.scale > kMaxDecimals) return std::nullopt;
        if (__builtin_mul_overflow(result.units, 10, &result.units) ||
            __builtin_add_overflow(result.units, c.unicode() - u'0', &result.units)) {
            return std::nullopt;
        }
        seen_digit = true;
    }
    if (!seen_digit) return std::nullopt;
    if (negative) result.units = -result.units;
    return result;
}

// Blank text is handled first because parse_decimal refuses text without digits. The default
// allow_negative refuses a minus sign. "8500,00" parses as 850000 at scale 2, and at_scale(0)
// gives 8500.
std::optional<Rupiah> parse_rupiah_amount(QStringView text) {
    if (text.trimmed().isEmpty()) return Rupiah{0};
    const std::optional<Decimal> parsed = parse_decimal(text);
    if (!parsed) return std::nullopt;
    const std::optional<std::int64_t> whole = parsed->at_scale(0);
    if (!whole || *whole > kMaxRupiahAmount) return std::nullopt;
    return Rupiah{*whole};
}

// Blank text returns 0 before read_numeric, which would otherwise give nullopt and, under Refuse,
// a DatabaseError. The message quotes at most 40 characters of the value.
Rupiah money_from_db(const QVariant& value, StoredMoneyPolicy policy, RoundingMode mode) {
    if (!value.isValid() || value.isNull()) return 0;
    if ((value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray) &&
        value.toString().trimmed().isEmpty()) {
        return 0;
    }
    const auto numeric = read_numeric(value);
    if (!numeric) {
        if (policy == StoredMoneyPolicy::ZeroWhenUnreadable) return 0;
        throw DatabaseError(u"nilai uang tersimpan bukan angka: %1"_s.arg(value.toString().left(40)));
    }
    if (const auto* integer = std::get_if<std::int64_t>(&*numeric)) return *integer;
    return money_from_db(std::get<double>(*numeric), policy, mode);
}

// NaN is reported as "not a number" (DatabaseError). Infinity and out-of-range values get the
// overflow ValueError under Refuse. Under ZeroWhenUnreadable both read as 0.
Rupiah money_from_db(double value, StoredMoneyPolicy policy, RoundingMode mode) {
    const bool refuse = policy == StoredMoneyPolicy::Refuse;
    if (std::isnan(value)) {
        if (!refuse) return 0;
        throw DatabaseError(u"nilai uang tersimpan bukan angka: NaN"_s);
    }
    const auto rounded = round_real(value, mode);
    if (!rounded) {
        if (!refuse) return 0;
        refuse_amount_overflow();
    }
    return *rounded;
}

}  // namespace talvor
