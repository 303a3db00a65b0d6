#pragma once

#include <QDateTime>
#include <optional>

namespace talvor {

// The one source of "now" for every timestamp the program writes. Tests pin it.
class Clock {
  public:
    // Current instant in UTC (the pinned instant while pinned).
    static QDateTime utc_now();
    // Pins the clock to a fixed instant (converted to UTC). Subsequent calls return exactly it.
    static void pin(const QDateTime& instant);
    // Moves a pinned clock forward; no effect when not pinned.
    static void advance_ms(qint64 ms);
    // Returns to the system clock.
    static void unpin();
    static bool pinned();
};

// Pins the clock for the lifetime of the object (tests).
class PinnedClock {
  public:
    explicit PinnedClock(const QDateTime& instant) { Clock::pin(instant); }
    ~PinnedClock() { Clock::unpin(); }
    PinnedClock(const PinnedClock&) = delete;
    PinnedClock& operator=(const PinnedClock&) = delete;
};

}  // namespace talvor
