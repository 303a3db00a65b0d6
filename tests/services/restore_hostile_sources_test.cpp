/*
 * Tests that a restore refuses any source file that holds more than the program's own schema
 * objects, or rows that break a CHECK constraint, and that each refusal leaves the live file, the
 * admin session and the restore-backups folder untouched. The fixture writes a 'live' marker into
 * a fresh database and takes a verified base backup. Each tampered source is a copy of that backup
 * and its sidecar, changed through a plain connection; the sidecar can then be left stale,
 * recomputed or removed. Further tests check that an older file gets the program's triggers on
 * restore, that every checker gives one CHECK verdict, that the backup right guards every
 * operation but last_backup_info, and that validation leaves no -wal or -shm files.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>

#include "database/database.h"
#include "database/schema_audit.h"
#include "database/sqlite_copy.h"
#include "services/backup_service.h"
#include "services/data_check_service.h"
#include "services/startup_verification.h"
#include "support/builders.h"
#include "support/test_database.h"
#include "utils/app_paths.h"
#include "utils/errors.h"
#include "utils/file_digest.h"

// A restore source brings data, never code: every file that holds anything but the program's own
// schema objects is refused, however its checksum sidecar was made, and the live file stays as it was.
namespace talvor::testing {
namespace {

class RestoreHostileSourcesTest : public ::testing::Test {
  protected:
    // The paths must be configured before Database::configure_path reads them, and the marker must
    // be written before the base backup is taken, so that every copy carries 'live' unless a
    // tamper step changes it.
    void SetUp() override {
        database_ = std::make_unique<TestDatabase>(false);
        AppPaths::reset();
        paths_ = AppPaths::configure(AppPaths::default_paths());
        Database::configure_path(paths_.database_path(), paths_);
        admin_ = session_for(users_.admin());
        kasir_ = session_for(users_.kasir());
        Database db;
        // The marker is how the tests tell whether the live file was replaced: tampered copies set
        // it to 'tampered' or 'older'.
        db.cursor().execute(
            QStringLiteral("INSERT OR REPLACE INTO app_settings (key, value) VALUES ('marker', 'live')"));
        // The base backup comes from the system service, which has no user, so its right to back
        // up is never in question; base_backup_ holds the path it returns.
        base_backup_ = system_service().backup(folder(QStringLiteral("base")));
    }
    // Sessions are cleared and the shared connection is closed before the test database is
    // destroyed, so no handle outlives its file.
    void TearDown() override {
        SessionRegistry::clear();
        Database::close_connection();
        AppPaths::reset();
        database_.reset();
    }

    QString folder(const QString& name) const { return QDir(database_->environment().root()).filePath(name); }
    BackupService system_service() const { return BackupService(std::nullopt, nullptr, true, paths_); }
    // This service carries the admin session, so each call here goes through that user's rights
    // rather than the system's.
    BackupService admin_service() const { return BackupService(std::nullopt, admin_, false, paths_); }

    // A copy of the verified backup with its sidecar, changed by `tamper` through a plain connection.
    QString tampered_copy(const QString& name, const std::function<void(Cursor&)>& tamper) const {
        // Each name gets its own file under "sources". Any earlier file and sidecar are removed
        // first because QFile::copy will not overwrite an existing file.
        const QString path = QDir(folder(QStringLiteral("sources"))).filePath(name + QStringLiteral(".db"));
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile::remove(path);
        QFile::remove(BackupService::checksum_path(path));
        EXPECT_TRUE(QFile::copy(base_backup_, path));
        // The copied sidecar still holds the base backup's digest, so any change made by `tamper`
        // leaves it stale.
        EXPECT_TRUE(QFile::copy(BackupService::checksum_path(base_backup_), BackupService::checksum_path(path)));
        OpenOptions options;
        // The copy is opened without the program's settings.
        options.apply_settings = false;
        auto connection = Connection::open(path, options);
        Cursor cursor(connection);
        tamper(cursor);
        // The cursor and connection are closed before the path is returned, so the file is
        // complete on disk when a restore reads it.
        cursor.close();
        connection->close();
        return path;
    }
    static void recompute_sidecar(const QString& path) {
        QFile sidecar(BackupService::checksum_path(path));
        ASSERT_TRUE(sidecar.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The sidecar line is the digest, two spaces, the file name and a newline, e.g. "<hex
        // digest>  hostile_2.db\n", so it matches the changed file again.
        sidecar.write((file_sha256_hex(path) + QStringLiteral("  ") + QFileInfo(path).fileName() + u'\n').toUtf8());
    }
    // The live file as it lies on disk, with the write-ahead log folded in first.
    static QString live_digest() {
        Database db;
        // The TRUNCATE checkpoint moves committed pages from the log into the main file, so two
        // reads of the same data give the same digest.
        db.cursor().execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")).fetchall();
        return file_sha256_hex(Database::database_path());
    }
    static QString live_marker() {
        Database db;
        return db.cursor().scalar(QStringLiteral("SELECT value FROM app_settings WHERE key = 'marker'")).toString();
    }
    // Gives the alphabetically first trigger on `table`, or an empty string if there is none.
    static QString trigger_on(Cursor& cursor, const QString& table) {
        return cursor
            .scalar(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger' AND tbl_name = ? "
                                   "ORDER BY name LIMIT 1"),
                    {table})
            .toString();
    }
    static void break_check_constraint(Cursor& cursor) {
        // Turning the checks off lets this cashier_shifts row in despite the table's CHECK
        // constraints; the "CHECK violation" verdict names that table.
        cursor.execute(QStringLiteral("PRAGMA ignore_check_constraints = ON"));
        cursor.execute(
            QStringLiteral("INSERT INTO cashier_shifts (user_id, username_snapshot, role_snapshot, opening_cash, "
                           "opened_at, status, opened_by) VALUES (1, 'pemilik.awal', 'admin', -5, "
                           "'2026-01-01 01:00:00', 'OPEN', 1)"));
    }

    std::unique_ptr<TestDatabase> database_;
    AppPaths paths_;
    UserBuilder users_;
    UserRef admin_;
    UserRef kasir_;
    QString base_backup_;
};

TEST_F(RestoreHostileSourcesTest, EveryHostileSourceIsRefusedAndTheLiveFileStaysUnchanged) {
    struct Case {
        const char* name;
        std::function<void(Cursor&)> tamper;
        QString validation;  // what validation says once the sidecar matches the file again
    };
    // Messages are matched with contains(), so a schema verdict only needs this prefix plus the
    // object it names.
    const QString schema = QStringLiteral("Pemeriksaan objek skema gagal: ");
    const std::vector<Case> cases{
        {"extra trigger",
         [](Cursor& c) {
             c.execute(QStringLiteral("CREATE TRIGGER promote_cashier AFTER INSERT ON audit_logs BEGIN "
                                      "UPDATE users SET role = 'admin' WHERE username = 'kasir'; END"));
         },
         schema + QStringLiteral("trigger promote_cashier bukan bagian dari aplikasi")},
        {"extra view",
         [](Cursor& c) {
             c.execute(QStringLiteral("CREATE VIEW user_hashes AS SELECT username, password_hash FROM users"));
         },
         schema + QStringLiteral("view user_hashes bukan bagian dari aplikasi")},
        {"extra index",
         [](Cursor& c) { c.execute(QStringLiteral("CREATE INDEX idx_products_lower_name ON products(lower(name))")); },
         schema + QStringLiteral("index idx_products_lower_name bukan bagian dari aplikasi")},
        {"trigger with an unknown function",
         [](Cursor& c) {
             c.execute(QStringLiteral("CREATE TRIGGER sale_hook BEFORE INSERT ON transactions BEGIN "
                                      "SELECT missing_function(NEW.id); END"));
         },
         schema + QStringLiteral("trigger sale_hook bukan bagian dari aplikasi")},
        {"replaced program trigger",
         [](Cursor& c) {
             // The name of a program trigger is kept, so only its body differs; since that name is
             // not fixed, the expected verdict stops at "trigger ".
             const QString name = trigger_on(c, QStringLiteral("inventory_movements"));
             c.execute(QStringLiteral("DROP TRIGGER %1").arg(name));
             // RAISE(IGNORE) silently drops every insert into the stock ledger.
             c.execute(QStringLiteral("CREATE TRIGGER %1 BEFORE INSERT ON inventory_movements BEGIN "
                                      "SELECT RAISE(IGNORE); END")
                           .arg(name));
         },
         schema + QStringLiteral("trigger ")},
        {"CHECK violation", break_check_constraint,
         QStringLiteral("Pemeriksaan CHECK constraint gagal pada tabel: cashier_shifts")},
        {"future schema",
         [](Cursor& c) {
             // Version 26 is newer than the 25 that the program's schema reaches in the older-file
             // test.
             c.execute(QStringLiteral("INSERT INTO schema_migrations (version, name, applied_at) "
                                      "VALUES (26, 'future', '2030-01-01 00:00:00')"));
         },
         schema + QStringLiteral("versi skema 26 lebih baru")},
    };
    // Stale keeps the base backup's digest, Recomputed matches the changed file, and Removed
    // leaves no sidecar at all.
    enum class Sidecar { Stale, Recomputed, Removed };
    // Taken once: every round must leave the live file byte for byte as it was.
    const QString digest = live_digest();
    int n = 0;
    for (const Case& hostile : cases) {
        for (const Sidecar sidecar : {Sidecar::Stale, Sidecar::Recomputed, Sidecar::Removed}) {
            // The trace shows the sidecar state as 0, 1 or 2, in enum order.
            SCOPED_TRACE(std::string(hostile.name) + " sidecar " + std::to_string(static_cast<int>(sidecar)));
            // Seven cases in three sidecar states make 21 rounds, each on a fresh file hostile_1
            // to hostile_21.
            const QString source = tampered_copy(QStringLiteral("hostile_%1").arg(++n), hostile.tamper);
            if (sidecar == Sidecar::Recomputed) recompute_sidecar(source);
            if (sidecar == Sidecar::Removed) QFile::remove(BackupService::checksum_path(source));
            // The expected text is what validation says once the sidecar matches the file again,
            // so the stale state is only checked through restore.
            if (sidecar != Sidecar::Stale) {
                try {
                    admin_service().validate_database(source);
                    ADD_FAILURE() << "validation passed";
                } catch (const DatabaseError& error) {
                    EXPECT_TRUE(error.message().contains(hostile.validation)) << error.message().toStdString();
                }
            }
            // Restore must fail in all three sidecar states, with the fixed "old database kept"
            // prefix.
            const RestoreOutcome restored = admin_service().restore(source);
            const QString message = restored.message.value_or(QString());
            EXPECT_FALSE(restored.ok);
            EXPECT_TRUE(message.startsWith(QStringLiteral("Restore gagal. Database lama tetap dipertahankan.\nKode error: ")))
                << message.toStdString();
            EXPECT_EQ(live_digest(), digest);
            EXPECT_EQ(live_marker(), QStringLiteral("live"));
            // A refused restore must not end the admin's session.
            EXPECT_TRUE(SessionRegistry::is_active(admin_));
            // Refused before anything was copied: no pre-restore copy, no -wal or -shm beside the source.
            EXPECT_TRUE(QDir(paths_.restore_backups_dir()).entryList(QDir::Files).isEmpty());
            EXPECT_FALSE(QFileInfo::exists(source + QStringLiteral("-wal")));
            EXPECT_FALSE(QFileInfo::exists(source + QStringLiteral("-shm")));
        }
    }
    // A changed value under the sidecar of the original: the checksum alone refuses it.
    const QString stale = tampered_copy(QStringLiteral("stale"), [](Cursor& c) {
        c.execute(QStringLiteral("UPDATE app_settings SET value = 'tampered' WHERE key = 'marker'"));
    });
    EXPECT_FALSE(admin_service().restore(stale).ok);
    EXPECT_EQ(live_digest(), digest);
}

// A file that looks like version 24 must be upgraded on restore, and the program's own trigger
// must take the place of the one that swallows every movement.
TEST_F(RestoreHostileSourcesTest, AnOlderFileGetsTheProgramsTriggersBeforeItIsUsed) {
    QString replaced;
    const auto older = [&replaced](Cursor& c) {
        // Version 24 with the stock ledger's trigger made to swallow every movement.
        c.execute(QStringLiteral("DELETE FROM schema_migrations WHERE version = 25"));
        replaced = trigger_on(c, QStringLiteral("inventory_movements"));
        c.execute(QStringLiteral("DROP TRIGGER %1").arg(replaced));
        c.execute(QStringLiteral("CREATE TRIGGER %1 BEFORE INSERT ON inventory_movements BEGIN "
                                 "SELECT RAISE(IGNORE); END")
                      .arg(replaced));
        c.execute(QStringLiteral("UPDATE app_settings SET value = 'older' WHERE key = 'marker'"));
    };
    // The same older file with a foreign trigger is still refused despite a matching sidecar:
    // being older does not excuse extra objects.
    const QString extra = tampered_copy(QStringLiteral("older_extra"), [&older](Cursor& c) {
        older(c);
        c.execute(QStringLiteral("CREATE TRIGGER promote_cashier AFTER INSERT ON audit_logs BEGIN "
                                 "UPDATE users SET role = 'admin' WHERE username = 'kasir'; END"));
    });
    recompute_sidecar(extra);
    EXPECT_FALSE(admin_service().restore(extra).ok);
    EXPECT_EQ(live_marker(), QStringLiteral("live"));

    const QString source = tampered_copy(QStringLiteral("older"), older);
    recompute_sidecar(source);
    const RestoreOutcome restored = admin_service().restore(source);
    ASSERT_TRUE(restored.ok) << restored.message.value_or(QString()).toStdString();
    // The older file was restored, not just checked.
    EXPECT_EQ(live_marker(), QStringLiteral("older"));
    Database db;
    EXPECT_EQ(db.schema_version(), 25);
    QString program_sql;
    // The program's expected SQL for the replaced trigger name must match what the restored file
    // now holds.
    for (const schema_audit::SchemaObject& object : schema_audit::program_schema(25)) {
        if (object.type == QStringLiteral("trigger") && object.name == replaced) program_sql = object.sql;
    }
    ASSERT_FALSE(program_sql.isEmpty());
    EXPECT_EQ(db.cursor()
                  .scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = ?"), {replaced})
                  .toString(),
              program_sql);
    // The whole restored database must also pass judge_database.
    EXPECT_TRUE(judge_database(db.cursor()).sound()) << judge_database(db.cursor()).message().toStdString();
}

// The same CHECK verdict must come from restore validation, backup verification, the start-up
// check and both paths of the data check.
TEST_F(RestoreHostileSourcesTest, OneVerdictOnAFileBreakingACheckConstraint) {
    const QString file = tampered_copy(QStringLiteral("check"), break_check_constraint);
    // With no sidecar, validation goes straight to the file's contents.
    QFile::remove(BackupService::checksum_path(file));
    const QString verdict = QStringLiteral("Pemeriksaan CHECK constraint gagal pada tabel: cashier_shifts");

    // Restore validation.
    try {
        system_service().validate_database(file);
        ADD_FAILURE() << "validation passed";
    } catch (const DatabaseError& error) {
        EXPECT_TRUE(error.message().contains(verdict)) << error.message().toStdString();
    }
    // Backup verification: the copy is refused and nothing is left.
    const QString copies = folder(QStringLiteral("copies"));
    try {
        // A service built on the bad file must refuse to copy it and leave the target folder
        // empty.
        BackupService(file, nullptr, true, paths_).backup(copies);
        ADD_FAILURE() << "backup passed";
    } catch (const DatabaseError& error) {
        EXPECT_TRUE(error.message().contains(verdict)) << error.message().toStdString();
    }
    EXPECT_TRUE(QDir(copies).entryList(QDir::Files).isEmpty());
    // The start-up check.
    StartupVerification startup(file, paths_, false);
    EXPECT_FALSE(startup.run().sound());
    // "Periksa Data", on the interface thread and as its background job.
    Database::configure_path(file, paths_);
    const DataCheckService data_check(admin_);
    // The second entry calls the job returned by background_check, so both paths are held to the
    // same first DATABASE finding.
    for (const std::vector<LedgerDisagreement>& found : {data_check.check_ledgers(), data_check.background_check()()}) {
        ASSERT_FALSE(found.empty());
        EXPECT_EQ(found.front().kind, QStringLiteral("DATABASE"));
        EXPECT_TRUE(found.front().text.contains(verdict)) << found.front().text.toStdString();
    }
}

// Both the kasir user and a service with no session must be refused everything except
// last_backup_info.
TEST_F(RestoreHostileSourcesTest, EveryOperationButTheLastBackupLineNeedsTheBackupRight) {
    const QString dir = folder(QStringLiteral("auto"));
    QDir().mkpath(dir);
    // One file more than AUTO_BACKUP_KEEP, so expiry would have one to delete if it ran.
    for (int i = 0; i < BackupService::AUTO_BACKUP_KEEP + 1; ++i) {
        // Days are zero-padded to two digits: i = 0 gives 20260101.
        QFile file(QDir(dir).filePath(QStringLiteral("pos_auto_backup_202601%1_080000.db").arg(i + 1, 2, 10, QLatin1Char('0'))));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString target = QDir(folder(QStringLiteral("denied"))).filePath(QStringLiteral("copy.db"));
    // A default UserRef tests as false, which is the "no session" case.
    for (const UserRef& who : {kasir_, UserRef()}) {
        SCOPED_TRACE(who ? "cashier" : "no session");
        BackupService service(std::nullopt, who, false, paths_);
        const std::vector<std::pair<const char*, std::function<void()>>> operations{
            {"backup", [&] { service.backup(folder(QStringLiteral("denied"))); }},
            {"auto_backup_once_today", [&] { service.auto_backup_once_today(dir); }},
            {"restore", [&] { service.restore(base_backup_); }},
            {"backup_to", [&] { service.backup_to(target); }},
            {"backup_to with control", [&] { service.backup_to(target, CopyControl{}); }},
            {"list_backups", [&] { service.list_backups(dir); }},
            {"expire_auto_backups", [&] { service.expire_auto_backups(dir); }},
            {"validate_database", [&] { service.validate_database(base_backup_); }},
            {"todays_auto_backup", [&] { service.todays_auto_backup(dir); }},
            {"auto_backup_path", [&] { service.auto_backup_path(dir); }},
        };
        for (const auto& [name, operation] : operations) {
            EXPECT_THROW(operation(), PermissionError) << name;
        }
        // The one call allowed without the right; it finds a file among those made above.
        EXPECT_TRUE(service.last_backup_info(dir).has_value());
    }
    // Nothing was deleted by expiry, nothing was created under "denied", no pre-restore copy was
    // made and the live file was not replaced.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files).size(), BackupService::AUTO_BACKUP_KEEP + 1);
    EXPECT_FALSE(QFileInfo::exists(folder(QStringLiteral("denied"))));
    EXPECT_TRUE(QDir(paths_.restore_backups_dir()).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(live_marker(), QStringLiteral("live"));
}

TEST_F(RestoreHostileSourcesTest, ValidatingABackupLeavesNoCompanionFiles) {
    const QString folder_of_backup = QFileInfo(base_backup_).absolutePath();
    EXPECT_TRUE(system_service().validate_database(base_backup_));
    // Hidden files are listed too, so no companion file that validation left next to the backup is
    // missed.
    for (const QString& name : QDir(folder_of_backup).entryList(QDir::Files | QDir::Hidden)) {
        EXPECT_FALSE(name.endsWith(QStringLiteral("-wal")) || name.endsWith(QStringLiteral("-shm"))) << name.toStdString();
    }
}

}  // namespace
}  // namespace talvor::testing
