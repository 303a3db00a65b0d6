/*
 * Maps a report period name to UTC bounds of local days, with today taken from the local date of
 * the current UTC time.
 */
#include "utils/periods.h"

#include "utils/time_utils.h"

namespace talvor {

std::pair<QString, QString> resolve_period(const QString& period, std::optional<QDate> from,
                                           std::optional<QDate> to) {
    const QDate today = local_date_of(utc_now());
    QDate first = today;
    QDate last = today;
    if (period == kPeriod7Days) {
        first = today.addDays(-6);
    } else if (period == kPeriodMonth) {
        first = QDate(today.year(), today.month(), 1);
    } else if (period == kPeriodCustom) {
        first = from && from->isValid() ? *from : today;
        last = to && to->isValid() ? *to : first;
        if (last < first) std::swap(first, last);
    }
    // On the 10th, "7_days" runs from local midnight of the 4th to local midnight after the 10th.
    return {local_day_utc_range(first).first, local_day_utc_range(last).second};
}

}  // namespace talvor
