#pragma once

#include <QDate>
#include <QString>
#include <optional>
#include <utility>

namespace talvor {

inline const QString kPeriodToday = QStringLiteral("today");
inline const QString kPeriod7Days = QStringLiteral("7_days");
inline const QString kPeriodMonth = QStringLiteral("month");
inline const QString kPeriodCustom = QStringLiteral("custom");

// The stored-form UTC bounds [start, end) of a period of the shop's local days: local midnight at the
// start of its first day to local midnight after its last. "today", "7_days" (today and the six days
// before), "month" (the 1st of this month to today) and "custom" (`from`, else today, to `to`, else
// `from`; a reversed pair is swapped); any other name is today.
std::pair<QString, QString> resolve_period(const QString& period, std::optional<QDate> from = std::nullopt,
                                           std::optional<QDate> to = std::nullopt);

}  // namespace talvor
