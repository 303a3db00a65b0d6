/*
 * Turns loosely typed quantities into display text without depending on the process locale.
 * read_quantity reduces any value that read_numeric accepts to a finite double, and quantity_text
 * prints it with to_chars. format_stock splits a stock count into whole packs plus a rest in base
 * units, but only when a pack unit and a pack size above one are given.
 */
#include "utils/units.h"

#include "utils/money.h"

#include <charconv>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

// Finite value of a loosely typed quantity, or nullopt when unreadable.
std::optional<double> read_quantity(const QVariant& value) {
    const auto numeric = read_numeric(value);
    if (!numeric) return std::nullopt;
    // Integers are widened to double here; format_quantity prints them exactly instead.
    const double real = std::holds_alternative<std::int64_t>(*numeric)
                            ? static_cast<double>(std::get<std::int64_t>(*numeric))
                            : std::get<double>(*numeric);
    if (!std::isfinite(real)) return std::nullopt;
    return real;
}

QString quantity_text(double value) {
    // to_chars is locale-independent; printf-style formatting would follow the process locale.
    char buffer[400];
    // The 400-byte buffer holds the longest fixed rendering of a whole double, 309 digits plus a
    // sign. Whole values print without decimals and others with six significant digits, so 1.0/3
    // gives "0.333333".
    const bool whole = value == std::floor(value);
    const auto result =
        whole ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 0)
              : std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    if (result.ec != std::errc()) return u"0"_s;
    const QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    // A negative zero would otherwise print as "-0".
    return text == u"-0"_s ? u"0"_s : text;
}

}  // namespace

QString format_quantity(const QVariant& value) {
    if (const auto numeric = read_numeric(value)) {
        // Integers are printed directly, so values above 2^53 keep every digit.
        if (const auto* integer = std::get_if<std::int64_t>(&*numeric)) return QString::number(*integer);
    }
    return quantity_text(read_quantity(value).value_or(0.0));
}

QString format_stock(const QVariant& stock, const QString& base_unit, const QString& pack_unit,
                     const QVariant& pack_qty) {
    QString base = base_unit.trimmed();
    if (base.isEmpty()) base = u"pcs"_s;
    const QString pack = pack_unit.trimmed();
    const double quantity = read_quantity(stock).value_or(0.0);
    // An unreadable pack size counts as 1, which leads to the plain form below.
    const double pack_size = read_quantity(pack_qty).value_or(1.0);

    const QString plain = u"%1 %2"_s.arg(format_quantity(stock), base);
    if (pack.isEmpty() || pack_size <= 1.0) return plain;
    // Stock 25 with a pack of 12 gives 2 packs and a rest of 1, shown as "2 dus (24 pcs) + 1 pcs"
    // for the pack unit "dus".
    const double packs = std::floor(quantity / pack_size);
    // A shortage rounds down to negative packs with a positive rest, which reads as nonsense.
    if (packs <= 0) return plain;

    const double rest = quantity - packs * pack_size;
    QString text = u"%1 %2 (%3 %4)"_s.arg(quantity_text(packs), pack, quantity_text(packs * pack_size), base);
    if (rest > 0) text += u" + %1 %2"_s.arg(quantity_text(rest), base);
    return text;
}

}  // namespace talvor
