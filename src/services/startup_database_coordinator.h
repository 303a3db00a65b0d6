#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>

#include "database/database.h"
#include "utils/app_paths.h"
#include "utils/errors.h"

namespace talvor {

class Logger;

// An earlier database whose "-wal" or hot "-journal" still holds committed data: it cannot be adopted
// until the earlier program has folded that data back. The message tells the owner what to do.
TALVOR_DECLARE_ERROR(LegacyJournalPendingError, StartupError);

// What a read-only look at a database file found.
struct DatabaseInspection {
    QString integrity;                    // "ok"; anything else is refused before a result exists
    std::int64_t foreign_key_errors = 0;  // rows of PRAGMA foreign_key_check
    int schema_version = 0;
    QStringList tables;
};

// Chooses the database file (existing, adopted from an earlier installation, or new with the
// user's consent) and brings it up: a full inspection and a verified copy before migrations change
// an existing file, then the bootstrap and migrations. The full check of the started database runs
// beside the login window (StartupVerification).
class StartupDatabaseCoordinator {
  public:
    // Asks the user whether a new, empty database may be created.
    using ConfirmNewDatabase = std::function<bool()>;

    static inline const QString kModeExisting = QStringLiteral("existing");
    static inline const QString kModeAdopted = QStringLiteral("adopted");
    static inline const QString kModeNew = QStringLiteral("new");
    static inline const QString kAdoptionEvent = QStringLiteral("LEGACY_DATABASE_ADOPTED");
    static inline const QString kUnsafeMessage = QStringLiteral("Database tidak dapat dibuka dengan aman.");

    explicit StartupDatabaseCoordinator(AppPaths paths);

    // Selects the file, inspects and backs it up when it will be migrated, opens it and checks its
    // version. The returned handle is on the shared connection, configured for the chosen file.
    Database start_database(const ConfirmNewDatabase& confirm_new_database = {});
    // The canonical database path, after adopting an earlier file when that is the case. Sets mode().
    QString select_database(const ConfirmNewDatabase& confirm_new_database = {});
    // Copies an earlier database to the canonical place and records where it came from. The source
    // is never changed; one with pending companions ("-wal", hot "-journal") is refused untouched with a
    // LegacyJournalPendingError.
    QString adopt_legacy(const QString& source);
    // Read-only look at a file: integrity, foreign-key errors, schema version, tables.
    DatabaseInspection inspect(const QString& path) const;

    // "existing", "adopted" or "new"; empty before a selection succeeded.
    const QString& mode() const { return mode_; }
    const std::optional<QString>& pre_startup_backup() const { return pre_startup_backup_; }
    const std::optional<QString>& pre_startup_backup_sha256() const { return pre_startup_backup_sha256_; }
    const AppPaths& paths() const { return paths_; }

    // SHA-256 of a file's bytes, 64 upper-case hex digits; read in blocks of 1 MiB.
    static QString file_sha256(const QString& path);
    // Whether committed data may lie beside the file rather than in it: a non-empty "-wal" or a hot
    // "-journal". A copy of the main file alone would lose that data.
    static bool has_pending_companions(const QString& path);

  private:
    bool is_known_adopted_source(const QString& candidate) const;
    void write_adoption_marker(const QString& source, const QString& source_sha256) const;
    void make_pre_startup_backup(const QString& file);
    // The schema version of a file, read without checking the whole file.
    int schema_version_of(const QString& path) const;
    Logger& logger() const;

    AppPaths paths_;
    QString mode_;
    std::optional<QString> pre_startup_backup_;
    std::optional<QString> pre_startup_backup_sha256_;
};

}  // namespace talvor
