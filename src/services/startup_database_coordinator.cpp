#include "services/startup_database_coordinator.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <optional>

#include "database/schema_utils.h"
#include "database/sqlite_copy.h"
#include "services/backup_service.h"
#include "utils/app_metadata.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/file_digest.h"
#include "utils/logging.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

bool wal_has_content(const QString& path) {
    const QFileInfo wal(path + u"-wal"_s);
    return wal.isFile() && wal.size() > 0;
}

// SQLite's own test: a rollback journal whose header was not zeroed still has to be played back.
bool hot_journal(const QString& path) {
    QFile journal(path + u"-journal"_s);
    if (!journal.exists() || journal.size() == 0) return false;
    if (!journal.open(QIODevice::ReadOnly)) return true;  // unreadable: assume the worst
    char first = 0;
    return journal.read(&first, 1) != 1 || first != 0;
}

// The companion file holding committed data that a copy of the main file alone would lose, if any.
std::optional<QFileInfo> pending_companion(const QString& path) {
    if (wal_has_content(path)) return QFileInfo(path + u"-wal"_s);
    if (hot_journal(path)) return QFileInfo(path + u"-journal"_s);
    return std::nullopt;
}

// What the owner can do about it: only SQLite, opened by the program that wrote the file, folds the
// journal back into the database.
QString companion_advice(const QString& database_name, const QString& companion_name, qint64 size) {
    const QString copy_advice =
        companion_name.endsWith(u"-wal"_s)
            ? u"Jika database itu disalin dari tempat lain, salin ketiga filenya bersama-sama: "
              u"%1, %1-wal dan %1-shm."_s.arg(database_name)
            : u"Jika database itu disalin dari tempat lain, salin juga file %1 bersamanya."_s.arg(
                  companion_name);
    return u"Database lama belum dapat digunakan karena file %1 (%2 byte) masih menyimpan data yang belum "
           u"digabungkan ke %3. Buka program lama sekali lalu tutup dengan normal agar data itu digabungkan, "
           u"kemudian jalankan TALVOR POS lagi. %4"_s.arg(companion_name)
               .arg(size)
               .arg(database_name, copy_advice);
}

std::shared_ptr<Connection> open_for_inspection(const QString& path) {
    OpenOptions options;
    options.read_only = true;
    options.create = false;
    options.apply_settings = false;
    options.untrusted = true;
    // A plain read-only open of a WAL database creates "-wal" and "-shm" beside it and leaves
    // them; without pending WAL content an immutable open creates nothing.
    options.immutable = !wal_has_content(path);
    return Connection::open(path, options);
}

QString json_string(const QString& value) {
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// The computer's own zone with its offset written out, e.g. 2025-05-05T07:30:00.123+07:00.
QString local_iso_timestamp() {
    const QDateTime local = Clock::utc_now().toLocalTime();
    QString text = local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODateWithMs);
    if (text.endsWith(u'Z')) {
        text.chop(1);
        text += u"+00:00"_s;
    }
    return text;
}

void remove_staging(const QString& staging) {
    for (const QString& suffix : {QString(), u"-wal"_s, u"-shm"_s})
        QFile::remove(staging + suffix);
}

void copy_keeping_times(const QString& source, const QString& target) {
    if (!QFile::copy(source, target)) {
        throw OSError(u"Database legacy tidak dapat disalin: %1"_s.arg(QFileInfo(source).fileName()));
    }
    const QFileInfo original(source);
    QFile copy(target);
    // The copy inherits the source's permissions; a read-only earlier file must still become a
    // database the program can write.
    copy.setPermissions(copy.permissions() | QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (copy.open(QIODevice::ReadWrite)) {
        copy.setFileTime(original.lastModified(), QFileDevice::FileModificationTime);
        copy.setFileTime(original.lastRead(), QFileDevice::FileAccessTime);
    }
}

}  // namespace

StartupDatabaseCoordinator::StartupDatabaseCoordinator(AppPaths paths) : paths_(std::move(paths)) {}

Logger& StartupDatabaseCoordinator::logger() const {
    return get_logger(u"talvor.startup"_s);
}

QString StartupDatabaseCoordinator::file_sha256(const QString& path) {
    return file_sha256_hex(path).toUpper();
}

bool StartupDatabaseCoordinator::has_pending_companions(const QString& path) {
    return pending_companion(path).has_value();
}

DatabaseInspection StartupDatabaseCoordinator::inspect(const QString& path) const {
    // A hot journal would be played back by any reader able to write, and misread by one that
    // cannot; either way the file is not what it claims to be right now.
    if (hot_journal(path)) throw StartupError(kUnsafeMessage);
    try {
        auto connection = open_for_inspection(path);
        Cursor cursor(connection);
        DatabaseInspection result;
        result.integrity = cursor.scalar(u"PRAGMA integrity_check"_s).toString();
        if (result.integrity != u"ok") throw StartupError(u"Database tidak lulus pemeriksaan integritas."_s);
        result.foreign_key_errors = schema::foreign_key_violation_count(cursor);
        result.schema_version = schema::schema_version(cursor);
        for (const Row& row :
             cursor.execute(u"SELECT name FROM sqlite_master WHERE type = 'table'"_s).fetchall()) {
            result.tables.append(row.at(0).toString());
        }
        cursor.close();
        connection->close();
        return result;
    } catch (const DatabaseError& error) {
        logger().warning(
            u"database inspection failed error_type=%1"_s.arg(QString::fromLatin1(error.type_name())), error);
        throw StartupError(kUnsafeMessage);
    }
}

bool StartupDatabaseCoordinator::is_known_adopted_source(const QString& candidate) const {
    QFile file(paths_.adoption_marker());
    if (!file.open(QIODevice::ReadOnly)) return false;
    QJsonParseError parse_error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parse_error);
    if (parse_error.error != QJsonParseError::NoError || !document.isObject()) return false;
    const QJsonObject marker = document.object();
    const QJsonValue source = marker.value(u"source_path"_s);
    const QJsonValue sha = marker.value(u"source_sha256"_s);
    const QJsonValue canonical = marker.value(u"canonical_path"_s);
    if (!source.isString() || !sha.isString() || !canonical.isString()) return false;
    if (normalise_path(source.toString()) != normalise_path(candidate)) return false;
    if (normalise_path(canonical.toString()) != normalise_path(paths_.database_path())) return false;
    try {
        return sha.toString().compare(file_sha256(candidate), Qt::CaseInsensitive) == 0;
    } catch (const OSError&) {
        return false;
    }
}

QString StartupDatabaseCoordinator::select_database(const ConfirmNewDatabase& confirm_new_database) {
    mode_.clear();
    const QString canonical = paths_.database_path();
    const QStringList candidates = paths_.legacy_database_candidates();
    if (candidates.size() > 1) {
        throw DatabaseConflictError(u"Ditemukan lebih dari satu kandidat database legacy."_s);
    }
    if (QFileInfo::exists(canonical)) {
        for (const QString& candidate : candidates) {
            if (!is_known_adopted_source(candidate)) {
                throw DatabaseConflictError(
                    u"Ditemukan dua database. Pilih database melalui prosedur pemulihan yang sah."_s);
            }
        }
        mode_ = kModeExisting;
        return canonical;
    }
    if (!candidates.isEmpty()) {
        adopt_legacy(candidates.first());
        mode_ = kModeAdopted;
        return canonical;
    }
    if (!confirm_new_database || !confirm_new_database()) {
        throw StartupCancelled(u"Pembuatan database baru dibatalkan."_s);
    }
    mode_ = kModeNew;
    return canonical;
}

QString StartupDatabaseCoordinator::adopt_legacy(const QString& source) {
    const QString canonical = paths_.database_path();
    if (QFileInfo::exists(canonical)) {
        throw DatabaseConflictError(u"Database canonical sudah tersedia dan tidak boleh ditimpa."_s);
    }
    // Committed transactions can still sit in a "-wal" or a hot "-journal": copying the main file
    // alone would drop them without a trace, so such a source is left exactly as it is.
    if (const std::optional<QFileInfo> companion = pending_companion(source)) {
        logger().warning(u"legacy database adoption blocked companion=%1 size=%2"_s.arg(companion->fileName())
                             .arg(companion->size()));
        throw LegacyJournalPendingError(
            companion_advice(QFileInfo(source).fileName(), companion->fileName(), companion->size()));
    }
    const DatabaseInspection inspection = inspect(source);
    if (inspection.foreign_key_errors > 0) {
        throw StartupError(u"Database legacy memiliki foreign key tidak valid."_s);
    }
    if (inspection.tables.isEmpty() || !inspection.tables.contains(u"users"_s)) {
        throw StartupError(u"Database legacy bukan database TALVOR POS yang valid."_s);
    }

    const QFileInfo canonical_info(canonical);
    if (!QDir().mkpath(canonical_info.absolutePath())) {
        throw OSError(u"Folder database tidak dapat dibuat: %1"_s.arg(canonical_info.absolutePath()));
    }
    const QString source_sha256 = file_sha256(source);
    const QString staging =
        canonical_info.absoluteDir().filePath(u"."_s + canonical_info.fileName() + u".adoption.tmp"_s);
    remove_staging(staging);
    try {
        copy_keeping_times(source, staging);
        if (file_sha256(staging) != source_sha256) {
            throw StartupError(u"Hash salinan database legacy tidak cocok."_s);
        }
        if (inspect(staging).foreign_key_errors > 0)
            throw StartupError(u"Salinan database legacy tidak valid."_s);
        // QFile::rename never replaces an existing file, so a canonical database is never overwritten.
        if (!QFile::rename(staging, canonical)) {
            throw OSError(u"Database legacy tidak dapat dipindahkan ke lokasi data."_s);
        }
        try {
            write_adoption_marker(source, source_sha256);
        } catch (...) {
            // Without its marker the copy would be taken for a second database on the next start.
            QFile::remove(canonical);
            throw;
        }
    } catch (...) {
        remove_staging(staging);
        throw;
    }
    remove_staging(staging);
    logger().info(u"legacy database adopted source_hash=%1 schema=%2"_s.arg(source_sha256.left(12))
                      .arg(inspection.schema_version));
    return canonical;
}

void StartupDatabaseCoordinator::write_adoption_marker(const QString& source,
                                                       const QString& source_sha256) const {
    const QString marker = paths_.adoption_marker();
    if (!QDir().mkpath(QFileInfo(marker).absolutePath())) {
        throw OSError(u"Folder konfigurasi tidak dapat dibuat: %1"_s.arg(QFileInfo(marker).absolutePath()));
    }
    // Written by hand to keep the documented key order and two-space indentation.
    const QList<std::pair<QString, QString>> entries{
        {u"event"_s, kAdoptionEvent},
        {u"source_path"_s, normalise_path(source)},
        {u"source_sha256"_s, source_sha256},
        {u"canonical_path"_s, normalise_path(paths_.database_path())},
        {u"adopted_at"_s, local_iso_timestamp()},
    };
    QStringList lines;
    for (const auto& [key, value] : entries)
        lines.append(u"  "_s + json_string(key) + u": "_s + json_string(value));
    const QByteArray text = (u"{\n"_s + lines.join(u",\n"_s) + u"\n}\n"_s).toUtf8();

    const QString temporary = marker + u".tmp"_s;
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size() ||
        !file.flush()) {
        file.close();
        QFile::remove(temporary);
        throw OSError(u"Penanda adopsi database tidak dapat ditulis."_s);
    }
    file.close();
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(marker).constData()) != 0) {
        QFile::remove(temporary);
        throw OSError(u"Penanda adopsi database tidak dapat ditulis."_s);
    }
}

void StartupDatabaseCoordinator::make_pre_startup_backup(const QString& file) {
    const QString target = QDir(paths_.migration_backups_dir())
                               .filePath(u"pos_before_startup_"_s + backup_timestamp() + u".db"_s);
    try {
        BackupService service(file, nullptr, true, paths_);
        service.backup_to(target);
        // Reading the copy back end to end proves it is there in full, not only in a cache.
        pre_startup_backup_sha256_ = file_sha256(target);
        pre_startup_backup_ = target;
    } catch (const std::exception& error) {
        logger().error(
            u"pre-startup backup failed error_type=%1"_s.arg(QString::fromLatin1(error_type_name(error))),
            error);
        throw StartupError(u"Backup wajib pra-migration gagal. Database belum diubah."_s);
    }
}

int StartupDatabaseCoordinator::schema_version_of(const QString& path) const {
    if (hot_journal(path)) throw StartupError(kUnsafeMessage);
    try {
        auto connection = open_for_inspection(path);
        Cursor cursor(connection);
        const int version = schema::schema_version(cursor);
        cursor.close();
        connection->close();
        return version;
    } catch (const DatabaseError& error) {
        logger().warning(
            u"database version read failed error_type=%1"_s.arg(QString::fromLatin1(error.type_name())),
            error);
        throw StartupError(kUnsafeMessage);
    }
}

Database StartupDatabaseCoordinator::start_database(const ConfirmNewDatabase& confirm_new_database) {
    pre_startup_backup_.reset();
    pre_startup_backup_sha256_.reset();
    const QString file = select_database(confirm_new_database);
    const bool exists = QFileInfo(file).isFile();
    const int version = exists ? schema_version_of(file) : 0;
    if (version > MAX_SCHEMA_VERSION) {
        throw StartupError(u"Schema database lebih baru daripada versi aplikasi ini."_s);
    }
    // Migrations must never run on a damaged file: below the current version the full inspection and
    // the verified copy come first. A current file is checked beside the login window instead
    // (StartupVerification), so its size does not hold up the start.
    if (exists && version < MAX_SCHEMA_VERSION) {
        inspect(file);
        make_pre_startup_backup(file);
    }

    Database::configure_path(file, paths_);
    Database db;
    const int started_version = db.schema_version();
    if (started_version < MIN_SCHEMA_VERSION || started_version > MAX_SCHEMA_VERSION) {
        throw StartupError(u"Versi schema database tidak didukung aplikasi."_s);
    }
    logger().info(u"database ready mode=%1 schema=%2 pre_backup=%3"_s.arg(mode_)
                      .arg(started_version)
                      .arg(pre_startup_backup_ ? u"True"_s : u"False"_s));
    return db;
}

}  // namespace talvor
