#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <optional>
#include <utility>

namespace talvor {

// The shop's zone: a fixed UTC+7 without daylight saving, whatever the computer is set to.
inline constexpr int kLocalOffsetSeconds = 7 * 3600;
inline constexpr char16_t kLocalZoneName[] = u"WIB";

// All three read talvor::Clock::utc_now().
QDateTime utc_now();
QDateTime now_local();
// "yyyy-MM-dd HH:mm:ss" in UTC; every timestamp the program writes comes from here.
QString utc_now_string();

// Reads a stored or ISO 8601 date-time (text, QDateTime or QDate). Values without a zone are UTC.
// The result is in UTC; empty or unreadable values give nullopt.
std::optional<QDateTime> parse_db_datetime(const QVariant& value);
// parse_db_datetime, then shown in the shop's zone.
std::optional<QDateTime> to_local(const QVariant& value);

// "05 Mei 2025 14:30 WIB", or "-".
QString format_local_datetime(const QVariant& value);
// "05 Mei 2025", or "-". Text of the exact form yyyy-MM-dd and plain dates are taken as calendar dates.
QString format_local_date(const QVariant& value);
QString indonesia_date(const QVariant& value);
// "05 Mei 2025, 14.30", or "-".
QString indonesia_datetime(const QVariant& value);

// Stored-form UTC bounds [start, end) of a local calendar day (default: today in the shop's zone).
std::pair<QString, QString> local_day_utc_range(std::optional<QDate> local_date = {});

// Stored form of an instant. A QDateTime without a zone (Qt::LocalTime) is taken as UTC, as on reading,
// so the computer's zone never leaks in. Throws RuntimeError for an invalid value.
QString to_db_string(const QDateTime& instant);
// Calendar date of an instant in the shop's zone (same no-zone rule).
QDate local_date_of(const QDateTime& instant);
// "yyyyMMdd" of local_date_of, as used in document numbers.
QString local_date_key(const QDateTime& instant);

}  // namespace talvor
