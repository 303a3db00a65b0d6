/*
 * Holds one process-wide optional pinned instant under a mutex. While it is set, utc_now returns
 * it and advance_ms moves it; unpin sends utc_now back to the system clock.
 */
#include "utils/clock.h"

#include <mutex>

namespace talvor {
namespace {
std::mutex g_clock_mutex;
std::optional<QDateTime> g_pinned;
}  // namespace

QDateTime Clock::utc_now() {
    std::lock_guard lock(g_clock_mutex);
    if (g_pinned) return *g_pinned;
    return QDateTime::currentDateTimeUtc();
}

void Clock::pin(const QDateTime& instant) {
    std::lock_guard lock(g_clock_mutex);
    g_pinned = instant.toUTC();
}

void Clock::advance_ms(qint64 ms) {
    std::lock_guard lock(g_clock_mutex);
    // A negative ms moves the pinned instant back.
    if (g_pinned) g_pinned = g_pinned->addMSecs(ms);
}

void Clock::unpin() {
    std::lock_guard lock(g_clock_mutex);
    g_pinned.reset();
}

bool Clock::pinned() {
    std::lock_guard lock(g_clock_mutex);
    return g_pinned.has_value();
}

}  // namespace talvor
