#pragma once

#include <QDateTime>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

#include "access/user_session.h"
#include "utils/app_paths.h"
#include "utils/outcome.h"

namespace talvor {

class Logger;
struct CopyControl;

struct BackupInfo {
    QString path;
    qint64 size = 0;
    QDateTime modified_at;  // local time of the file's last modification
};

// A backup in a folder listing, newest first.
struct BackupEntry {
    QString path;
    qint64 size = 0;
    QDateTime modified_at;      // local time
    bool has_checksum = false;  // a readable SHA-256 sidecar lies beside it
};

// What the SHA-256 sidecar of a file says about it.
enum class ChecksumState {
    Missing,     // no sidecar: nothing to check against
    Matches,     // the file's digest equals the recorded one
    Mismatch,    // the file changed since its backup was made
    Unreadable,  // a sidecar that holds no digest
};

// What a restore did: Outcome, and on success the copy taken of the database it replaced.
struct RestoreOutcome : Outcome {
    QString pre_restore;
};

// Verified copies of the shop database, and restore of a chosen copy in place of the live one.
// A backup file that exists is a verified one: a copy failing any step is deleted.
class BackupService {
  public:
    static constexpr int AUTO_BACKUP_KEEP = 30;
    static constexpr qint64 MIN_FREE_BYTES = 268435456;

    // Every argument optional: the configured database, nobody, no system rights, the current paths.
    explicit BackupService(std::optional<QString> db_path = std::nullopt, UserRef current_user = nullptr,
                           bool system = false, std::optional<AppPaths> paths = std::nullopt);

    QString backup(const QString& destination_dir);
    QString auto_backup_once_today(std::optional<QString> destination_dir = std::nullopt);
    std::optional<BackupInfo> last_backup_info(std::optional<QString> destination_dir = std::nullopt) const;
    // The backups in the folder (default: the automatic-backup folder) and its subfolders, newest
    // first, at most `limit`.
    std::vector<BackupEntry> list_backups(std::optional<QString> destination_dir = std::nullopt,
                                          int limit = 100) const;
    // Done, with the copy of the database it replaced, or refused with the sentence to show (with its
    // error code). A source with a checksum sidecar must match it. Only a permission refusal is raised.
    RestoreOutcome restore(const QString& source_file);

    // The verified copy itself; startup calls it directly for its pre-mutation copy.
    QString backup_to(const QString& target);
    // The same verified copy for work beside the running program (any thread): always read through a
    // read-only connection of its own, stoppable and with progress through `control`.
    QString backup_to(const QString& target, const CopyControl& control);

    // Today's automatic backup in `folder`, if one was already made.
    std::optional<QString> todays_auto_backup(const QString& folder) const;
    // Where today's automatic backup goes in `folder`.
    QString auto_backup_path(const QString& folder) const;
    // Keeps the newest AUTO_BACKUP_KEEP automatic backups in `folder`.
    void expire_auto_backups(const QString& folder) const;
    // True, or raises ValueError (missing file) / DatabaseError (not a valid shop database, naming
    // the check it failed). The file is read through an immutable, untrusting connection: no
    // -wal/-shm is left beside it and none of its schema code runs.
    bool validate_database(const QString& path) const;

    // Every verified copy gets "<file>.sha256" beside it ("<hex digest>  <file name>"), so damage that
    // leaves a valid database (a changed digit in a text) is still found before a restore.
    static QString checksum_path(const QString& backup_path);
    static ChecksumState checksum_state(const QString& path);

    const QString& db_path() const { return db_path_; }
    QString auto_backup_dir() const;
    QString restore_backup_dir() const;

  private:
    void require_rights() const;
    // `control` with the schema half of the database verdict run on the copy before its own hook.
    static CopyControl judged(const CopyControl& control);
    bool is_application_database() const;
    // Creates the target's folder and refuses a volume that is almost full.
    void prepare_target(const QString& target) const;
    // Writes the checksum sidecar of a copy that passed its check; on failure neither file stays.
    void seal_verified_copy(const QString& target) const;
    QString create_restore_stage(const QString& source) const;
    Logger& logger() const;

    QString db_path_;
    UserRef current_user_;
    bool system_ = false;
    AppPaths paths_;
};

}  // namespace talvor
