/*
 * Tests MigrationRunner, which applies numbered migrations not yet recorded in schema_migrations
 * in ascending order and can first write one verified copy of the database file. A failed
 * migration is rolled back while earlier ones stay recorded. Every runner in a test shares the
 * fixture's connection, file path and backup folder, so what one runner applies is seen as done by
 * the next. Migrations flagged as rebuilds run with foreign key enforcement switched off and
 * restored afterwards.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "database/migration_runner.h"
#include "database/schema_utils.h"
#include "utils/clock.h"
#include "utils/errors.h"

using namespace talvor;

namespace {

class MigrationRunnerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        connection_ = Connection::open(db_path());
        // The base table gives the failing migration a place to write a row that must later be
        // gone.
        Cursor(connection_).execute(QStringLiteral("CREATE TABLE base (id INTEGER PRIMARY KEY, v TEXT)"));
    }
    QString db_path() const { return QDir(dir_.path()).filePath(QStringLiteral("pos.db")); }
    // Backups go to their own subfolder of the temporary directory, so backups() sees only files
    // the runner wrote.
    QString backup_dir() const { return QDir(dir_.path()).filePath(QStringLiteral("backups/migrations")); }
    QStringList backups() const {
        return QDir(backup_dir()).entryList({QStringLiteral("*.db")}, QDir::Files);
    }
    int version() {
        Cursor cursor(connection_);
        return schema::schema_version(cursor);
    }
    MigrationRunner runner(std::vector<Migration> list) {
        return MigrationRunner(connection_, db_path(), std::move(list), backup_dir());
    }
    // The migration is named create_ plus the table name, and the table's presence afterwards
    // shows its step ran.
    static Migration creating(int number, const QString& table) {
        return {number, QStringLiteral("create_") + table,
                [table](Cursor& c) { c.execute(QStringLiteral("CREATE TABLE %1 (id INTEGER)").arg(table)); }};
    }

    QTemporaryDir dir_;
    std::shared_ptr<Connection> connection_;
};

TEST_F(MigrationRunnerTest, AppliesPendingInOrderAfterOneVerifiedBackup) {
    // The clock fixes both the backup file name and the applied_at text, so both can be compared
    // exactly.
    PinnedClock clock(QDateTime(QDate(2025, 5, 4), QTime(17, 0, 0, 123), Qt::UTC));
    auto first = runner({creating(1, QStringLiteral("a")), creating(2, QStringLiteral("b"))});
    // With false, no backup is taken; the result lists the applied numbers in order.
    EXPECT_EQ(first.run_all(false), (std::vector<int>{1, 2}));
    EXPECT_TRUE(backups().isEmpty());

    auto second = runner({creating(1, QStringLiteral("a")), creating(2, QStringLiteral("b")),
                          creating(3, QStringLiteral("c"))});
    // Versions 1 and 2 are already recorded in the shared file, so only 3 runs, after the backup
    // that true requests.
    EXPECT_EQ(second.run_all(true), (std::vector<int>{3}));
    ASSERT_EQ(backups().size(), 1);
    // Local shop time (+07:00) of the pinned instant, with six digits of microseconds.
    EXPECT_EQ(backups().front(), QStringLiteral("pos_before_migration_20250505_000000_123000.db"));
    EXPECT_EQ(second.last_backup_path(), QDir(backup_dir()).filePath(backups().front()));

    auto copy = Connection::open(*second.last_backup_path());
    Cursor check(copy);
    EXPECT_EQ(check.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    // The copy holds version 2 because it was written before migration 3 began.
    EXPECT_EQ(schema::schema_version(check), 2);  // the copy predates migration 3
    EXPECT_TRUE(schema::table_exists(check, QStringLiteral("b")));
    EXPECT_FALSE(schema::table_exists(check, QStringLiteral("c")));

    // Nothing pending: no backup, no write.
    EXPECT_TRUE(second.run_all(true).empty());
    EXPECT_EQ(backups().size(), 1);

    Cursor cursor(connection_);
    const auto rows = cursor
                          .execute(QStringLiteral(
                              "SELECT version, name, applied_at FROM schema_migrations ORDER BY version"))
                          .fetchall();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].text(QStringLiteral("name")), QStringLiteral("create_c"));
    // applied_at stays in UTC without fractions, unlike the backup name, which uses shop time.
    EXPECT_EQ(rows[2].text(QStringLiteral("applied_at")), QStringLiteral("2025-05-04 17:00:00"));
}

// The failing step creates a table and inserts a row before throwing. Both must be undone,
// migration 3 must never start, migration 1 stays recorded, and the same exception type and
// message reach the caller.
TEST_F(MigrationRunnerTest, FailingMigrationLeavesNoTraceAndStopsTheRun) {
    const Migration broken{2, QStringLiteral("broken"), [](Cursor& c) {
                               c.execute(QStringLiteral("CREATE TABLE half_done (id INTEGER)"));
                               c.execute(QStringLiteral("INSERT INTO base (v) VALUES ('partial')"));
                               throw IntegrityError(QStringLiteral("Migrasi gagal di tengah jalan."));
                           }};
    auto list = runner({creating(1, QStringLiteral("a")), broken, creating(3, QStringLiteral("c"))});
    try {
        list.run_all(false);
        FAIL() << "the failing migration did not surface";
    } catch (const IntegrityError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Migrasi gagal di tengah jalan."));
    }
    Cursor cursor(connection_);
    EXPECT_TRUE(schema::table_exists(cursor, QStringLiteral("a")));
    EXPECT_FALSE(schema::table_exists(cursor, QStringLiteral("half_done")));
    EXPECT_FALSE(schema::table_exists(cursor, QStringLiteral("c")));
    EXPECT_EQ(cursor.scalar(QStringLiteral("SELECT COUNT(*) FROM base")).toInt(), 0);
    EXPECT_EQ(cursor.scalar(QStringLiteral("SELECT COUNT(*) FROM schema_migrations")).toInt(), 1);
    EXPECT_EQ(version(), 1);
    // The rollback must leave no transaction open on the connection.
    EXPECT_FALSE(cursor.in_transaction());
}

TEST_F(MigrationRunnerTest, RebuildingMigrationRunsWithForeignKeysOffThenRestoresThem) {
    Cursor setup(connection_);
    setup.executescript(QStringLiteral(
        "CREATE TABLE parent (id INTEGER PRIMARY KEY, label TEXT);"
        "CREATE TABLE child (id INTEGER PRIMARY KEY, parent_id INTEGER NOT NULL REFERENCES parent(id));"
        "INSERT INTO parent (id, label) VALUES (1, 'x');"
        "INSERT INTO child (parent_id) VALUES (1);"));
    // The value -1 tells a step that never ran apart from one that saw enforcement off.
    int foreign_keys_inside = -1;
    const Migration rebuild{
        1, QStringLiteral("rebuild_parent"),
        [&](Cursor& c) {
            foreign_keys_inside = c.scalar(QStringLiteral("PRAGMA foreign_keys")).toInt();
            c.execute(QStringLiteral(
                "CREATE TABLE parent__new (id INTEGER PRIMARY KEY, label TEXT, extra INTEGER DEFAULT 0)"));
            c.execute(QStringLiteral("INSERT INTO parent__new (id, label) SELECT id, label FROM parent"));
            // With enforcement on, dropping a parent that a child row still references would fail.
            c.execute(QStringLiteral("DROP TABLE parent"));
            c.execute(QStringLiteral("ALTER TABLE parent__new RENAME TO parent"));
            // The engine is not enforcing references during the rebuild, so the migration checks
            // for dangling rows itself before it completes.
            schema::require_no_foreign_key_violations(c, QStringLiteral("rusak"));
        },
        true};
    auto list = runner({rebuild});
    EXPECT_EQ(list.run_all(false), (std::vector<int>{1}));
    EXPECT_EQ(foreign_keys_inside, 0);
    Cursor cursor(connection_);
    EXPECT_EQ(cursor.scalar(QStringLiteral("PRAGMA foreign_keys")).toInt(), 1);
    EXPECT_EQ(schema::foreign_key_violation_count(cursor), 0);
    const QString child_sql =
        cursor.scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'child'")).toString();
    EXPECT_TRUE(child_sql.contains(QStringLiteral("REFERENCES parent(id)"))) << child_sql.toStdString();
    // Enforcement is back on, so a child pointing to a missing parent row is refused.
    EXPECT_THROW(cursor.execute(QStringLiteral("INSERT INTO child (parent_id) VALUES (99)")), IntegrityError);
}

}  // namespace
