/*
 * Copies a live SQLite database into a file and checks the copy before it takes the target's name;
 * it also judges a database by integrity, CHECK constraints and schema. verified_sqlite_copy
 * writes to target.tmp, either in one pass with copy_database or with copy_in_steps when a stop
 * flag or progress callback is given. It then runs judge_integrity on the copy, lets the caller's
 * verified callback inspect it, closes it, syncs it and renames it over the target. copy_in_steps
 * polls the stop flag between steps, and StopWatch hands the flag to SQLite's progress handler so
 * long checks can be interrupted; watched turns that interrupt into OperationCancelled.
 */
#include "database/sqlite_copy.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>
#include <QFile>
#include <QFileInfo>
#include <chrono>

#include "database/write_transaction.h"
#include "database/schema_audit.h"
#include "database/schema_utils.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/time_utils.h"

namespace talvor {
namespace {

// Pages per step of a stoppable copy: 16 MiB at the default page size, so a stop is seen quickly.
constexpr int kPagesPerStep = 4096;
// Virtual machine instructions between two looks at the stop flag during a check.
constexpr int kInstructionsPerLook = 10000;

// A path that cannot be opened is skipped without an error. Because this opens read-only, the same
// helper also syncs the parent directory after the rename.
void fsync_path(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

bool stop_requested(const std::atomic<bool>* cancel) {
    // A null pointer means there is no stop flag, so the work is never stopped.
    return cancel && cancel->load(std::memory_order_relaxed);
}

void raise_if_stopped(const std::atomic<bool>* cancel) {
    if (stop_requested(cancel)) throw OperationCancelled(QStringLiteral("database work cancelled"));
}

// A stop flag watched by SQLite itself during long statements; a set flag interrupts them.
class StopWatch {
  public:
    StopWatch(sqlite3* db, const std::atomic<bool>* cancel) : db_(db), cancel_(cancel) {
        // SQLite calls look every kInstructionsPerLook instructions, and a nonzero return aborts
        // the running statement with an interrupt error. Without a flag, no handler is installed.
        if (cancel_) sqlite3_progress_handler(db_, kInstructionsPerLook, &StopWatch::look, this);
    }
    ~StopWatch() {
        // The handler is removed on scope exit because it holds this object's address.
        if (cancel_) sqlite3_progress_handler(db_, 0, nullptr, nullptr);
    }
    StopWatch(const StopWatch&) = delete;
    StopWatch& operator=(const StopWatch&) = delete;

  private:
    static int look(void* self) { return stop_requested(static_cast<StopWatch*>(self)->cancel_) ? 1 : 0; }
    sqlite3* db_;
    const std::atomic<bool>* cancel_;
};

// Runs one long statement with the stop flag watched; a stop surfaces as OperationCancelled.
template <class Work>
auto watched(Cursor& cursor, const std::atomic<bool>* cancel, Work&& work) {
    const StopWatch watch(cursor.connection()->handle(), cancel);
    try {
        return work();
    } catch (const DatabaseError&) {
        // The interrupted statement is reset so the cursor can run again. A set flag turns the
        // error into OperationCancelled; otherwise the original database error propagates.
        cursor.reset();
        raise_if_stopped(cancel);
        throw;
    }
}

void copy_in_steps(Connection& source, Connection& target, const CopyControl& control) {
    // One read transaction on the source for the whole copy, so every step reads the same snapshot and a
    // write elsewhere never restarts the copy. Inside the caller's transaction it is a savepoint of it.
    Cursor reader(source.shared_from_this());
    WriteTransaction snapshot(reader, TransactionBehaviour::Deferred);
    // A deferred transaction takes its snapshot with the first read.
    reader.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    sqlite3_backup* backup = sqlite3_backup_init(target.handle(), "main", source.handle(), "main");
    if (!backup) target.raise_last_error(sqlite3_errcode(target.handle()));
    int step = SQLITE_OK;
    // OK means pages remain, and BUSY or LOCKED are retried after a 20 ms pause. DONE or any other
    // code ends the loop.
    while (step == SQLITE_OK || step == SQLITE_BUSY || step == SQLITE_LOCKED) {
        // The flag is checked before each step, so at most one more 4096-page step runs after a
        // stop is requested.
        if (stop_requested(control.cancel)) break;
        step = sqlite3_backup_step(backup, kPagesPerStep);
        if (control.progress) {
            const std::int64_t total = sqlite3_backup_pagecount(backup);
            // Progress is counted in pages: with 10000 pages in total and 5904 remaining after the
            // first step, the callback gets (4096, 10000).
            control.progress(total - sqlite3_backup_remaining(backup), total);
        }
        if (step == SQLITE_BUSY || step == SQLITE_LOCKED) sqlite3_sleep(20);
    }
    // Finish runs on every exit, including a stop, so the backup object is released before any
    // error is raised.
    const int finish = sqlite3_backup_finish(backup);
    // A stop takes precedence over the step's result, so a cancelled copy reports
    // OperationCancelled rather than an incomplete step code.
    raise_if_stopped(control.cancel);
    if (step != SQLITE_DONE) target.raise_last_error(step);
    if (finish != SQLITE_OK) target.raise_last_error(finish);
}

}  // namespace

QString integrity_verdict(Cursor& cursor, const std::atomic<bool>* cancel) {
    return watched(cursor, cancel,
                   [&] { return cursor.scalar(QStringLiteral("PRAGMA integrity_check")).toString(); });
}

std::int64_t foreign_key_error_count(Cursor& cursor, const std::atomic<bool>* cancel) {
    return watched(cursor, cancel, [&] {
        return static_cast<std::int64_t>(
            cursor.execute(QStringLiteral("PRAGMA foreign_key_check")).fetchall().size());
    });
}

DatabaseCheck check_database(Cursor& cursor, const std::atomic<bool>* cancel) {
    DatabaseCheck result;
    result.integrity = integrity_verdict(cursor, cancel);
    result.foreign_key_errors = foreign_key_error_count(cursor, cancel);
    return result;
}

QString DatabaseVerdict::message() const {
    switch (failed) {
        case Check::None:
            return {};
        case Check::Integrity:
            return QStringLiteral("Pemeriksaan integritas SQLite gagal: ") + detail;
        case Check::CheckConstraints:
            return QStringLiteral("Pemeriksaan CHECK constraint gagal pada tabel: ") + detail;
        case Check::Schema:
            return QStringLiteral("Pemeriksaan objek skema gagal: ") + detail;
    }
    return {};
}

DatabaseVerdict judge_integrity(Cursor& cursor, const std::atomic<bool>* cancel) {
    DatabaseVerdict verdict;
    const QString integrity = integrity_verdict(cursor, cancel);
    // SQLite returns the single row "ok" when it finds nothing wrong; any other text is its first
    // reported problem.
    if (integrity != QStringLiteral("ok")) {
        // On a writable connection SQLite's own check reports a broken CHECK constraint; it is named
        // as the read-only path below names it.
        static const QString check_failed = QStringLiteral("CHECK constraint failed in ");
        const bool check = integrity.startsWith(check_failed);
        verdict.failed = check ? DatabaseVerdict::Check::CheckConstraints : DatabaseVerdict::Check::Integrity;
        // The detail is cut to 200 characters. For a CHECK failure, only the text after the prefix
        // is kept.
        verdict.detail = check ? integrity.mid(check_failed.size()).left(200) : integrity.left(200);
        return verdict;
    }
    // Only a read-only connection needs the manual CHECK scan below, since a writable one already
    // had its CHECK failures reported by integrity_check.
    if (sqlite3_db_readonly(cursor.connection()->handle(), "main") != 1) return verdict;
    QStringList broken;
    const auto tables = cursor
                            .execute(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'table' "
                                                    "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name"))
                            .fetchall();
    for (const Row& table : tables) {
        const QStringList checks = schema_audit::check_expressions(table.at(1).toString());
        if (checks.isEmpty()) continue;
        QStringList failing;
        for (const QString& check : checks) failing.append(QStringLiteral("NOT (%1)").arg(check));
        // One query per table looks for any row where some CHECK is false: checks a > 0 and b < 10
        // give WHERE NOT (a > 0) OR NOT (b < 10). A check that evaluates to NULL does not match,
        // so it counts as passing.
        const QString sql = QStringLiteral("SELECT 1 FROM %1 WHERE %2 LIMIT 1")
                                .arg(schema::quote_identifier(table.at(0).toString()),
                                     failing.join(QStringLiteral(" OR ")));
        // When a row is found the table name is collected, and the scan goes on so that every
        // broken table is listed.
        const bool violated = watched(cursor, cancel, [&] { return !cursor.scalar(sql).isNull(); });
        if (violated) broken.append(table.at(0).toString());
    }
    if (!broken.isEmpty()) {
        verdict.failed = DatabaseVerdict::Check::CheckConstraints;
        verdict.detail = broken.join(QStringLiteral(", "));
    }
    return verdict;
}

DatabaseVerdict judge_schema(Cursor& cursor) {
    DatabaseVerdict verdict;
    if (const std::optional<QString> difference = schema_audit::schema_difference(cursor)) {
        verdict.failed = DatabaseVerdict::Check::Schema;
        verdict.detail = *difference;
    }
    return verdict;
}

DatabaseVerdict judge_database(Cursor& cursor, const std::atomic<bool>* cancel) {
    DatabaseVerdict verdict = judge_integrity(cursor, cancel);
    // The schema is audited only when the integrity and CHECK tests pass; otherwise their verdict
    // is returned as it is.
    if (verdict.sound()) verdict = judge_schema(cursor);
    return verdict;
}

// The main file is removed together with its rollback journal, WAL and shared-memory files, so
// none of them is left behind for a later file of the same name.
void remove_database_files(const QString& path) {
    for (const QString& suffix :
         {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        QFile::remove(path + suffix);
    }
}

void copy_database(Connection& source, Connection& target) {
    sqlite3_backup* backup = sqlite3_backup_init(target.handle(), "main", source.handle(), "main");
    if (!backup) target.raise_last_error(sqlite3_errcode(target.handle()));
    // A page count of -1 copies every page in a single step.
    const int step = sqlite3_backup_step(backup, -1);
    // Finish is called before any error is raised, so the backup object is freed on failure too.
    const int finish = sqlite3_backup_finish(backup);
    if (step != SQLITE_DONE) target.raise_last_error(step);
    if (finish != SQLITE_OK) target.raise_last_error(finish);
}

QString backup_timestamp() {
    const QDateTime utc = Clock::utc_now();
    const QDateTime local = now_local();
    // Qt keeps milliseconds only; the microsecond digits come from the system clock when it runs.
    qint64 micros = utc.time().msec() * 1000;
    // A pinned clock keeps the value derived from it. Otherwise the sub-second digits come from
    // the system clock, which may differ from utc's milliseconds.
    if (!Clock::pinned()) {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        micros = std::chrono::duration_cast<std::chrono::microseconds>(now).count() % 1000000;
    }
    // The result is the local time to the second, an underscore, and six zero-padded microsecond
    // digits, so 42 becomes 000042.
    return local.toString(QStringLiteral("yyyyMMdd_HHmmss_")) +
           QStringLiteral("%1").arg(micros, 6, 10, QLatin1Char('0'));
}

void verified_sqlite_copy(Connection& source, const QString& target, const QString& invalid_message) {
    verified_sqlite_copy(source, target, invalid_message, CopyControl{});
}

void verified_sqlite_copy(Connection& source, const QString& target, const QString& invalid_message,
                          const CopyControl& control) {
    // Either a stop flag or a progress callback selects the stepped copy.
    const bool stepped = control.cancel || control.progress;
    const QString staging = target + QStringLiteral(".tmp");
    // Leftovers of an earlier failed run are removed so the copy starts from an empty file.
    remove_database_files(staging);
    try {
        {
            OpenOptions options;
            options.apply_settings = false;
            auto copy = Connection::open(staging, options);
            if (stepped) {
                copy_in_steps(source, *copy, control);
            } else {
                copy_database(source, *copy);
            }
            Cursor check(copy);
            const DatabaseVerdict verdict = judge_integrity(check, control.cancel);
            // A broken copy throws before the rename, so the target keeps its previous contents.
            if (!verdict.sound()) throw DatabaseError(invalid_message + u' ' + verdict.message());
            // The caller may run further checks on the verified copy while it is still open under
            // the staging name.
            if (control.verified) control.verified(check);
            raise_if_stopped(control.cancel);
            // Both handles are closed inside the inner scope, before the sync and rename, so no
            // connection still holds the file.
            check.close();
            copy->close();
        }
        // The data is flushed before the rename so the target name cannot point at a partly
        // written file; syncing the directory afterwards persists the rename itself.
        fsync_path(staging);
        if (::rename(QFile::encodeName(staging).constData(), QFile::encodeName(target).constData()) != 0) {
            throw OSError(QStringLiteral("Tidak dapat menamai file backup: %1").arg(target));
        }
        fsync_path(QFileInfo(target).absolutePath());
    } catch (...) {
        // Any failure, including a cancel, removes the staging file and its journals before the
        // exception is rethrown.
        remove_database_files(staging);
        throw;
    }
    // After a successful rename, only leftover journal files under the staging name can remain,
    // and they are removed here.
    remove_database_files(staging);
}

}  // namespace talvor
