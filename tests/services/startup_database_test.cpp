/*
 * Tests the startup coordinator that decides which database file the application opens. It uses
 * the canonical file in the data folder, adopts a single earlier database from the install or
 * resource folder by copying it, asks before creating a new one, and refuses conflicts or unsafe
 * sources without touching any file. Scene builds each case's temporary folders and configures the
 * process-wide AppPaths. Later tests run start_database to check schema-version limits, the backup
 * taken before migrations, data left in a WAL, and the check run after startup.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <functional>
#include <map>

#include "database/baseline_schema.h"
#include "database/connection.h"
#include "database/database.h"
#include "database/schema_utils.h"
#include "services/startup_database_coordinator.h"
#include "services/startup_verification.h"
#include "support/temp_environment.h"
#include "utils/app_paths.h"
#include "utils/errors.h"
#include "utils/logging.h"

using namespace talvor;
using namespace Qt::Literals::StringLiterals;

namespace {

using Snapshot = std::map<QString, QString>;

// Hashes with the coordinator's own function, so comparisons with marker and backup digests use
// the same format.
QString sha_of(const QString& path) {
    return StartupDatabaseCoordinator::file_sha256(path);
}

// Every file below `dir` (hidden ones included) with the SHA-256 of its bytes.
Snapshot snapshot(const QString& dir) {
    // Keyed by relative path, so equal snapshots mean no file was added, removed or changed in
    // content. Empty folders do not appear.
    Snapshot files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files[QDir(dir).relativeFilePath(path)] = sha_of(path);
    }
    return files;
}

// wal=true applies the connection settings, which the tests rely on to put the file in WAL mode.
// Otherwise the file is opened without them.
std::shared_ptr<Connection> open_raw(const QString& path, bool wal = false) {
    OpenOptions options;
    options.apply_settings = wal;
    return Connection::open(path, options);
}

// Runs raw statements outside the application's startup path, to plant rows or damage that the
// coordinator must then detect.
void execute(const QString& path, const QStringList& statements) {
    auto connection = open_raw(path);
    Cursor cursor(connection);
    for (const QString& sql : statements)
        cursor.execute(sql);
    cursor.close();
    connection->close();
}

// The ten tables of an earlier release with one administrator, no schema_migrations: version 0.
void create_old_release_database(const QString& path, bool wal = false) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    auto connection = open_raw(path, wal);
    Cursor cursor(connection);
    // Builds the baseline tables without recording any migration.
    baseline::create_tables(cursor);
    cursor.execute(u"INSERT INTO users (username, password_hash, role) VALUES ('owner', 'x', 'admin')"_s);
    cursor.close();
    connection->close();
}

// A database of the current version, created and migrated through the shared connection.
void create_current_database(const QString& path) {
    // Points the shared connection at this file with a scratch folder beside it. The empty block
    // constructs and destroys a Database, and close_connection then releases the file so it can be
    // copied or reopened.
    Database::configure_path(path, std::optional<QString>(QFileInfo(path).absolutePath() + u"/scratch"_s));
    { Database db; }
    Database::close_connection();
}

// Reads the version over a raw connection, so a backup can be checked without going through
// Database.
int version_of(const QString& path) {
    auto connection = open_raw(path);
    Cursor cursor(connection);
    return schema::schema_version(cursor);
}

// Formats a thrown TalvorError as its type name, a colon and its message, so one string compares
// both. Other exception types are not caught.
QString message_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const TalvorError& error) {
        return QString::fromLatin1(error.type_name()) + u": "_s + error.message();
    }
    return u"(no error)"_s;
}

// A temporary application environment with an install folder and a separate resource folder.
class Scene {
  public:
    // configure installs these paths process-wide, so one Scene should exist at a time. The loops
    // below create one per case inside the loop body.
    Scene() {
        QDir().mkpath(install_dir());
        QDir().mkpath(bundle_dir());
        paths_ = AppPaths::configure(
            AppPaths::with_layout(install_dir(), bundle_dir(), env_.local_app_data() + u"/TALVOR POS"_s,
                                  env_.user_profile() + u"/Documents/TALVOR POS/Exports"_s));
    }
    // Closes the shared connection and restores the default paths, so the next case starts from no
    // global state.
    ~Scene() {
        Database::close_connection();
        AppPaths::reset();
    }
    // Copying would run the destructor twice against the same global connection and paths.
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    QString install_dir() const { return env_.root() + u"/install"_s; }
    QString bundle_dir() const { return env_.root() + u"/bundle"_s; }
    QString install_db() const { return install_dir() + u"/pos.db"_s; }
    QString bundle_db() const { return bundle_dir() + u"/pos.db"_s; }
    const AppPaths& paths() const { return paths_; }
    QString canonical() const { return paths_.database_path(); }
    StartupDatabaseCoordinator coordinator() const { return StartupDatabaseCoordinator(paths_); }

    // Adopts the install folder's database once, as an earlier start would have.
    void adopt_install_db() {
        create_old_release_database(install_db());
        // With only the install database present, selection adopts it and writes the marker, so
        // the case starts from a recorded adoption.
        coordinator().select_database();
    }

  private:
    talvor::testing::TemporaryEnvironment env_;
    AppPaths paths_;
};

// Nothing found asks the callback once, and a missing callback counts as a no. A canonical file
// alone is used, a single earlier database is adopted, and an adoption whose source is unchanged
// counts as existing. A changed source, an unreadable marker or an unknown earlier database beside
// the canonical gives the two-database conflict, and two earlier databases give their own
// conflict.
TEST(StartupDatabaseSelection, ModesAndConflicts) {
    const QString two_databases =
        u"DatabaseConflictError: Ditemukan dua database. Pilih database melalui prosedur pemulihan yang sah."_s;
    const struct {
        const char* name;
        std::function<void(Scene&)> setup;
        std::optional<bool> answer;  // nullopt: no callback at all
        QString mode;
        QString error;
    } cases[] = {
        {"nothing found, user agrees", [](Scene&) {}, true, u"new"_s, {}},
        {"nothing found, user declines",
         [](Scene&) {},
         false,
         {},
         u"StartupCancelled: Pembuatan database baru dibatalkan."_s},
        {"nothing found, nobody to ask",
         [](Scene&) {},
         std::nullopt,
         {},
         u"StartupCancelled: Pembuatan database baru dibatalkan."_s},
        {"canonical only", [](Scene& s) { create_current_database(s.canonical()); }, true, u"existing"_s, {}},
        {"earlier database only",
         [](Scene& s) { create_old_release_database(s.install_db()); },
         true,
         u"adopted"_s,
         {}},
        {"adopted source unchanged", [](Scene& s) { s.adopt_install_db(); }, true, u"existing"_s, {}},
        {"adopted source changed since",
         [](Scene& s) {
             s.adopt_install_db();
             // Changing the source after adoption makes its hash differ from the source_sha256
             // stored in the marker.
             execute(s.install_db(), {u"INSERT INTO members (name) VALUES ('baru')"_s});
         },
         true,
         {},
         two_databases},
        {"marker unreadable",
         [](Scene& s) {
             s.adopt_install_db();
             QFile marker(s.paths().adoption_marker());
             ASSERT_TRUE(marker.open(QIODevice::WriteOnly | QIODevice::Truncate));
             // Truncated JSON that cannot be parsed.
             marker.write("{\"source_path\": ");
         },
         true,
         {},
         two_databases},
        {"canonical beside an unknown earlier database",
         [](Scene& s) {
             create_current_database(s.canonical());
             create_old_release_database(s.install_db());
         },
         true,
         {},
         two_databases},
        {"earlier databases in install and resource folders",
         [](Scene& s) {
             create_old_release_database(s.install_db());
             create_old_release_database(s.bundle_db());
         },
         true,
         {},
         u"DatabaseConflictError: Ditemukan lebih dari satu kandidat database legacy."_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        c.setup(scene);
        StartupDatabaseCoordinator coordinator = scene.coordinator();
        int asked = 0;
        StartupDatabaseCoordinator::ConfirmNewDatabase confirm;
        // The lambda counts calls with a comma expression and returns the case's answer. Left
        // unset, confirm stays an empty callback.
        if (c.answer) confirm = [&asked, answer = *c.answer] { return ++asked, answer; };

        if (c.error.isEmpty()) {
            EXPECT_EQ(coordinator.select_database(confirm), scene.canonical());
            EXPECT_EQ(coordinator.mode(), c.mode);
        } else {
            EXPECT_EQ(message_of([&] { coordinator.select_database(confirm); }), c.error);
            EXPECT_TRUE(coordinator.mode().isEmpty());
        }
        // Only when there is nothing to use is the user asked, and asking alone creates nothing.
        const bool nothing_found = c.mode == u"new" || c.error.startsWith(u"StartupCancelled");
        EXPECT_EQ(asked, nothing_found && c.answer ? 1 : 0);
        if (nothing_found) {
            EXPECT_TRUE(snapshot(scene.paths().data_root()).empty());
        }
    }
}

// Adoption copies the source byte for byte with its modification time. It leaves the install
// folder and the source's read-only permission untouched, makes the copy writable, and leaves no
// staging or companion file. The JSON marker records the source path, its SHA-256, the canonical
// path and a timestamp with its UTC offset.
TEST(StartupDatabaseAdoption, CopiesTheSourceUnchangedAndWritesTheMarker) {
    Scene scene;
    // A clean database in WAL mode: a plain read-only open would leave "-wal" and "-shm" beside it.
    create_old_release_database(scene.install_db(), true);
    // A fixed past time, so a copy that took the current time would be caught.
    const QDateTime source_modified = QDateTime(QDate(2024, 12, 1), QTime(9, 30), Qt::UTC);
    {
        QFile source(scene.install_db());
        ASSERT_TRUE(source.open(QIODevice::ReadWrite));
        // The time is set while the file is still writable; it is made read-only only afterwards.
        ASSERT_TRUE(source.setFileTime(source_modified, QFileDevice::FileModificationTime));
    }
    // Shipped read-only, as an installer may leave it.
    const auto read_only = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    ASSERT_TRUE(QFile::setPermissions(scene.install_db(), read_only));
    const Snapshot install_before = snapshot(scene.install_dir());
    // Only pos.db, so the WAL setup left no companions before selection.
    ASSERT_EQ(install_before.size(), 1u);
    const QString source_sha = sha_of(scene.install_db());

    StartupDatabaseCoordinator coordinator = scene.coordinator();
    EXPECT_EQ(coordinator.select_database(), scene.canonical());
    EXPECT_EQ(coordinator.mode(), u"adopted"_s);

    // Comparing hashes of the whole install folder catches any -wal or -shm created by reading the
    // source.
    EXPECT_EQ(snapshot(scene.install_dir()), install_before);
    EXPECT_EQ(QFileInfo(scene.install_db()).lastModified(), source_modified);
    EXPECT_EQ(sha_of(scene.canonical()), source_sha);
    EXPECT_EQ(QFileInfo(scene.canonical()).lastModified(), source_modified);
    EXPECT_FALSE(QFileInfo(scene.install_db()).permissions().testFlag(QFileDevice::WriteOwner));
    EXPECT_TRUE(QFileInfo(scene.canonical()).permissions().testFlag(QFileDevice::WriteOwner));
    // No staging file or companion is left in the data folder.
    EXPECT_EQ(QDir(scene.paths().data_dir()).entryList(QDir::Files | QDir::Hidden), QStringList{u"pos.db"_s});

    QFile marker(scene.paths().adoption_marker());
    ASSERT_TRUE(marker.open(QIODevice::ReadOnly));
    const QByteArray text = marker.readAll();
    // Checks the first keys and their order in the raw text, not only the parsed object.
    EXPECT_TRUE(text.startsWith("{\n  \"event\": \"LEGACY_DATABASE_ADOPTED\",\n  \"source_path\": \""))
        << text.toStdString();
    const QJsonObject json = QJsonDocument::fromJson(text).object();
    // The source path is stored in its normalised form.
    EXPECT_EQ(json.value(u"source_path"_s).toString(), normalise_path(scene.install_db()));
    EXPECT_EQ(json.value(u"source_sha256"_s).toString(), source_sha);
    // The digest is 64 uppercase hex characters.
    EXPECT_TRUE(QRegularExpression(u"^[0-9A-F]{64}$"_s).match(source_sha).hasMatch());
    EXPECT_EQ(json.value(u"canonical_path"_s).toString(), scene.canonical());
    const QString adopted_at = json.value(u"adopted_at"_s).toString();
    // An ISO date-time with optional fractional seconds and an explicit offset such as +07:00.
    EXPECT_TRUE(QRegularExpression(uR"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?[+-]\d\d:\d\d$)"_s)
                    .match(adopted_at)
                    .hasMatch())
        << adopted_at.toStdString();
    // No .tmp sibling of the marker remains.
    EXPECT_FALSE(QFile::exists(scene.paths().adoption_marker() + u".tmp"_s));

    // An existing canonical file is never overwritten by a second adoption.
    EXPECT_EQ(message_of([&] { coordinator.adopt_legacy(scene.install_db()); }),
              u"DatabaseConflictError: Database canonical sudah tersedia dan tidak boleh ditimpa."_s);
}

// Asserts that a refused adoption changed nothing anywhere: source folder, canonical file, marker.
void expect_refused_untouched(Scene& scene, const Snapshot& install_before) {
    // Hash comparison shows that even reading the source left no file behind in the install
    // folder.
    EXPECT_EQ(snapshot(scene.install_dir()), install_before);
    EXPECT_FALSE(QFile::exists(scene.canonical()));
    EXPECT_FALSE(QFile::exists(scene.paths().adoption_marker()));
    // Files only: a folder created on the way would not show here.
    EXPECT_TRUE(snapshot(scene.paths().data_root()).empty());
}

// Each unsafe source is refused during selection with its own message, and nothing anywhere
// changes. The sources are unreadable, failing the integrity check, holding dangling foreign keys,
// lacking a users table, or empty.
TEST(StartupDatabaseAdoption, RefusedSourceLeavesEverythingUntouched) {
    const struct {
        const char* name;
        std::function<void(const QString&)> make;
        QString error;
    } cases[] = {
        // A damaged file keeps the plain refusal: nothing the owner can fold back.
        {"not a database",
         [](const QString& path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             // 8192 bytes of one letter, which is not a valid SQLite file.
             file.write(QByteArray(8192, 'x'));
         },
         u"StartupError: Database tidak dapat dibuka dengan aman."_s},
        {"fails the integrity check",
         [](const QString& path) {
             // writable_schema lets the stored index definition change without rebuilding the
             // index, so the index no longer matches the table and the integrity check fails.
             execute(path, {u"CREATE TABLE users (id INTEGER PRIMARY KEY, role TEXT)"_s,
                            u"CREATE INDEX users_role ON users(role)"_s,
                            u"INSERT INTO users (role) VALUES ('admin')"_s, u"PRAGMA writable_schema = ON"_s,
                            u"UPDATE sqlite_master SET sql = 'CREATE INDEX users_role ON users(role || 1)' "
                            u"WHERE name = 'users_role'"_s});
         },
         u"StartupError: Database tidak lulus pemeriksaan integritas."_s},
        {"broken foreign keys",
         [](const QString& path) {
             create_old_release_database(path);
             // A return item pointing at return 99 and product 98, which do not exist; the raw
             // connection accepts the insert.
             execute(
                 path,
                 {u"INSERT INTO return_items (return_id, product_id, qty, subtotal) VALUES (99, 98, 1, 0)"_s});
         },
         u"StartupError: Database legacy memiliki foreign key tidak valid."_s},
        {"no users table", [](const QString& path) { execute(path, {u"CREATE TABLE notes (x TEXT)"_s}); },
         u"StartupError: Database legacy bukan database TALVOR POS yang valid."_s},
        {"empty file",
         [](const QString& path) {
             // Opened for writing and closed again, which leaves a zero-byte file.
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         },
         u"StartupError: Database legacy bukan database TALVOR POS yang valid."_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        c.make(scene.install_db());
        const Snapshot install_before = snapshot(scene.install_dir());

        StartupDatabaseCoordinator coordinator = scene.coordinator();
        EXPECT_EQ(message_of([&] { coordinator.select_database(); }), c.error);
        expect_refused_untouched(scene, install_before);
    }
}

// Log handler at warning level that keeps each message, so a test can compare the exact warnings
// emitted.
class CapturedWarnings final : public LogHandler {
  public:
    CapturedWarnings() : LogHandler(LogLevel::Warning) {}
    QStringList messages;

  protected:
    // Keeps only the message text, not the level or logger name.
    void write(const LogRecord& record) override { messages.append(record.message); }
};

// When committed data still sits in a WAL or a hot journal beside the source, adoption is refused
// with a dedicated error. It names the companion file and its size, tells the owner what to do,
// ends with copy advice for that journal kind, and logs one warning. Nothing is touched.
TEST(StartupDatabaseAdoption, PendingJournalNamesTheFileAndTellsTheOwnerWhatToDo) {
    std::shared_ptr<Connection> writer;  // keeps the "-wal" of the first case alive
    const struct {
        const char* name;
        std::function<void(const QString&)> make;
        QString companion;
        QString copy_advice;
    } cases[] = {
        {"committed data still in -wal",
         [&writer](const QString& path) {
             create_old_release_database(path, true);
             writer = open_raw(path, true);
             Cursor cursor(writer);
             cursor.execute(u"PRAGMA wal_autocheckpoint = 0"_s).fetchall();
             cursor.execute(u"INSERT INTO members (name) VALUES ('hanya di wal')"_s);
             ASSERT_GT(QFileInfo(path + u"-wal"_s).size(), 0);
         },
         u"pos.db-wal"_s, u"salin ketiga filenya bersama-sama: pos.db, pos.db-wal dan pos.db-shm."_s},
        {"hot rollback journal",
         [](const QString& path) {
             create_old_release_database(path);
             QFile journal(path + u"-journal"_s);
             ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
             // Fixed bytes for a non-empty -journal file beside the finished database.
             journal.write(QByteArray::fromHex("d9d505f920a163d7") + QByteArray(504, '\x01'));
         },
         u"pos.db-journal"_s, u"salin juga file pos.db-journal bersamanya."_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        c.make(scene.install_db());
        const Snapshot install_before = snapshot(scene.install_dir());
        // Size read after setup; the expected error and warning both include this exact number.
        const qint64 size = QFileInfo(scene.install_dir() + u"/"_s + c.companion).size();
        ASSERT_GT(size, 0);

        auto warnings = std::make_shared<CapturedWarnings>();
        // Attached only around select_database, so only that call's warnings are captured.
        get_logger(u"talvor.startup"_s).add_handler(warnings);
        StartupDatabaseCoordinator coordinator = scene.coordinator();
        const QString error = message_of([&] { coordinator.select_database(); });
        get_logger(u"talvor.startup"_s).remove_handler(warnings);

        // Not the words of a damaged file: which file holds the data, and how the owner gets it folded back.
        EXPECT_TRUE(error.startsWith(u"LegacyJournalPendingError: "_s)) << error.toStdString();
        EXPECT_TRUE(error.contains(u"file %1 (%2 byte) masih menyimpan data"_s.arg(c.companion).arg(size)))
            << error.toStdString();
        EXPECT_TRUE(error.contains(u"Buka program lama sekali lalu tutup dengan normal"_s))
            << error.toStdString();
        EXPECT_TRUE(error.endsWith(c.copy_advice)) << error.toStdString();
        EXPECT_FALSE(error.contains(u"Database tidak dapat dibuka dengan aman."_s));
        EXPECT_EQ(warnings->messages,
                  QStringList{
                      u"legacy database adoption blocked companion=%1 size=%2"_s.arg(c.companion).arg(size)});
        expect_refused_untouched(scene, install_before);
        // Closes the first case's writer before its Scene is destroyed at the end of the
        // iteration. It is already empty in the second case.
        writer.reset();
    }
}

// A migrations row for version 26, one above the 25 that start_database reaches, makes the file
// too new. It is refused before any backup or connection, and the data root's files stay
// byte-identical.
TEST(StartupDatabaseStart, TooNewSchemaIsRefusedWithTheFileUntouched) {
    Scene scene;
    create_current_database(scene.canonical());
    execute(
        scene.canonical(),
        {u"INSERT INTO schema_migrations (version, name, applied_at) VALUES (26, 'future', '2030-01-01')"_s});
    const Snapshot before = snapshot(scene.paths().data_root());

    StartupDatabaseCoordinator coordinator = scene.coordinator();
    EXPECT_EQ(message_of([&] { coordinator.start_database(); }),
              u"StartupError: Schema database lebih baru daripada versi aplikasi ini."_s);
    EXPECT_EQ(snapshot(scene.paths().data_root()), before);
    EXPECT_FALSE(coordinator.pre_startup_backup());
    EXPECT_FALSE(Database::connection_open());
}

// A backup is taken only when the file's schema is below 25. That gives version 0 for an earlier
// release, whether in place or adopted, and 24 once the last migration row is removed. Current and
// new databases get none.
TEST(StartupDatabaseStart, PreStartupBackupOnlyBelowTheCurrentVersion) {
    const struct {
        const char* name;
        std::function<void(Scene&)> setup;
        QString mode;
        std::optional<int> backed_up_version;  // nullopt: no backup at all
    } cases[] = {
        {"earlier release at version 0", [](Scene& s) { create_old_release_database(s.canonical()); },
         u"existing"_s, 0},
        {"adopted earlier release", [](Scene& s) { create_old_release_database(s.install_db()); },
         u"adopted"_s, 0},
        {"oldest supported version",
         [](Scene& s) {
             create_current_database(s.canonical());
             // Removing migration 25's row makes the file read as version 24.
             execute(s.canonical(), {u"DELETE FROM schema_migrations WHERE version = 25"_s});
         },
         u"existing"_s, 24},
        {"current version", [](Scene& s) { create_current_database(s.canonical()); }, u"existing"_s,
         std::nullopt},
        {"new database", [](Scene&) {}, u"new"_s, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        c.setup(scene);
        // Clears any backups made while setup created databases, so only start_database's own
        // files are counted.
        QDir(scene.paths().migration_backups_dir()).removeRecursively();

        StartupDatabaseCoordinator coordinator = scene.coordinator();
        // The callback agrees to creating a database for the new-database case.
        const Database db = coordinator.start_database([] { return true; });
        EXPECT_EQ(coordinator.mode(), c.mode);
        EXPECT_EQ(db.schema_version(), 25);
        EXPECT_EQ(Database::database_path(), scene.canonical());

        const QStringList written = QDir(scene.paths().migration_backups_dir()).entryList(QDir::Files);
        if (!c.backed_up_version) {
            EXPECT_FALSE(coordinator.pre_startup_backup());
            // Nothing at all: neither the startup copy nor the migration runner's own.
            EXPECT_TRUE(written.isEmpty()) << written.join(u", "_s).toStdString();
            continue;
        }
        ASSERT_TRUE(coordinator.pre_startup_backup());
        const QString backup = *coordinator.pre_startup_backup();
        EXPECT_EQ(QFileInfo(backup).absolutePath(), scene.paths().migration_backups_dir());
        // The file name carries an eight-digit date, a six-digit time and six more digits.
        EXPECT_TRUE(QRegularExpression(uR"(^pos_before_startup_\d{8}_\d{6}_\d{6}\.db$)"_s)
                        .match(QFileInfo(backup).fileName())
                        .hasMatch())
            << backup.toStdString();
        // The recorded digest matches the backup file on disk.
        EXPECT_EQ(coordinator.pre_startup_backup_sha256(), sha_of(backup));
        // Taken before the migrations: it still holds the old schema.
        EXPECT_EQ(version_of(backup), *c.backed_up_version);
    }
}

// A canonical file copied together with a -wal holding a committed row opens as existing and the
// row is readable, so startup keeps the -wal's data.
TEST(StartupDatabaseStart, DataLeftInTheWalByACrashIsKept) {
    Scene scene;
    const QString scratch = scene.paths().data_root() + u"/crashed/pos.db"_s;
    create_current_database(scratch);
    {
        // Copy the files while a writer still holds committed rows only in its "-wal".
        auto writer = open_raw(scratch, true);
        Cursor cursor(writer);
        cursor.execute(u"PRAGMA wal_autocheckpoint = 0"_s).fetchall();
        cursor.execute(u"INSERT INTO members (name) VALUES ('hanya di wal')"_s);
        QDir().mkpath(scene.paths().data_dir());
        // Only the main file and -wal are copied, with no -shm.
        for (const QString& suffix : {QString(), u"-wal"_s}) {
            ASSERT_TRUE(QFile::copy(scratch + suffix, scene.canonical() + suffix));
        }
        cursor.close();
    }
    // Confirms the copied -wal really holds data before the coordinator opens it.
    ASSERT_GT(QFileInfo(scene.canonical() + u"-wal"_s).size(), 0);

    StartupDatabaseCoordinator coordinator = scene.coordinator();
    const Database db = coordinator.start_database();
    EXPECT_EQ(coordinator.mode(), u"existing"_s);
    EXPECT_EQ(db.cursor().scalar(u"SELECT COUNT(*) FROM members WHERE name = 'hanya di wal'"_s).toInt(), 1);
}

// A current-version file with a dangling foreign key still starts. StartupVerification run
// afterwards reports it as check_error.
TEST(StartupDatabaseStart, BrokenReferencesFailTheCheckAfterStart) {
    Scene scene;
    create_current_database(scene.canonical());
    execute(
        scene.canonical(),
        {u"INSERT INTO return_items (return_id, product_id, qty, qty_base, subtotal) VALUES (77, 78, 1, 1, 0)"_s});
    StartupDatabaseCoordinator coordinator = scene.coordinator();
    // A current file opens without a full scan in front; the check beside the login window refuses it.
    const Database db = coordinator.start_database();
    const StartupVerificationResult result =
        StartupVerification(Database::database_path(), scene.paths(), false).run();
    ASSERT_TRUE(result.check_error);
    // Rethrowing lets message_of format the stored exception like any other error.
    EXPECT_EQ(message_of([&] { std::rethrow_exception(result.check_error); }),
              u"StartupError: Database gagal pemeriksaan setelah startup."_s);
}

}  // namespace
