/*
 * Runs the full database check and the daily automatic backup on a thread of the object's own,
 * reporting stages to optional diagnostics. start() registers the object and launches run(). run()
 * tries the backup first, whose copy can stand in for the check, and checks the live file when no
 * copy was checked. Failures end up in the result rather than as exceptions, except cancellation,
 * which unwinds to run() and blanks the result. stop(), stop_all() and the destructor set the
 * shared cancel flag and join under the registry lock.
 */
#include "services/startup_verification.h"

#include <QDir>
#include <QFileInfo>
#include <mutex>
#include <set>

#include "database/connection.h"
#include "database/sqlite_copy.h"
#include "services/backup_service.h"
#include "utils/errors.h"
#include "utils/logging.h"
#include "utils/startup_diagnostics.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

// Every verification with a thread, so a restore can stop them before it swaps the file. Joins happen
// under this lock; the threads themselves never take it.
std::mutex& registry_mutex() {
    static std::mutex mutex;
    return mutex;
}

// Holds raw pointers; each entry is erased by its own destructor, under the lock, before the
// object goes away.
std::set<StartupVerification*>& registry() {
    static std::set<StartupVerification*> running;
    return running;
}

Logger& logger() {
    return get_logger(u"talvor.startup"_s);
}

// Both helpers tolerate a null diagnostics pointer. completed() also records nothing when no start
// was taken, as when the backup folder cannot be created before background_backup_started.
std::optional<StartupDiagnostics::Instant> started(StartupDiagnostics* diagnostics, const QString& stage,
                                                   const StartupFields& fields = {}) {
    if (!diagnostics) return std::nullopt;
    return diagnostics->started(stage, fields);
}

void completed(StartupDiagnostics* diagnostics, const QString& stage,
               const std::optional<StartupDiagnostics::Instant>& start, bool success,
               const StartupFields& fields = {}) {
    if (diagnostics && start) diagnostics->completed(stage, *start, success, {}, fields);
}

// Cancellation outranks a check error, and run() clears the result on cancel in any case.
QString outcome(const StartupVerificationResult& result) {
    if (result.cancelled) return u"cancelled"_s;
    return result.check_error ? u"failed"_s : u"sound"_s;
}

// An error outranks a path. A backup present but not made is one found from an earlier start
// today; no backup at all means it was off.
QString backup_outcome(const StartupVerificationResult& result) {
    if (result.backup_error) return u"failed"_s;
    if (result.backup_made) return u"made"_s;
    return result.backup ? u"found"_s : u"off"_s;
}

}  // namespace

std::shared_ptr<Connection> open_reading_connection(const QString& db_path) {
    OpenOptions options;
    options.read_only = true;
    options.apply_settings = false;
    return Connection::open(db_path, options);
}

StartupVerification::StartupVerification(QString db_path, AppPaths paths, bool daily_backup,
                                         StartupDiagnostics* diagnostics)
    : db_path_(std::move(db_path)),
      paths_(std::move(paths)),
      daily_backup_(daily_backup),
      diagnostics_(diagnostics) {}

// Unregisters first so stop_all cannot reach an object being destroyed, then cancels and waits.
// Holding the lock across the join cannot deadlock because the thread never takes it.
StartupVerification::~StartupVerification() {
    std::lock_guard lock(registry_mutex());
    registry().erase(this);
    cancel_ = true;
    if (thread_.joinable()) thread_.join();
}

void StartupVerification::start(Finished finished, Progress progress) {
    std::lock_guard lock(registry_mutex());
    // A finished thread stays joinable until it is joined, so a second start throws even after the
    // first run has ended.
    if (thread_.joinable()) throw std::logic_error("StartupVerification already started");
    registry().insert(this);
    thread_ = std::thread([this, finished = std::move(finished), progress = std::move(progress)] {
        StartupVerificationResult result;
        try {
            result = run(progress);
        } catch (...) {
            // run() reports its own failures in the result; anything left is a fault of the check itself.
            result.check_error = std::current_exception();
        }
        // Set before finished runs, so running() already reads false inside the callback.
        done_ = true;
        if (finished) finished(result);
    });
}

void StartupVerification::stop() {
    std::lock_guard lock(registry_mutex());
    cancel_ = true;
    // A stop from the verification's own thread, such as from the finished callback, only cancels,
    // because a thread joining itself throws.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

// Joins each thread in turn while holding the lock, so no verification can register or unregister
// until all have ended.
void StartupVerification::stop_all() {
    std::lock_guard lock(registry_mutex());
    for (StartupVerification* verification : registry()) {
        verification->cancel_ = true;
        if (verification->thread_.joinable()) verification->thread_.join();
    }
}

StartupVerificationResult StartupVerification::run(const Progress& progress) {
    StartupVerificationResult result;
    const auto start = started(diagnostics_, u"background_verification_started"_s,
                               {{u"backup"_s, daily_backup_ ? u"due"_s : u"off"_s}});
    // Stays false unless the backup copy passed its check. A found backup, a failed backup or no
    // backup all lead to the live check.
    bool checked = false;
    try {
        if (daily_backup_) take_backup(result, checked, progress);
        if (!checked) check_live(result);
    } catch (const OperationCancelled&) {
        // Any partial backup path or check error is dropped, so a cancelled run reports only that
        // it was cancelled.
        result = StartupVerificationResult{};
        result.cancelled = true;
    }
    completed(diagnostics_, u"background_verification_completed"_s, start, result.sound(),
              {{u"backup"_s, backup_outcome(result)}, {u"result"_s, outcome(result)}});
    return result;
}

void StartupVerification::take_backup(StartupVerificationResult& result, bool& checked,
                                      const Progress& progress) {
    std::optional<StartupDiagnostics::Instant> start;
    std::int64_t foreign_key_errors = 0;
    try {
        BackupService service(db_path_, nullptr, true, paths_);
        const QString folder = service.auto_backup_dir();
        if (!QDir().mkpath(folder)) {
            throw OSError(u"Folder backup tidak dapat dibuat: %1"_s.arg(folder));
        }
        // A backup already made today ends the work here with checked still false, so run() goes
        // on to check the live file.
        if (const std::optional<QString> existing = service.todays_auto_backup(folder)) {
            result.backup = existing;
            return;
        }
        start = started(diagnostics_, u"background_backup_started"_s);
        CopyControl control;
        control.cancel = &cancel_;
        control.progress = [&](std::int64_t done, std::int64_t total) {
            if (done == total) completed(diagnostics_, u"background_copy_completed"_s, start, true);
            if (progress) progress(done, total);
        };
        // The copy passed the backup's verdict, so the database did too; its foreign keys finish the check.
        control.verified = [&](Cursor& copy) {
            foreign_key_errors = foreign_key_error_count(copy, &cancel_);
            checked = true;
        };
        result.backup = service.backup_to(service.auto_backup_path(folder), control);
        result.backup_made = true;
        service.expire_auto_backups(folder);
        completed(diagnostics_, u"background_backup_completed"_s, start, true, {{u"checked"_s, u"copy"_s}});
    } catch (const OperationCancelled&) {
        throw;
    } catch (...) {
        // Forgets everything the backup set, including a checked flag from a copy that was
        // verified before a later step such as expiry threw, so run() falls back to the live
        // check.
        result.backup.reset();
        result.backup_made = false;
        result.backup_error = std::current_exception();
        checked = false;
        completed(diagnostics_, u"background_backup_completed"_s, start, false);
        return;
    }
    // A successful backup's copy decides the foreign keys; errors found there fail the check
    // without a second scan of the live file.
    if (foreign_key_errors > 0) {
        check_failed(result, u"foreign_key_errors=%1"_s.arg(foreign_key_errors));
    }
}

void StartupVerification::check_live(StartupVerificationResult& result) {
    const auto start = started(diagnostics_, u"background_check_started"_s);
    try {
        auto connection = open_reading_connection(db_path_);
        Cursor cursor(connection);
        // The verdict a backup or a restore of this file would reach, then its foreign keys.
        const DatabaseVerdict verdict = judge_database(cursor, &cancel_);
        // Foreign keys are counted only on a sound file; a failing verdict already decides the
        // result.
        const std::int64_t foreign_key_errors = verdict.sound() ? foreign_key_error_count(cursor, &cancel_) : 0;
        cursor.close();
        connection->close();
        if (!verdict.sound()) {
            check_failed(result, verdict.message());
        } else if (foreign_key_errors > 0) {
            check_failed(result, u"foreign_key_errors=%1"_s.arg(foreign_key_errors));
        }
    } catch (const OperationCancelled&) {
        throw;
    } catch (const DatabaseError& error) {
        // A file SQLite cannot even read through is as unusable as one that fails the check.
        logger().warning(
            u"database check could not run error_type=%1"_s.arg(QString::fromLatin1(error.type_name())),
            error);
        // Other exceptions pass through to start()'s catch-all, which stores them as check_error
        // without completing this diagnostics stage.
        check_failed(result, u"unreadable"_s);
    }
    completed(diagnostics_, u"background_check_completed"_s, start, !result.check_error,
              {{u"checked"_s, u"database"_s}});
}

void StartupVerification::check_failed(StartupVerificationResult& result, const QString& details) {
    logger().error(u"database check failed %1"_s.arg(details));
    // The details go only to the log; every failure carries the same generic StartupError message.
    result.check_error = std::make_exception_ptr(StartupError(kFailedMessage));
}

}  // namespace talvor
