/*
 * Reads a number as typed or pasted into an exact Decimal. read_written_number strips blanks, a
 * minus sign, an "Rp" prefix and a ",-" suffix, and decides which of "." and "," groups thousands.
 * It then rebuilds the digits as plain text and leaves the final parse to parse_decimal, and
 * to_double turns the result into a double.
 */
#include "utils/number_reader.h"

#include <QString>
#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

bool all_digits(QStringView text) {
    if (text.isEmpty()) return false;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9') return false;
    }
    return true;
}

// "12.500.000" split at `mark` into groups of thousands: the digits without the marks, or nullopt when
// any group is not a thousands group.
std::optional<QString> ungrouped(QStringView text, QChar mark) {
    // Traced: "12.500" split at '.' gives "12" and "500", so "12500"; "12.5" fails on the
    // one-digit group and "0.500" on the leading zero.
    const QList<QStringView> groups = text.split(mark);
    const QStringView first = groups.front();
    if (!all_digits(first) || first.size() > 3 || first.front() == u'0') return std::nullopt;
    QString digits = first.toString();
    for (qsizetype i = 1; i < groups.size(); ++i) {
        if (groups.at(i).size() != 3 || !all_digits(groups.at(i))) return std::nullopt;
        digits += groups.at(i);
    }
    return digits;
}

}  // namespace

std::optional<Decimal> read_written_number(QStringView text, bool allow_negative) {
    QStringView rest = text.trimmed();
    bool negative = false;
    // A minus is accepted before or after "Rp", so "-Rp 5" and "Rp -5" both read as negative.
    if (rest.startsWith(u'-')) {
        negative = true;
        rest = rest.mid(1).trimmed();
    }
    if (rest.startsWith(u"Rp"_s, Qt::CaseInsensitive)) rest = rest.mid(2).trimmed();
    if (!negative && rest.startsWith(u'-')) {
        negative = true;
        rest = rest.mid(1).trimmed();
    }
    if (negative && !allow_negative) return std::nullopt;
    // "Rp 12.500,-": the dash stands for no cents.
    if (rest.endsWith(u",-"_s)) rest.chop(2);
    if (rest.isEmpty()) return std::nullopt;

    const qsizetype dots = rest.count(u'.');
    const qsizetype commas = rest.count(u',');
    QString plain;
    if (dots > 0 && commas > 0) {
        // Both marks: the last one separates the decimals, the other groups thousands before it.
        const qsizetype last_dot = rest.lastIndexOf(u'.');
        const qsizetype last_comma = rest.lastIndexOf(u',');
        const QChar decimal_mark = last_dot > last_comma ? u'.' : u',';
        const QChar group_mark = decimal_mark == u'.' ? u',' : u'.';
        const qsizetype decimal_at = std::max(last_dot, last_comma);
        // Exactly one decimal mark is allowed: "1.234,5" gives whole "1234" and plain "1234.5",
        // while "1,2.3.4" has two dots and is refused.
        if (rest.count(decimal_mark) != 1) return std::nullopt;
        const std::optional<QString> whole = ungrouped(rest.left(decimal_at), group_mark);
        if (!whole) return std::nullopt;
        plain = *whole + u'.' + rest.mid(decimal_at + 1).toString();
    } else if (dots + commas > 0) {
        const QChar mark = dots > 0 ? u'.' : u',';
        // Grouping is tried first, so "1.500" is 1500, not 1.5. A lone mark that fails as grouping
        // goes to parse_decimal unchanged, and several failing marks such as "1.5.6" are refused.
        if (const std::optional<QString> whole = ungrouped(rest, mark)) {
            plain = *whole;
        } else if (dots + commas == 1) {
            plain = rest.toString();  // a decimal: "12.5", "12,5", "8500.50"
        } else {
            return std::nullopt;
        }
    } else {
        plain = rest.toString();
    }
    std::optional<Decimal> value = parse_decimal(plain);
    if (value && negative) value->units = -value->units;
    return value;
}

double to_double(const Decimal& value) {
    // One division of two exactly held values rounds once.
    double divisor = 1.0;
    // Units 12345 at scale 2 give 12345 / 100 = 123.45; a scale of 0 or less leaves the divisor at
    // 1.
    for (int i = 0; i < value.scale; ++i)
        divisor *= 10.0;
    return static_cast<double>(value.units) / divisor;
}

}  // namespace talvor
