/*
 * Reads typed pricing values as exact integers: whole rupiah from plain digits, and percentages as
 * hundredths of a percent. Bad input throws ValueError carrying the form's sentence.
 * parse_promotion_value chooses between the two by mode, and format_percent turns hundredths back
 * into comma text.
 */
#include "ui/utils/pricing_entry.h"

#include <algorithm>

#include "utils/errors.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui::pricing_entry {
namespace {

// Only ASCII 0-9 count, and an empty view passes, so callers check emptiness themselves; e.g.
// "12," passes with empty decimals.
bool all_digits(QStringView text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

}  // namespace

std::optional<Rupiah> digits_amount(QStringView text) {
    const QStringView trimmed = text.trimmed();
    if (trimmed.isEmpty() || !all_digits(trimmed)) return std::nullopt;
    return parse_rupiah_amount(trimmed);
}

std::int64_t parse_percent(const QString& text) {
    const QString trimmed = text.trimmed();
    const qsizetype separators = trimmed.count(u'.') + trimmed.count(u',');
    // The later mark is the split point; text with both marks already has two separators and is
    // rejected.
    const qsizetype mark = std::max(trimmed.indexOf(u'.'), trimmed.indexOf(u','));
    const QStringView whole = mark < 0 ? QStringView(trimmed) : QStringView(trimmed).left(mark);
    const QStringView decimals = mark < 0 ? QStringView() : QStringView(trimmed).mid(mark + 1);
    if (separators > 1 || whole.isEmpty() || !all_digits(whole)) throw ValueError(kPercentFormatMessage);
    if (decimals.size() > 2 || !all_digits(decimals)) throw ValueError(kPercentDecimalsMessage);
    const std::optional<Decimal> value = parse_decimal(trimmed);
    const std::optional<std::int64_t> hundredths = value ? value->at_scale(2) : std::nullopt;
    if (!hundredths) throw ValueError(kPercentFormatMessage);
    // The range is 1..10000 hundredths, so "0,01" gives 1 and "100" gives 10000, while "0" and
    // "100,01" are rejected.
    if (*hundredths <= 0 || *hundredths > 10000) throw ValueError(kPercentRangeMessage);
    return *hundredths;
}

QString format_percent(std::int64_t hundredths) {
    const QString whole = QString::number(hundredths / 100);
    const std::int64_t rest = hundredths % 100;
    if (rest == 0) return whole;
    // For 1250, rest 50 becomes "50" and then "5", giving "12,5"; for 1205, "05" keeps its zero,
    // giving "12,05".
    QString decimals = QString::number(rest).rightJustified(2, u'0');
    while (decimals.endsWith(u'0'))
        decimals.chop(1);
    return whole + u',' + decimals;
}

std::int64_t parse_promotion_value(const QString& mode, const QString& text) {
    if (mode == u"PERCENT"_s) return parse_percent(text);
    const std::optional<Rupiah> amount = digits_amount(text);
    if (!amount || *amount <= 0) throw ValueError(kNominalMessage);
    return *amount;
}

}  // namespace talvor::ui::pricing_entry
