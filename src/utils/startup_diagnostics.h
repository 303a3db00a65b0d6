#pragma once

#include <QString>
#include <chrono>
#include <exception>
#include <map>

namespace talvor {

class Logger;

// Extra key=value fields of a marker; the map keeps them sorted by key as the line requires.
using StartupFields = std::map<QString, QString>;

// Writes one "startup_marker ..." line per stage of the start, so that a slow or failing start can
// be read from "startup.log" afterwards. Only stage names, timings, thread identity and opaque
// error identifiers go into a marker; never user data.
class StartupDiagnostics {
  public:
    using Clock = std::chrono::steady_clock;
    using Instant = Clock::time_point;

    // The elapsed time of every marker counts from this construction.
    explicit StartupDiagnostics(Logger& logger);

    // Marks the beginning of a bounded stage and returns its start for completed()/failed().
    Instant started(const QString& stage, const StartupFields& fields = {});
    // Marks the end of a bounded stage with its duration since `start`.
    void completed(const QString& stage, Instant start, bool success = true, const QString& error_id = {},
                   const StartupFields& fields = {});
    // A point-in-time marker (duration 0).
    void mark(const QString& stage, bool success = true, const QString& error_id = {},
              const StartupFields& fields = {});
    // Logs "error_id=.. context=.. error_type=.." at ERROR on "talvor.crash" with the error attached,
    // completes the stage as failed with that identifier and returns it.
    QString failed(const QString& stage, Instant start, const QString& context, const std::exception& error,
                   const StartupFields& fields = {});
    QString failed(const QString& stage, Instant start, const QString& context,
                   const std::exception_ptr& error, const StartupFields& fields = {});

    // The marker text, without writing it. Durations below zero are written as 0; blanks inside a
    // field value become "_" so that every field stays one token.
    static QString format_marker(const QString& stage, const QString& thread_id, double elapsed_ms,
                                 double duration_ms, bool success, const QString& error_id,
                                 const StartupFields& fields);
    // Identifier of the calling thread as written in the markers.
    static QString current_thread_id();

  private:
    void write(const QString& stage, double duration_ms, bool success, const QString& error_id,
               const StartupFields& fields);

    Logger& logger_;
    const Instant origin_;
};

}  // namespace talvor
