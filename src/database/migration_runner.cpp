/*
 * Runs the pending numbered migrations of a database in list order, recording each version in the
 * schema_migrations table within the same write transaction as that migration's changes. The
 * constructor fixes the migration list (the one given, or default_migrations read through a cursor
 * on the connection) and the backup folder. run_all first reads which versions are already
 * applied, then, only if something is pending, optionally takes one verified backup before
 * applying them one by one. A migration that throws stops the run, while the migrations before it
 * stay committed.
 */
#include "database/migration_runner.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include "database/schema_utils.h"
#include "utils/errors.h"
#include "utils/time_utils.h"

namespace talvor {
namespace {

// This runs inside each migration's transaction, so the first migration on a fresh database also
// creates the table it is recorded in.
void ensure_schema_migrations(Cursor& cursor) {
    cursor.execute(
        QStringLiteral("CREATE TABLE IF NOT EXISTS schema_migrations ("
                       "version INTEGER PRIMARY KEY, name TEXT NOT NULL, applied_at TEXT NOT NULL)"));
}

}  // namespace

MigrationRunner::MigrationRunner(std::shared_ptr<Connection> connection, QString database_path,
                                 std::optional<std::vector<Migration>> migrations,
                                 std::optional<QString> backup_dir)
    : connection_(std::move(connection)), database_path_(std::move(database_path)) {
    if (migrations) {
        migrations_ = std::move(*migrations);
    } else {
        Cursor cursor(connection_);
        migrations_ = default_migrations(cursor);
    }
    // The default folder sits beside the database file, so a database at data/pos.db gets
    // data/backups/migrations.
    backup_dir_ = backup_dir.value_or(
        QFileInfo(database_path_).absoluteDir().filePath(QStringLiteral("backups/migrations")));
}

QString MigrationRunner::create_verified_backup() {
    // mkpath also succeeds when the folder already exists, so only a folder that cannot be created
    // throws.
    if (!QDir().mkpath(backup_dir_)) {
        throw OSError(QStringLiteral("Folder backup tidak dapat dibuat: %1").arg(backup_dir_));
    }
    const QString stem = QFileInfo(database_path_).completeBaseName();
    const QString base = stem + QStringLiteral("_before_migration_") + backup_timestamp();
    QString target = QDir(backup_dir_).filePath(base + QStringLiteral(".db"));
    // Never overwrite an earlier copy, even two runs within one microsecond.
    for (int n = 1; QFileInfo::exists(target); ++n) {
        // Suffixes count up from 1, so the name becomes ..._1.db, then ..._2.db, until one is
        // free.
        target = QDir(backup_dir_).filePath(base + QStringLiteral("_%1.db").arg(n));
    }
    // The path is returned only if the copy returns normally, so run_all never records an
    // unfinished backup.
    verified_sqlite_copy(*connection_, target, QStringLiteral("Backup pra-migration tidak valid."));
    return target;
}

std::vector<int> MigrationRunner::run_all(bool create_backup) {
    QSet<int> applied;
    {
        Cursor cursor(connection_);
        // A database that never ran a migration has no such table, and then every migration counts
        // as pending.
        if (schema::table_exists(cursor, QStringLiteral("schema_migrations"))) {
            for (const Row& row :
                 cursor.execute(QStringLiteral("SELECT version FROM schema_migrations")).fetchall()) {
                applied.insert(static_cast<int>(row.integer(QStringLiteral("version"))));
            }
        }
    }
    std::vector<const Migration*> pending;
    // Pending migrations keep the order of migrations_ and are not sorted by version; the pointers
    // stay valid because the vector is not changed during the run.
    for (const Migration& migration : migrations_) {
        if (!applied.contains(migration.version)) pending.push_back(&migration);
    }
    std::vector<int> done;
    if (pending.empty()) return done;

    // The reset comes after the early return, so a run with nothing pending keeps the previous
    // backup path.
    last_backup_path_.reset();
    if (create_backup) last_backup_path_ = create_verified_backup();

    for (const Migration* migration : pending) {
        Cursor cursor(connection_);
        // Foreign-key enforcement can only be switched outside a transaction.
        if (migration->rebuilds_tables) cursor.execute(QStringLiteral("PRAGMA foreign_keys = OFF"));
        try {
            // The commit comes only after both the changes and the version row succeed, so a
            // version is never recorded without its migration.
            WriteTransaction transaction(cursor);
            ensure_schema_migrations(cursor);
            migration->apply(cursor);
            cursor.execute(
                QStringLiteral("INSERT INTO schema_migrations (version, name, applied_at) VALUES (?, ?, ?)"),
                {migration->version, migration->name, utc_now_string()});
            transaction.commit();
        } catch (...) {
            if (migration->rebuilds_tables) cursor.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
            cursor.close();
            throw;
        }
        if (migration->rebuilds_tables) cursor.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
        cursor.close();
        // Versions are reported in the order they were applied.
        done.push_back(migration->version);
    }
    return done;
}

}  // namespace talvor
