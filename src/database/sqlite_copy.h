#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>

#include "database/connection.h"
#include "utils/errors.h"

namespace talvor {

// Background work stopped on request (shutdown, restore); not a failure of the work itself.
TALVOR_DECLARE_ERROR(OperationCancelled, DatabaseError);

// Copies every page of `source` into `target` in one step of SQLite's online backup.
void copy_database(Connection& source, Connection& target);

// Copies `source` into a new file at `target` with SQLite's online backup and checks the copy's
// integrity. The copy is written under a temporary name beside the target, flushed to disk and
// renamed into place only once verified, so a crash never leaves an unverified file under the
// final name. On any failure nothing remains at either name. `invalid_message` is the text of the
// error raised when the copy fails its integrity check.
void verified_sqlite_copy(Connection& source, const QString& target, const QString& invalid_message);

// For a copy taken beside the running program from a connection of its own. The copy is made in
// steps so it can be stopped and can report progress; the source connection holds one read
// transaction across all steps, so the copy is one snapshot and writers on other connections
// (WAL) go on meanwhile.
struct CopyControl {
    // Set from another thread to stop the copy or its check; they then raise OperationCancelled.
    const std::atomic<bool>* cancel = nullptr;
    // Called after each step with the pages copied so far and the total.
    std::function<void(std::int64_t done, std::int64_t total)> progress;
    // Runs on the copy once its integrity check passed, before it is renamed into place.
    std::function<void(Cursor& copy)> verified;
};
void verified_sqlite_copy(Connection& source, const QString& target, const QString& invalid_message,
                          const CopyControl& control);

// PRAGMA integrity_check and the number of PRAGMA foreign_key_check rows; the first row of the
// integrity check is "ok" for a sound file.
struct DatabaseCheck {
    QString integrity;
    std::int64_t foreign_key_errors = 0;
    bool sound() const { return integrity == QStringLiteral("ok") && foreign_key_errors == 0; }
};
// Runs both full checks on `cursor`'s connection; `cancel`, when set from another thread, stops them
// with OperationCancelled.
DatabaseCheck check_database(Cursor& cursor, const std::atomic<bool>* cancel = nullptr);
// The two halves of check_database, for a caller that needs only one of them.
QString integrity_verdict(Cursor& cursor, const std::atomic<bool>* cancel = nullptr);
std::int64_t foreign_key_error_count(Cursor& cursor, const std::atomic<bool>* cancel = nullptr);

// The one judgement of a shop database file: the start-up check, restore validation, backup
// verification and "Periksa Data" all reach their answer through it, so one file gets one answer.
struct DatabaseVerdict {
    enum class Check { None, Integrity, CheckConstraints, Schema };
    Check failed = Check::None;
    QString detail;
    bool sound() const { return failed == Check::None; }
    // The sentence naming the check that failed; empty for a sound file.
    QString message() const;
};
// SQLite's integrity check and every CHECK constraint. SQLite skips CHECK constraints in its
// integrity check on a read-only connection, so there they are evaluated row by row here.
DatabaseVerdict judge_integrity(Cursor& cursor, const std::atomic<bool>* cancel = nullptr);
// The schema objects: exactly the program's own (schema_audit::schema_difference).
DatabaseVerdict judge_schema(Cursor& cursor);
// Both, integrity first.
DatabaseVerdict judge_database(Cursor& cursor, const std::atomic<bool>* cancel = nullptr);

// Six-digit-microsecond timestamp in the shop's zone for backup file names: yyyyMMdd_HHmmss_ffffff.
QString backup_timestamp();

// Deletes a database file and its -journal, -wal and -shm companions where they exist.
void remove_database_files(const QString& path);

}  // namespace talvor
