/*
 * Tests BackupService against a fresh test database whose app_settings table holds a 'marker' row,
 * so any copy or restored file can be identified by reading that one value. The fixture points
 * AppPaths and Database at the default paths, writes the marker "live", and undoes that setup in
 * reverse order afterwards. The tests cover manual backups named by local time with a .sha256
 * sidecar, the checksum states, backup listing order, once-a-day automatic backups with retention,
 * and refusal for a cashier. They also cover restores that either swap the file in and keep a
 * pre-restore copy, or leave the live database untouched.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "database/database.h"
#include "services/backup_service.h"
#include "support/test_database.h"
#include "utils/app_paths.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/file_digest.h"

using namespace talvor;

namespace {

class BackupServiceTest : public ::testing::Test {
  protected:
    // The order matters here: paths are reset and configured before Database::configure_path uses
    // them, and a Database is constructed on that path before the first marker is written.
    void SetUp() override {
        database_ = std::make_unique<talvor::testing::TestDatabase>(false);
        AppPaths::reset();
        paths_ = AppPaths::configure(AppPaths::default_paths());
        Database::configure_path(paths_.database_path(), paths_);
        Database db;
        set_marker(QStringLiteral("live"));
    }
    // Teardown runs in reverse: the live connection is closed before the paths are reset and the
    // test database is destroyed.
    void TearDown() override {
        Database::close_connection();
        AppPaths::reset();
        database_.reset();
    }

    // INSERT OR REPLACE lets a test call this again and again; the latest value is what
    // live_marker reads back.
    static void set_marker(const QString& value) {
        Database db;
        db.cursor().execute(
            QStringLiteral("INSERT OR REPLACE INTO app_settings (key, value) VALUES ('marker', ?)"), {value});
    }
    // Opens its own Connection on any file, so a backup can be inspected without going through the
    // app's live Database.
    static QString marker_of(const QString& path) {
        auto connection = Connection::open(path);
        Cursor cursor(connection);
        return cursor.scalar(QStringLiteral("SELECT value FROM app_settings WHERE key = 'marker'"))
            .toString();
    }
    static QString live_marker() {
        Database db;
        return db.cursor()
            .scalar(QStringLiteral("SELECT value FROM app_settings WHERE key = 'marker'"))
            .toString();
    }
    // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions returning
    // void; if the open fails, readAll yields an empty array.
    static QByteArray read_bytes(const QString& path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        return file.readAll();
    }
    // setFileTime needs an open file, so the file is opened ReadWrite only to stamp a chosen
    // modification time.
    static void set_modified(const QString& path, const QDateTime& when) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite)) << path.toStdString();
        ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
    }
    static QString read_text(const QString& path) { return QString::fromUtf8(read_bytes(path)); }
    // Truncate makes shorter content replace the whole file instead of overwriting only its start.
    static void write_bytes(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    // A new service on each call, with no user and the third argument true, unlike the false
    // passed in the cashier test.
    BackupService system_service() const { return BackupService(std::nullopt, nullptr, true, paths_); }
    // Hidden is included so dot-files left in the data folder would also be listed.
    QStringList database_folder_entries() const {
        return QDir(paths_.data_dir()).entryList(QDir::Files | QDir::Hidden);
    }

    std::unique_ptr<talvor::testing::TestDatabase> database_;
    AppPaths paths_;
};

// Clock pinned at 17:30:05 UTC on 4 May; the name shows 00:30:05 on 5 May, seven hours later. The
// folder "manual/nested" does not exist beforehand, so backup has to create it.
TEST_F(BackupServiceTest, ManualBackupIsAVerifiedCopyNamedByLocalTime) {
    PinnedClock clock(QDateTime(QDate(2025, 5, 4), QTime(17, 30, 5), Qt::UTC));
    const QString folder = QDir(database_->environment().root()).filePath(QStringLiteral("manual/nested"));
    const QString path = system_service().backup(folder);
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("pos_backup_20250505_003005.db"));
    EXPECT_EQ(marker_of(path), QStringLiteral("live"));
    // The copy and, beside it, the digest of exactly the verified bytes.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files),
              (QStringList{QStringLiteral("pos_backup_20250505_003005.db"),
                           QStringLiteral("pos_backup_20250505_003005.db.sha256")}));
    // The sidecar has one line: the hex digest, two spaces, the bare file name and a newline.
    EXPECT_EQ(read_text(BackupService::checksum_path(path)),
              file_sha256_hex(path) + QStringLiteral("  pos_backup_20250505_003005.db\n"));
    EXPECT_EQ(BackupService::checksum_state(path), ChecksumState::Matches);
}

// The marker is changed after the backup, so a later live_marker tells whether a restore took
// place.
TEST_F(BackupServiceTest, AChecksumCatchesDamageTheIntegrityCheckCannotSee) {
    set_marker(QStringLiteral("harga 1500"));
    const QString folder = QDir(database_->environment().root()).filePath(QStringLiteral("sidecar"));
    const QString backup = system_service().backup(folder);
    set_marker(QStringLiteral("live again"));

    // One digit inside a stored text: still a sound database, but no longer the copy that was made.
    QByteArray bytes = read_bytes(backup);
    // Searches the raw file bytes for the stored text; the test stops if SQLite did not keep it
    // verbatim.
    const qsizetype at = bytes.indexOf("harga 1500");
    ASSERT_GE(at, 0);
    // Offset 6 is past "harga " and lands on the '1', so the value becomes "harga 9500".
    bytes[at + 6] = '9';
    write_bytes(backup, bytes);
    EXPECT_EQ(marker_of(backup), QStringLiteral("harga 9500"));
    // The edited file still passes validation, so only the sidecar digest can tell it apart from
    // the copy that was made.
    EXPECT_TRUE(system_service().validate_database(backup));
    EXPECT_EQ(BackupService::checksum_state(backup), ChecksumState::Mismatch);

    const RestoreOutcome refused = system_service().restore(backup);
    const QString message = refused.message.value_or(QString());
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(message.startsWith(QStringLiteral("Restore gagal. Database lama tetap dipertahankan.")))
        << message.toStdString();
    // The refusal comes before any pre-restore copy is taken: the live marker is unchanged and the
    // restore-backups folder was never created.
    EXPECT_EQ(live_marker(), QStringLiteral("live again"));
    EXPECT_FALSE(QDir(paths_.restore_backups_dir()).exists());

    // A sidecar that holds no digest refuses as well; without one the copy is taken on its own word.
    write_bytes(BackupService::checksum_path(backup), "bukan checksum\n");
    EXPECT_EQ(BackupService::checksum_state(backup), ChecksumState::Unreadable);
    EXPECT_FALSE(system_service().restore(backup).ok);
    EXPECT_EQ(live_marker(), QStringLiteral("live again"));
    QFile::remove(BackupService::checksum_path(backup));
    EXPECT_EQ(BackupService::checksum_state(backup), ChecksumState::Missing);
    // With the sidecar gone the state is Missing, and the restore goes ahead with the edited
    // content.
    const RestoreOutcome restored = system_service().restore(backup);
    const QString& pre_restore = restored.pre_restore;
    ASSERT_TRUE(restored.ok) << restored.message.value_or(QString()).toStdString();
    EXPECT_EQ(live_marker(), QStringLiteral("harga 9500"));
    // The pre-restore copy taken during that restore gets a sidecar of its own, which matches.
    EXPECT_EQ(BackupService::checksum_state(pre_restore), ChecksumState::Matches);
}

// Three files with distinct modification times check the order: older set to 1 May, foreign to 2
// May, and the automatic backup written last.
TEST_F(BackupServiceTest, ListNamesEveryBackupNewestFirstWithItsChecksum) {
    PinnedClock clock(QDateTime(QDate(2025, 5, 4), QTime(17, 30, 5), Qt::UTC));
    const QString folder = paths_.backups_dir();
    const QString older = system_service().backup(folder);
    set_modified(older, QDateTime(QDate(2025, 5, 1), QTime(8, 0), Qt::UTC));
    // A copy under a subfolder, with a name outside the backup pattern, is still listed.
    const QString foreign = QDir(folder).filePath(QStringLiteral("restore/salinan_lain.db"));
    QDir().mkpath(QFileInfo(foreign).absolutePath());
    ASSERT_TRUE(QFile::copy(older, foreign));
    set_modified(foreign, QDateTime(QDate(2025, 5, 2), QTime(8, 0), Qt::UTC));
    const QString newest = system_service().auto_backup_once_today();

    const std::vector<BackupEntry> listed = system_service().list_backups();
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0].path, newest);
    EXPECT_EQ(listed[1].path, foreign);
    EXPECT_EQ(listed[2].path, older);
    EXPECT_EQ(listed[0].has_checksum, true);
    // The copied file got no sidecar, so it is the only entry without one.
    EXPECT_EQ(listed[1].has_checksum, false);
    EXPECT_EQ(listed[2].has_checksum, true);
    EXPECT_EQ(listed[2].size, QFileInfo(older).size());
    // The second argument caps the number of entries returned.
    EXPECT_EQ(system_service().list_backups(std::nullopt, 1).size(), 1u);
}

// With the clock at 17:00 UTC on 4 May, the local time is 00:00:00 on 5 May, hence the name ending
// 20250505_000000.
TEST_F(BackupServiceTest, AutomaticBackupOncePerDayWithRetention) {
    const QString folder = paths_.backups_dir();
    QDir().mkpath(folder);
    // 30 automatic backups of earlier days, oldest first, and two files of other kinds.
    const QDateTime base(QDate(2025, 3, 1), QTime(1, 0), Qt::UTC);
    // Files are named for 1 to 30 March, with modification times one day apart from 1 March 01:00
    // UTC, so the first file is both the oldest by name and the oldest by time.
    for (int i = 0; i < 30; ++i) {
        const QString name =
            QStringLiteral("pos_auto_backup_202503%1_080000.db").arg(i + 1, 2, 10, QLatin1Char('0'));
        QFile file(QDir(folder).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        file.flush();  // a later flush on close would move the modification time again
        file.setFileTime(base.addDays(i), QFileDevice::FileModificationTime);
    }
    // A manual-backup name and a text file, both far older, check that pruning only touches
    // automatic backups.
    for (const QString& other :
         {QStringLiteral("pos_backup_20250101_000000.db"), QStringLiteral("notes.txt")}) {
        QFile file(QDir(folder).filePath(other));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.setFileTime(base.addDays(-100), QFileDevice::FileModificationTime);
    }

    PinnedClock clock(QDateTime(QDate(2025, 5, 4), QTime(17, 0, 0), Qt::UTC));
    BackupService service = system_service();
    const QString first = service.auto_backup_once_today();
    EXPECT_EQ(QFileInfo(first).fileName(), QStringLiteral("pos_auto_backup_20250505_000000.db"));
    EXPECT_EQ(marker_of(first), QStringLiteral("live"));

    const QStringList automatic =
        QDir(folder).entryList({QStringLiteral("pos_auto_backup_*.db")}, QDir::Files);
    EXPECT_EQ(automatic.size(), BackupService::AUTO_BACKUP_KEEP);
    EXPECT_FALSE(
        automatic.contains(QStringLiteral("pos_auto_backup_20250301_080000.db")));  // the oldest went
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("pos_backup_20250101_000000.db"))));
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("notes.txt"))));

    // Later the same local day: the existing file is returned and nothing is written.
    Clock::advance_ms(6 * 3600 * 1000);
    set_marker(QStringLiteral("changed"));
    EXPECT_EQ(service.auto_backup_once_today(), first);
    EXPECT_EQ(marker_of(first), QStringLiteral("live"));
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("pos_auto_backup_*.db")}, QDir::Files).size(), 30);

    // The automatic backup just made counts as the last backup.
    const std::optional<BackupInfo> last = service.last_backup_info();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->path, first);
}

// A cashier session with the third argument false: each of the three operations throws
// PermissionError.
TEST_F(BackupServiceTest, CashierCannotBackUpOrRestore) {
    const UserRef cashier =
        SessionRegistry::issue(UserRecord{7, QStringLiteral("kasir1"), QStringLiteral("kasir")});
    BackupService service(std::nullopt, cashier, false, paths_);
    const QString folder = QDir(database_->environment().root()).filePath(QStringLiteral("denied"));
    EXPECT_THROW(service.backup(folder), PermissionError);
    EXPECT_THROW(service.auto_backup_once_today(folder), PermissionError);
    EXPECT_THROW(service.restore(paths_.database_path()), PermissionError);
    // The target folder is never created, so the refusal comes before any file work.
    EXPECT_FALSE(QFileInfo::exists(folder));
    SessionRegistry::revoke(cashier);
}

// The copied file has debt_payments dropped, so it is still valid SQLite but lacks a table the
// check requires.
TEST_F(BackupServiceTest, RefusedRestoreLeavesTheLiveDatabaseUnchanged) {
    // A valid SQLite file that passes the integrity check but lacks a required table.
    const QString source = QDir(database_->environment().root()).filePath(QStringLiteral("foreign.db"));
    const QString backup =
        system_service().backup(QDir(database_->environment().root()).filePath(QStringLiteral("b")));
    QFile::copy(backup, source);
    {
        auto connection = Connection::open(source);
        Cursor(connection).execute(QStringLiteral("DROP TABLE debt_payments"));
    }
    BackupService service = system_service();
    // A missing path raises ValueError, a different type from the DatabaseError raised for a bad
    // database.
    EXPECT_THROW(service.validate_database(QStringLiteral("/nonexistent/x.db")), ValueError);
    try {
        service.validate_database(source);
        FAIL() << "validation passed";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.message(),
                  QStringLiteral("File restore bukan database POS yang valid: Database restore tidak "
                                 "memiliki tabel wajib: debt_payments"));
    }
    // restore does not throw; it reports the failure in the outcome, and the message carries an
    // error code after the fixed prefix.
    const RestoreOutcome refused = service.restore(source);
    const QString message = refused.message.value_or(QString());
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(
        message.startsWith(QStringLiteral("Restore gagal. Database lama tetap dipertahankan.\nKode error: ")))
        << message.toStdString();
    EXPECT_EQ(live_marker(), QStringLiteral("live"));
    // After a refused restore the live connection is open again and still points at the old data.
    EXPECT_TRUE(Database::connection_open());
}

// The backup holds "live"; the marker is then changed, so after the restore the live file should
// read "live" and the pre-restore copy "after backup".
TEST_F(BackupServiceTest, RestoreSwapsInTheSourceAndKeepsAPreRestoreCopy) {
    const QString saved =
        system_service().backup(QDir(database_->environment().root()).filePath(QStringLiteral("b")));
    set_marker(QStringLiteral("after backup"));

    const RestoreOutcome restored = system_service().restore(saved);
    const QString& pre_restore = restored.pre_restore;
    ASSERT_TRUE(restored.ok) << restored.message.value_or(QString()).toStdString();
    // Reading the backups leaves nothing beside them.
    for (const QString& file : {saved, pre_restore}) {
        for (const QString& companion : {QStringLiteral("-wal"), QStringLiteral("-shm")})
            EXPECT_FALSE(QFileInfo::exists(file + companion)) << (file + companion).toStdString();
    }
    EXPECT_EQ(live_marker(), QStringLiteral("live"));
    EXPECT_EQ(marker_of(pre_restore), QStringLiteral("after backup"));
    EXPECT_TRUE(pre_restore.startsWith(paths_.restore_backups_dir()));
    // No temporary ".restore_" file may be left in the data folder after a successful swap.
    for (const QString& name : database_folder_entries()) {
        EXPECT_FALSE(name.contains(QStringLiteral(".restore_"))) << name.toStdString();
    }
    // After a restore, last_backup_info points at the pre-restore copy.
    EXPECT_EQ(system_service().last_backup_info()->path, pre_restore);
}

// The backup is given migration version 26 and the marker "future"; the restore is refused and the
// live file stays at version 25 with the marker "current".
TEST_F(BackupServiceTest, RestoreOfANewerSchemaIsRolledBack) {
    const QString newer =
        system_service().backup(QDir(database_->environment().root()).filePath(QStringLiteral("n")));
    {
        auto connection = Connection::open(newer);
        Cursor cursor(connection);
        cursor.execute(
            QStringLiteral("INSERT INTO schema_migrations (version, name, applied_at) "
                           "VALUES (26, 'future', '2030-01-01 00:00:00')"));
        cursor.execute(QStringLiteral("UPDATE app_settings SET value = 'future' WHERE key = 'marker'"));
    }
    set_marker(QStringLiteral("current"));
    const RestoreOutcome refused = system_service().restore(newer);
    const QString message = refused.message.value_or(QString());
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(message.startsWith(QStringLiteral("Restore gagal. Database lama tetap dipertahankan.")))
        << message.toStdString();
    EXPECT_EQ(live_marker(), QStringLiteral("current"));
    Database db;
    EXPECT_EQ(db.schema_version(), 25);
}

}  // namespace
