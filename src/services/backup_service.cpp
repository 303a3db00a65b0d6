/*
 * Makes verified SQLite copies of the database, keeps a daily automatic backup with expiry, and
 * restores a chosen file over the database. A copy goes through verified_sqlite_copy with the
 * schema judgement that judged adds, and is then sealed with a SHA-256 sidecar. A restore checks
 * the sidecar, validates the source, builds a stage file beside the database and takes a
 * pre-restore backup. It closes the shared connection when the target is the application database,
 * then renames the stage over the database path. If anything fails after the swap has begun, the
 * pre-restore copy is staged and swapped back in the same way.
 */
#include "services/backup_service.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStorageInfo>
#include <QTimeZone>
#include <algorithm>
#include <cstdio>

#include "access/permission_service.h"
#include "database/database.h"
#include "database/schema_audit.h"
#include "database/schema_utils.h"
#include "database/sqlite_copy.h"
#include "services/data_check_service.h"
#include "services/startup_verification.h"
#include "utils/app_metadata.h"
#include "utils/errors.h"
#include "utils/file_digest.h"
#include "utils/logging.h"
#include "utils/time_utils.h"

namespace talvor {
namespace {

// One table that a restore source must contain, with the columns it must have.
struct RequiredTable {
    QString table;
    QStringList columns;
};

// Built once, on the first call. validate_database checks every table name first and only then the
// columns of each table.
const std::vector<RequiredTable>& required_schema() {
    static const std::vector<RequiredTable> tables{
        {QStringLiteral("products"), {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("stock")}},
        {QStringLiteral("members"), {QStringLiteral("id"), QStringLiteral("name")}},
        {QStringLiteral("transactions"),
         {QStringLiteral("id"), QStringLiteral("cash"), QStringLiteral("total"),
          QStringLiteral("change_amount")}},
        {QStringLiteral("transaction_items"),
         {QStringLiteral("id"), QStringLiteral("qty"), QStringLiteral("subtotal"),
          QStringLiteral("product_id"), QStringLiteral("transaction_id")}},
        {QStringLiteral("returns"), {QStringLiteral("id"), QStringLiteral("transaction_id")}},
        {QStringLiteral("return_items"),
         {QStringLiteral("id"), QStringLiteral("qty"), QStringLiteral("return_id"),
          QStringLiteral("product_id")}},
        {QStringLiteral("inventory_movements"), {QStringLiteral("id"), QStringLiteral("product_id")}},
        {QStringLiteral("users"),
         {QStringLiteral("id"), QStringLiteral("role"), QStringLiteral("username"),
          QStringLiteral("password_hash")}},
        {QStringLiteral("app_settings"), {QStringLiteral("key"), QStringLiteral("value")}},
        {QStringLiteral("debt_payments"), {QStringLiteral("id"), QStringLiteral("transaction_id")}},
    };
    return tables;
}

// Outside files are opened read-only, without trusting their schema code and without extensions. A
// file alone (a backup) is read as immutable, so no lock or -wal/-shm companion is left beside it; one
// that came with a write-ahead log of its own is read through that log.
std::shared_ptr<Connection> open_read_only(const QString& path) {
    OpenOptions options;
    options.read_only = true;
    options.immutable = !QFileInfo::exists(path + QStringLiteral("-wal"));
    options.apply_settings = false;
    options.untrusted = true;
    return Connection::open(path, options);
}

// A failed removal is ignored, and a missing file is not an error. restore calls this around each
// swap so that a -wal or -shm of the old file is never applied to the new one.
void remove_sidecars(const QString& db_path) {
    QFile::remove(db_path + QStringLiteral("-wal"));
    QFile::remove(db_path + QStringLiteral("-shm"));
}

// Reading a file kept in WAL mode read-only leaves -wal and -shm beside it. Declared before the
// connection, so that it ends after it: the companions this read created are removed, those that were
// there before (a backup's own WAL) are left alone.
class ReadCompanions {
  public:
    // Existence is recorded here, before the connection opens, so only companions that appear
    // afterwards are removed by the destructor.
    explicit ReadCompanions(QString path)
        : path_(std::move(path)),
          had_wal_(QFileInfo::exists(path_ + QStringLiteral("-wal"))),
          had_shm_(QFileInfo::exists(path_ + QStringLiteral("-shm"))) {}
    ~ReadCompanions() {
        if (!had_wal_) QFile::remove(path_ + QStringLiteral("-wal"));
        if (!had_shm_) QFile::remove(path_ + QStringLiteral("-shm"));
    }
    ReadCompanions(const ReadCompanions&) = delete;
    ReadCompanions& operator=(const ReadCompanions&) = delete;

  private:
    QString path_;
    bool had_wal_;
    bool had_shm_;
};

// The stage and rollback files are created in the database's own folder, so this rename stays
// within one directory. A nonzero result from rename becomes an OSError.
void atomic_replace(const QString& from, const QString& to) {
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        throw OSError(QStringLiteral("File database tidak dapat diganti: %1").arg(to));
    }
}

// The digest recorded in a sidecar: its first word, when that is 64 hex digits.
std::optional<QString> recorded_digest(const QString& sidecar) {
    QFile file(sidecar);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // Only the first 256 bytes are read, and only the text before the first space is kept.
    // Lower-casing lets an upper-case digest match. For example, "<64 hex>  pos_backup.db\n"
    // yields the 64 hex digits.
    const QString first = QString::fromLatin1(file.read(256)).section(u' ', 0, 0).trimmed().toLower();
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    if (!hex.match(first).hasMatch()) return std::nullopt;
    return first;
}

// Writes the sha256sum-style line "digest  filename". QSaveFile replaces the sidecar only on
// commit, so a write that fails part-way leaves no half line.
void write_checksum(const QString& backup, const QString& sidecar) {
    const QByteArray line =
        (file_sha256_hex(backup) + QStringLiteral("  ") + QFileInfo(backup).fileName() + u'\n').toUtf8();
    QSaveFile file(sidecar);
    if (!file.open(QIODevice::WriteOnly) || file.write(line) != line.size() || !file.commit()) {
        throw OSError(QStringLiteral("Checksum backup tidak dapat ditulis: %1").arg(sidecar));
    }
}

// Sorting keeps error messages stable. For example, required {id, name, stock} against present
// {id} gives "name, stock".
QStringList sorted_missing(const QStringList& required, const QStringList& present) {
    QStringList missing;
    for (const QString& name : required) {
        if (!present.contains(name)) missing.append(name);
    }
    missing.sort();
    return missing;
}

const QString kCopyFailedCheck = QStringLiteral("Backup database gagal melewati integrity check.");

}  // namespace

// Without arguments, this uses the application's database path and AppPaths::current().
BackupService::BackupService(std::optional<QString> db_path, UserRef current_user, bool system,
                             std::optional<AppPaths> paths)
    : db_path_(normalise_path(db_path.value_or(Database::database_path()))),
      current_user_(std::move(current_user)),
      system_(system),
      paths_(paths.value_or(AppPaths::current())) {}

Logger& BackupService::logger() const {
    return get_logger(QStringLiteral("talvor.backup"));
}

// A system instance skips the permission check. Otherwise current_user_ must hold backup.manage,
// and PermissionService::require decides what happens when it does not.
void BackupService::require_rights() const {
    if (!system_) PermissionService::require(current_user_, u"backup.manage");
}

bool BackupService::is_application_database() const {
    return db_path_ == Database::database_path();
}

// A database other than the configured one keeps its backups in a "backups" folder beside it. For
// example, /data/shop.db gives /data/backups.
QString BackupService::auto_backup_dir() const {
    if (db_path_ != normalise_path(paths_.database_path())) {
        return QFileInfo(db_path_).absoluteDir().filePath(QStringLiteral("backups"));
    }
    return paths_.backups_dir();
}

// The same rule applies to pre-restore copies: a foreign database gets a "backups" folder beside
// it, and the configured database uses restore_backups_dir.
QString BackupService::restore_backup_dir() const {
    if (db_path_ != normalise_path(paths_.database_path())) {
        return QFileInfo(db_path_).absoluteDir().filePath(QStringLiteral("backups"));
    }
    return paths_.restore_backups_dir();
}

// When the volume cannot be queried, isValid is false and the free-space check is skipped, so the
// copy is attempted anyway.
void BackupService::prepare_target(const QString& target) const {
    const QString folder = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(folder))
        throw OSError(QStringLiteral("Folder backup tidak dapat dibuat: %1").arg(folder));
    const QStorageInfo volume(folder);
    if (volume.isValid() && volume.bytesAvailable() < MIN_FREE_BYTES) {
        throw OSError(
            QStringLiteral("Ruang penyimpanan hampir habis. Backup tidak dapat dibuat dengan aman."));
    }
    // A sidecar left by an earlier copy under this name must never vouch for this one.
    QFile::remove(checksum_path(target));
}

// When the shared connection is open on the application database, the copy reads through that
// connection instead of opening a second one on the same file.
QString BackupService::backup_to(const QString& target) {
    require_rights();
    prepare_target(target);
    const CopyControl control = judged(CopyControl{});
    if (Database::connection_open() && is_application_database()) {
        Database live;
        verified_sqlite_copy(*live.connection(), target, kCopyFailedCheck, control);
    } else {
        OpenOptions options;
        options.read_only = true;
        options.apply_settings = false;
        auto source = Connection::open(db_path_, options);
        verified_sqlite_copy(*source, target, kCopyFailedCheck, control);
    }
    seal_verified_copy(target);
    return target;
}

// This overload always opens its own read-only connection, even for the application database, and
// closes it before sealing.
QString BackupService::backup_to(const QString& target, const CopyControl& control) {
    require_rights();
    prepare_target(target);
    OpenOptions options;
    options.read_only = true;
    options.apply_settings = false;
    auto source = Connection::open(db_path_, options);
    verified_sqlite_copy(*source, target, kCopyFailedCheck, judged(control));
    source->close();
    seal_verified_copy(target);
    return target;
}

// The schema judgement runs before the caller's own verified callback, so a copy that holds
// foreign schema objects fails before that callback ever sees it.
CopyControl BackupService::judged(const CopyControl& control) {
    // The copy's integrity check (CHECK constraints included: the copy is writable) already ran; the
    // schema objects complete the same verdict a restore of the copy will reach.
    CopyControl judged = control;
    judged.verified = [then = control.verified](Cursor& copy) {
        const DatabaseVerdict verdict = judge_schema(copy);
        if (!verdict.sound()) throw DatabaseError(kCopyFailedCheck + u' ' + verdict.message());
        if (then) then(copy);
    };
    return judged;
}

// If the sidecar cannot be written, both the sidecar and the backup are removed, so no unsealed
// copy stays behind, and the error propagates.
void BackupService::seal_verified_copy(const QString& target) const {
    const QString sidecar = checksum_path(target);
    try {
        write_checksum(target, sidecar);
    } catch (...) {
        QFile::remove(sidecar);
        QFile::remove(target);
        throw;
    }
    logger().info(QStringLiteral("verified backup created name=%1").arg(QFileInfo(target).fileName()));
}

QString BackupService::backup(const QString& destination_dir) {
    require_rights();
    const QString name = QStringLiteral("pos_backup_") +
                         now_local().toString(QStringLiteral("yyyyMMdd_HHmmss")) + QStringLiteral(".db");
    return backup_to(QDir(destination_dir).filePath(name));
}

// Names are matched against today's date and listed in name order. Because of the HHmmss suffix,
// the first match is the earliest backup made today.
std::optional<QString> BackupService::todays_auto_backup(const QString& folder) const {
    require_rights();
    const QString today = now_local().toString(QStringLiteral("yyyyMMdd"));
    const QRegularExpression todays(QStringLiteral("^pos_auto_backup_") + today +
                                    QStringLiteral("_.*\\.db$"));
    const QDir dir(folder);
    for (const QString& name :
         dir.entryList({QStringLiteral("pos_auto_backup_*.db")}, QDir::Files, QDir::Name)) {
        if (todays.match(name).hasMatch()) return dir.filePath(name);
    }
    return std::nullopt;
}

QString BackupService::auto_backup_path(const QString& folder) const {
    require_rights();
    const QDateTime local = now_local();
    return QDir(folder).filePath(QStringLiteral("pos_auto_backup_") +
                                 local.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("_") +
                                 local.toString(QStringLiteral("HHmmss")) + QStringLiteral(".db"));
}

// QDir::Time lists the newest files first, so each index from AUTO_BACKUP_KEEP on is an older
// file. For example, with a limit of 7 and 10 files, the three oldest go. A sidecar is removed
// only when its backup was removed.
void BackupService::expire_auto_backups(const QString& folder) const {
    require_rights();
    const QFileInfoList automatic =
        QDir(folder).entryInfoList({QStringLiteral("pos_auto_backup_*.db")}, QDir::Files, QDir::Time);
    for (qsizetype i = AUTO_BACKUP_KEEP; i < automatic.size(); ++i) {
        if (QFile::remove(automatic.at(i).absoluteFilePath())) {
            QFile::remove(checksum_path(automatic.at(i).absoluteFilePath()));
            logger().info(
                QStringLiteral("expired auto backup removed name=%1").arg(automatic.at(i).fileName()));
        }
    }
}

// An existing backup from today is returned without making a new one. Expiry runs only after a
// fresh backup has been created.
QString BackupService::auto_backup_once_today(std::optional<QString> destination_dir) {
    require_rights();
    const QString folder = destination_dir.value_or(auto_backup_dir());
    if (!QDir().mkpath(folder))
        throw OSError(QStringLiteral("Folder backup tidak dapat dibuat: %1").arg(folder));
    if (const std::optional<QString> existing = todays_auto_backup(folder)) return *existing;
    const QString target = backup_to(auto_backup_path(folder));
    expire_auto_backups(folder);
    return target;
}

// No rights check is made here. Every *.db file in the folder and its subfolders counts,
// pre-restore copies included. Times are shown at the fixed kLocalOffsetSeconds offset.
std::optional<BackupInfo> BackupService::last_backup_info(std::optional<QString> destination_dir) const {
    const QString folder = destination_dir.value_or(auto_backup_dir());
    if (!QFileInfo(folder).isDir()) return std::nullopt;
    std::optional<BackupInfo> newest;
    QDirIterator it(folder, {QStringLiteral("*.db")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (!info.isFile()) continue;
        const QDateTime modified = info.lastModified().toUTC().toOffsetFromUtc(kLocalOffsetSeconds);
        if (!newest || modified > newest->modified_at) {
            newest = BackupInfo{info.absoluteFilePath(), info.size(), modified};
        }
    }
    return newest;
}

// Entries are sorted newest first, with equal times ordered by path. A negative limit keeps every
// entry. The last field is true when the sidecar holds a readable digest; it does not say whether
// the digest matches.
std::vector<BackupEntry> BackupService::list_backups(std::optional<QString> destination_dir,
                                                     int limit) const {
    require_rights();
    const QString folder = destination_dir.value_or(auto_backup_dir());
    std::vector<BackupEntry> entries;
    if (!QFileInfo(folder).isDir()) return entries;
    QDirIterator it(folder, {QStringLiteral("*.db")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (!info.isFile()) continue;
        entries.push_back({info.absoluteFilePath(), info.size(),
                           info.lastModified().toUTC().toOffsetFromUtc(kLocalOffsetSeconds),
                           recorded_digest(checksum_path(info.absoluteFilePath())).has_value()});
    }
    std::sort(entries.begin(), entries.end(), [](const BackupEntry& a, const BackupEntry& b) {
        return a.modified_at != b.modified_at ? a.modified_at > b.modified_at : a.path < b.path;
    });
    if (limit >= 0 && entries.size() > static_cast<std::size_t>(limit))
        entries.resize(static_cast<std::size_t>(limit));
    return entries;
}

QString BackupService::checksum_path(const QString& backup_path) {
    return backup_path + QStringLiteral(".sha256");
}

// Unreadable means a sidecar exists but its first word is not 64 hex digits. Only a readable
// digest leads to hashing the whole backup.
ChecksumState BackupService::checksum_state(const QString& path) {
    const QString sidecar = checksum_path(path);
    if (!QFileInfo::exists(sidecar)) return ChecksumState::Missing;
    const std::optional<QString> recorded = recorded_digest(sidecar);
    if (!recorded) return ChecksumState::Unreadable;
    return file_sha256_hex(path) == *recorded ? ChecksumState::Matches : ChecksumState::Mismatch;
}

// Returns true or throws. Each DatabaseError raised inside is rethrown with the "not a valid POS
// database" prefix. The ValueError for a missing file is thrown before the try and is not wrapped.
bool BackupService::validate_database(const QString& path) const {
    require_rights();
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) throw ValueError(QStringLiteral("File restore tidak ditemukan."));
    const ReadCompanions companions(path);
    try {
        auto connection = open_read_only(path);
        Cursor cursor(connection);
        // The checks run in this order: integrity, required tables, required columns, and finally
        // the schema objects.
        if (const DatabaseVerdict verdict = judge_integrity(cursor); !verdict.sound()) {
            throw DatabaseError(QStringLiteral("Database restore rusak atau tidak konsisten. ") +
                                verdict.message());
        }
        QStringList tables;
        for (const Row& row :
             cursor.execute(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"))
                 .fetchall()) {
            tables.append(row.text(QStringLiteral("name")));
        }
        QStringList required_tables;
        for (const RequiredTable& required : required_schema())
            required_tables.append(required.table);
        const QStringList missing_tables = sorted_missing(required_tables, tables);
        if (!missing_tables.isEmpty()) {
            throw DatabaseError(QStringLiteral("Database restore tidak memiliki tabel wajib: ") +
                                missing_tables.join(QStringLiteral(", ")));
        }
        for (const RequiredTable& required : required_schema()) {
            const QStringList missing =
                sorted_missing(required.columns, schema::table_columns(cursor, required.table));
            if (!missing.isEmpty()) {
                throw DatabaseError(QStringLiteral("Tabel ") + required.table +
                                    QStringLiteral(" tidak memiliki kolom wajib: ") +
                                    missing.join(QStringLiteral(", ")));
            }
        }
        // Data, never code: the file may hold only the program's own schema objects.
        if (const DatabaseVerdict verdict = judge_schema(cursor); !verdict.sound()) {
            throw DatabaseError(verdict.message());
        }
    } catch (const DatabaseError& error) {
        throw DatabaseError(QStringLiteral("File restore bukan database POS yang valid: ") + error.message());
    }
    return true;
}

// The stage is a hidden file, named with a random 64-bit hex number, in the database's folder.
// NewOnly refuses a name that already exists, and after 16 collisions the method gives up.
QString BackupService::create_restore_stage(const QString& source) const {
    const QFileInfo live(db_path_);
    if (!QDir().mkpath(live.absolutePath())) {
        throw OSError(QStringLiteral("Folder database tidak dapat dibuat: %1").arg(live.absolutePath()));
    }
    QString stage;
    for (int attempt = 0; attempt < 16 && stage.isEmpty(); ++attempt) {
        const QString candidate = live.absoluteDir().filePath(
            QStringLiteral(".") + live.fileName() + QStringLiteral(".restore_") +
            QString::number(QRandomGenerator::system()->generate64(), 16) + QStringLiteral(".tmp"));
        QFile file(candidate);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            file.close();
            stage = candidate;
        }
    }
    if (stage.isEmpty()) throw OSError(QStringLiteral("File stage restore tidak dapat dibuat."));
    try {
        {
            const ReadCompanions companions(source);
            auto from = open_read_only(source);
            OpenOptions options;
            options.apply_settings = false;
            options.untrusted = true;
            auto to = Connection::open(stage, options);
            copy_database(*from, *to);
            from->close();
            // An older file keeps no trigger or view of its own: the program's for its version take
            // their place before it is migrated and used.
            Cursor cursor(to);
            const int version = schema::schema_version(cursor);
            // Only versions below MAX_SCHEMA_VERSION have their triggers and views replaced. The
            // stage is validated afterwards, so it is judged with the program's own schema code.
            if (version < MAX_SCHEMA_VERSION) schema_audit::replace_schema_code(cursor, version);
            cursor.close();
            to->close();
        }
        validate_database(stage);
    } catch (...) {
        // Any failure removes the stage and its companions before rethrowing, so the caller never
        // receives a half-built stage.
        remove_database_files(stage);
        throw;
    }
    return stage;
}

RestoreOutcome BackupService::restore(const QString& source_file) {
    require_rights();
    // A check or daily backup still reading the live file must not see it swapped underneath.
    StartupVerification::stop_all();
    DataCheckService::stop_all();
    // This is decided once, before the connection is closed, and it governs both the close here
    // and the reopen in recovery.
    const bool application = is_application_database();
    QString stage;
    QString pre_restore;
    bool started = false;
    bool closed = false;
    std::exception_ptr failure;
    try {
        // A missing source skips the sidecar check, and validate_database then reports it as not
        // found.
        if (QFileInfo(source_file).isFile()) {
            // A backup without a sidecar is accepted. Only a sidecar that is unreadable or does
            // not match the file blocks the restore.
            switch (checksum_state(source_file)) {
                case ChecksumState::Missing:
                case ChecksumState::Matches:
                    break;
                case ChecksumState::Mismatch:
                    throw DatabaseError(QStringLiteral("Checksum SHA-256 backup tidak cocok: ") +
                                        QFileInfo(source_file).fileName());
                case ChecksumState::Unreadable:
                    throw DatabaseError(QStringLiteral("Checksum SHA-256 backup tidak dapat dibaca: ") +
                                        QFileInfo(source_file).fileName());
            }
        }
        validate_database(source_file);
        stage = create_restore_stage(source_file);
        const QString folder = restore_backup_dir();
        if (!QDir().mkpath(folder))
            throw OSError(QStringLiteral("Folder backup tidak dapat dibuat: %1").arg(folder));
        pre_restore = QDir(folder).filePath(QStringLiteral("pos_before_restore_") + backup_timestamp() +
                                            QStringLiteral(".db"));
        // The pre-restore copy is taken and validated before anything is changed. A rollback
        // depends on this copy.
        backup_to(pre_restore);
        validate_database(pre_restore);
        if (application) {
            Database live;
            // TRUNCATE writes the log into the main file and empties it, so the -wal removed next
            // holds nothing uncommitted.
            live.cursor().execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")).fetchall();
            live.cursor().close();
            Database::close_connection();
            closed = true;
        }
        remove_sidecars(db_path_);
        // From this point, a failure triggers the rollback from pre_restore.
        started = true;
        atomic_replace(stage, db_path_);
        // Reading the stage left empty companions under its old name.
        remove_database_files(stage);
        stage.clear();
        remove_sidecars(db_path_);
        // The swapped-in file is checked again at its final path. A failure here also rolls back.
        validate_database(db_path_);
        if (application) {
            Database::reopen_connection();
            closed = false;
            // Whoever was logged in worked on the replaced data: every session ends, and the screens
            // go back to the login window.
            SessionRegistry::clear();
        }
        logger().info(
            QStringLiteral("database restore completed backup=%1").arg(QFileInfo(pre_restore).fileName()));
        RestoreOutcome done;
        done.ok = true;
        done.pre_restore = pre_restore;
        return done;
    } catch (...) {
        // The exception is captured so that rollback and reconnection run outside the try, and it
        // is reported at the end.
        failure = std::current_exception();
    }

    std::exception_ptr rollback_error;
    // A rollback happens only if the swap began and the pre-restore copy is on disk. It uses the
    // same stage, rename and validate steps as the restore.
    if (started && !pre_restore.isEmpty() && QFileInfo::exists(pre_restore)) {
        QString rollback_stage;
        try {
            rollback_stage = create_restore_stage(pre_restore);
            remove_sidecars(db_path_);
            atomic_replace(rollback_stage, db_path_);
            remove_database_files(rollback_stage);
            rollback_stage.clear();
            remove_sidecars(db_path_);
            validate_database(db_path_);
        } catch (...) {
            rollback_error = std::current_exception();
        }
        if (!rollback_stage.isEmpty()) remove_database_files(rollback_stage);
    }
    // The connection is reopened whether or not the rollback worked. A reopen failure is reported
    // as a rollback error unless an earlier one is already recorded.
    if (closed) {
        try {
            Database::reopen_connection();
        } catch (...) {
            if (!rollback_error) rollback_error = std::current_exception();
        }
    }
    // stage is cleared right after a successful rename, so only a stage that was never used is
    // removed here.
    if (!stage.isEmpty()) remove_database_files(stage);
    // A rollback problem returns the stronger warning to check the database before use. Otherwise
    // the message says the old database was kept.
    if (rollback_error) {
        return {Outcome::refused(
            safe_user_error(QStringLiteral("database_restore_rollback"), rollback_error,
                            QStringLiteral("Restore gagal dan pemulihan otomatis perlu diperiksa. Jangan "
                                           "gunakan aplikasi sebelum database diverifikasi."))),
                {}};
    }
    return {Outcome::refused(
        safe_user_error(QStringLiteral("database_restore"), failure,
                        QStringLiteral("Restore gagal. Database lama tetap dipertahankan."))),
            {}};
}

}  // namespace talvor
