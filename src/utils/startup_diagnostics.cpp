/*
 * Writes one log line per startup stage through the injected Logger, with elapsed time counted on
 * a steady clock from construction. started() takes the instant and writes a zero-duration marker,
 * completed() writes a second marker with the span since that instant, and mark() writes a lone
 * point marker. All three go through write(), which adds the elapsed time and the calling thread
 * before format_marker() builds the text. failed() first logs the error under a fresh identifier
 * on the crash logger. It then completes the stage as unsuccessful with that identifier and
 * returns it.
 */
#include "utils/startup_diagnostics.h"

#include <QRegularExpression>
#include <QThread>

#include "utils/errors.h"
#include "utils/logging.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

// Converts a steady-clock span to fractional milliseconds, so a span of 1500 microseconds gives
// 1.5.
double milliseconds(StartupDiagnostics::Clock::duration span) {
    return std::chrono::duration<double, std::milli>(span).count();
}

QString three_decimals(double value) {
    // A negative span can only come from a caller mixing up instants; it is never a real duration.
    if (!(value > 0.0)) value = 0.0;
    return QString::number(value, 'f', 3);
}

}  // namespace

StartupDiagnostics::StartupDiagnostics(Logger& logger) : logger_(logger), origin_(Clock::now()) {}

QString StartupDiagnostics::current_thread_id() {
    // The native thread handle is printed as an unsigned integer, so markers written by the same
    // thread carry the same number.
    return QString::number(reinterpret_cast<quintptr>(QThread::currentThreadId()));
}

QString StartupDiagnostics::format_marker(const QString& stage, const QString& thread_id, double elapsed_ms,
                                          double duration_ms, bool success, const QString& error_id,
                                          const StartupFields& fields) {
    // The pattern is static so it is compiled once; only values are rewritten, and keys are
    // written as given.
    static const QRegularExpression blanks(u"\\s"_s);
    QString extra;
    for (const auto& [key, value] : fields) {
        QString token = value;
        extra += u' ' + key + u'=' + token.replace(blanks, u"_"_s);
    }
    // An empty error id is written as "-" so that field is never blank; the extra fields follow as
    // " key=value" pairs in the map's key order.
    return u"startup_marker stage=%1 thread_id=%2 elapsed_ms=%3 duration_ms=%4 success=%5 safe_error_id=%6%7"_s
        .arg(stage, thread_id, three_decimals(elapsed_ms), three_decimals(duration_ms),
             success ? u"true"_s : u"false"_s, error_id.isEmpty() ? u"-"_s : error_id, extra);
}

void StartupDiagnostics::write(const QString& stage, double duration_ms, bool success,
                               const QString& error_id, const StartupFields& fields) {
    // Elapsed time is measured when the line is written, not when the stage began.
    const double elapsed = milliseconds(Clock::now() - origin_);
    logger_.info(format_marker(stage, current_thread_id(), elapsed, duration_ms, success, error_id, fields));
}

StartupDiagnostics::Instant StartupDiagnostics::started(const QString& stage, const StartupFields& fields) {
    // The instant is taken before the begin marker is written, so the time spent logging counts
    // toward the stage's duration.
    const Instant start = Clock::now();
    write(stage, 0.0, true, {}, fields);
    return start;
}

void StartupDiagnostics::completed(const QString& stage, Instant start, bool success, const QString& error_id,
                                   const StartupFields& fields) {
    write(stage, milliseconds(Clock::now() - start), success, error_id, fields);
}

void StartupDiagnostics::mark(const QString& stage, bool success, const QString& error_id,
                              const StartupFields& fields) {
    write(stage, 0.0, success, error_id, fields);
}

QString StartupDiagnostics::failed(const QString& stage, Instant start, const QString& context,
                                   const std::exception& error, const StartupFields& fields) {
    // The crash line is written before the failed marker, and both carry the same identifier so
    // they can be matched in the log.
    const QString id = new_error_id();
    get_logger(u"talvor.crash"_s)
        .error(u"error_id=%1 context=%2 error_type=%3"_s.arg(id, context,
                                                             QString::fromLatin1(error_type_name(error))),
               error);
    completed(stage, start, false, id, fields);
    return id;
}

QString StartupDiagnostics::failed(const QString& stage, Instant start, const QString& context,
                                   const std::exception_ptr& error, const StartupFields& fields) {
    const QString id = new_error_id();
    get_logger(u"talvor.crash"_s)
        .log(LogLevel::Error,
             u"error_id=%1 context=%2 error_type=%3"_s.arg(id, context, error_type_name(error)),
             AttachedError::from(error));
    completed(stage, start, false, id, fields);
    return id;
}

}  // namespace talvor
