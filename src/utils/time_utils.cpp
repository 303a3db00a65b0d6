/*
 * Converts between the stored timestamp text (UTC, "yyyy-MM-dd HH:mm:ss"), loosely typed database
 * values and display text in the shop's fixed UTC+7 zone. Reading goes through parse_db_datetime,
 * which accepts QDateTime, QDate or ISO 8601 text in extended or basic form and normalises it to
 * UTC. to_local then shifts the result by kLocalOffsetSeconds, and the format functions build the
 * day-month-year text with date_text. Writing goes through to_db_string, which treats a value
 * without a zone as UTC, the same rule used on reading. No step consults the computer's own zone.
 */
#include "utils/time_utils.h"

#include "utils/clock.h"
#include "utils/errors.h"

#include <QRegularExpression>
#include <array>

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

// Indexed by month minus one in date_text.
constexpr std::array<QStringView, 12> kMonthAbbreviations{u"Jan", u"Feb", u"Mar", u"Apr", u"Mei", u"Jun",
                                                          u"Jul", u"Agu", u"Sep", u"Okt", u"Nov", u"Des"};

// The format is fixed-width with the largest unit first, so stored strings compare and sort in
// time order.
const QString kStoredFormat = u"yyyy-MM-dd HH:mm:ss"_s;

// A Qt::LocalTime value carries no zone of its own; reading it as UTC keeps the computer's zone out.
QDateTime as_utc(const QDateTime& value) {
    if (value.timeSpec() == Qt::LocalTime) return QDateTime(value.date(), value.time(), Qt::UTC);
    return value.toUTC();
}

QDateTime in_local_zone(const QDateTime& utc) {
    // Uses a fixed offset rather than a named zone, so the result never picks up daylight saving
    // or the computer's setting.
    return utc.toOffsetFromUtc(kLocalOffsetSeconds);
}

// Extended form (which includes the stored form) and basic form of ISO 8601. Captures: year, month,
// day, hour, minute, second, fraction, zone.
const QRegularExpression& extended_pattern() {
    // A time needs at least the hour, and a zone is only accepted after a time. So
    // "2025-05-05T14:30+07:00", "2025-05-05 14:30:00" and "2025-05-05" all match, but
    // "2025-05-05+07" does not.
    static const QRegularExpression pattern(
        uR"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2})(?::(\d{2})(?::(\d{2})(?:[.,](\d{1,9}))?)?)?)"
        uR"((Z|[+-]\d{2}(?::?\d{2})?)?)?$)"_s);
    return pattern;
}

const QRegularExpression& basic_pattern() {
    // Has the same captures without separators, and the time must follow "T", as in
    // "20250505T143000Z".
    static const QRegularExpression pattern(
        uR"(^(\d{4})(\d{2})(\d{2})(?:T(\d{2})(?:(\d{2})(?:(\d{2})(?:[.,](\d{1,9}))?)?)?)"
        uR"((Z|[+-]\d{2}(?:\d{2})?)?)?$)"_s);
    return pattern;
}

// Seconds east of UTC of "Z", "+07", "+0700" or "+07:00"; nullopt when out of range.
std::optional<int> zone_offset_seconds(const QString& zone) {
    if (zone.isEmpty() || zone == u"Z"_s) return 0;
    // The sign is dropped and colons are removed. So "+05:30" and "+0530" both give 5 hours and 30
    // minutes, which is 19800 seconds, and "-07" gives -25200.
    const QString digits = zone.mid(1).remove(u':');
    const int hours = digits.left(2).toInt();
    const int minutes = digits.size() > 2 ? digits.mid(2, 2).toInt() : 0;
    if (hours > 23 || minutes > 59) return std::nullopt;
    const int offset = hours * 3600 + minutes * 60;
    return zone.startsWith(u'-') ? -offset : offset;
}

std::optional<QDateTime> parse_text(const QString& raw) {
    const QString text = raw.trimmed();
    if (text.isEmpty()) return std::nullopt;
    QRegularExpressionMatch match = extended_pattern().match(text);
    // The extended form is tried first; the basic form is only a fallback for text the first
    // pattern rejects.
    if (!match.hasMatch()) match = basic_pattern().match(text);
    if (!match.hasMatch()) return std::nullopt;

    // Missing time parts capture as empty text, which toInt reads as 0, so a date alone becomes
    // midnight.
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    // Anything finer than a millisecond is dropped rather than rounded into the next second.
    const int milliseconds = match.captured(7).leftJustified(3, u'0').left(3).toInt();
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt(),
                     milliseconds);
    const auto offset = zone_offset_seconds(match.captured(8));
    // QDate and QTime check their ranges, so month 13 or hour 24 is rejected here rather than
    // rolled over.
    if (!date.isValid() || !time.isValid() || !offset) return std::nullopt;
    // The value is built at the parsed offset and then converted, so "14:30+07:00" yields 07:30
    // UTC.
    return QDateTime(date, time, Qt::OffsetFromUTC, *offset).toUTC();
}

QString two_digits(int value) {
    // Pads to two digits, so 5 becomes "05".
    return u"%1"_s.arg(value, 2, 10, QChar(u'0'));
}

QString date_text(const QDate& date) {
    // The year is padded to four digits; 5 May 2025 gives "05 Mei 2025".
    return u"%1 %2 %3"_s.arg(two_digits(date.day()), kMonthAbbreviations.at(date.month() - 1))
        .arg(date.year(), 4, 10, QChar(u'0'));
}

}  // namespace

QDateTime utc_now() {
    return Clock::utc_now().toUTC();
}

QDateTime now_local() {
    return in_local_zone(utc_now());
}

QString utc_now_string() {
    return to_db_string(utc_now());
}

std::optional<QDateTime> parse_db_datetime(const QVariant& value) {
    // Each supported variant type has its own branch; any other type, including a null QVariant,
    // gives nullopt.
    switch (value.typeId()) {
        case QMetaType::QDateTime: {
            const QDateTime instant = value.toDateTime();
            if (!instant.isValid()) return std::nullopt;
            return as_utc(instant);
        }
        case QMetaType::QDate: {
            const QDate date = value.toDate();
            if (!date.isValid()) return std::nullopt;
            // A bare date is read as midnight UTC, which the shop's zone shows as 07:00 on the
            // same day.
            return QDateTime(date, QTime(0, 0), Qt::UTC);
        }
        case QMetaType::QString:
            return parse_text(value.toString());
        case QMetaType::QByteArray:
            return parse_text(QString::fromUtf8(value.toByteArray()));
        default:
            return std::nullopt;
    }
}

std::optional<QDateTime> to_local(const QVariant& value) {
    const auto parsed = parse_db_datetime(value);
    if (!parsed) return std::nullopt;
    return in_local_zone(*parsed);
}

QString format_local_datetime(const QVariant& value) {
    const auto local = to_local(value);
    if (!local) return u"-"_s;
    // A stored "2025-05-05 07:30:00" becomes 14:30 locally and prints as "05 Mei 2025 14:30 WIB".
    return u"%1 %2:%3 %4"_s.arg(date_text(local->date()), two_digits(local->time().hour()),
                                two_digits(local->time().minute()), QStringView(kLocalZoneName));
}

QString format_local_date(const QVariant& value) {
    // Calendar dates are formatted as they stand, without being turned into an instant and shifted
    // by the zone.
    if (value.typeId() == QMetaType::QDate) {
        const QDate date = value.toDate();
        return date.isValid() ? date_text(date) : u"-"_s;
    }
    if (value.typeId() == QMetaType::QString) {
        static const QRegularExpression plain_date(uR"(^\d{4}-\d{2}-\d{2}$)"_s);
        const QString text = value.toString().trimmed();
        if (plain_date.match(text).hasMatch()) {
            const QDate date = QDate::fromString(text, u"yyyy-MM-dd"_s);
            return date.isValid() ? date_text(date) : u"-"_s;
        }
    }
    const auto local = to_local(value);
    return local ? date_text(local->date()) : u"-"_s;
}

QString indonesia_date(const QVariant& value) {
    return format_local_date(value);
}

QString indonesia_datetime(const QVariant& value) {
    const auto local = to_local(value);
    if (!local) return u"-"_s;
    return u"%1, %2.%3"_s.arg(date_text(local->date()), two_digits(local->time().hour()),
                              two_digits(local->time().minute()));
}

std::pair<QString, QString> local_day_utc_range(std::optional<QDate> local_date) {
    // Without an argument, the day is today's date in the shop's zone, not the UTC date.
    const QDate day = local_date.value_or(local_date_of(utc_now()));
    // For 5 May 2025, the local midnights at +7 become the stored bounds "2025-05-04 17:00:00" and
    // "2025-05-05 17:00:00".
    const QDateTime start(day, QTime(0, 0), Qt::OffsetFromUTC, kLocalOffsetSeconds);
    const QDateTime end(day.addDays(1), QTime(0, 0), Qt::OffsetFromUTC, kLocalOffsetSeconds);
    return {to_db_string(start), to_db_string(end)};
}

QString to_db_string(const QDateTime& instant) {
    // Throws here so that an invalid value never reaches the database as text.
    if (!instant.isValid()) throw RuntimeError(u"invalid date-time cannot be stored"_s);
    return as_utc(instant).toString(kStoredFormat);
}

QDate local_date_of(const QDateTime& instant) {
    // An instant of 2025-05-04 18:00 UTC falls on 5 May locally, so local_date_key gives
    // "20250505".
    return in_local_zone(as_utc(instant)).date();
}

QString local_date_key(const QDateTime& instant) {
    return local_date_of(instant).toString(u"yyyyMMdd"_s);
}

}  // namespace talvor
