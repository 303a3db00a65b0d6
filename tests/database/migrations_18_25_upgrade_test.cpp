/*
 * Tests that stage a database file at an older schema version, fill it with rows, run the
 * remaining default migrations and check what survives. Each test builds its own StagedDatabase,
 * so the temporary environment, connection and cursor live for one test, or one loop pass, only.
 * rows_of turns whole tables into text so they can be compared before and after a migration.
 * dangling_references lists foreign keys, triggers or views left pointing at missing tables.
 * migrate() runs without a backup; the last test instead calls runner(), which passes no migration
 * list, and checks the backup file it writes.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database/baseline_schema.h"
#include "database/connection.h"
#include "database/migration_runner.h"
#include "database/migrations/migrations.h"
#include "database/schema_utils.h"
#include "support/temp_environment.h"
#include "utils/clock.h"
#include "utils/errors.h"

// Upgrades of existing files through migrations 21, 24 and 25: data moves, the held cart rebuild
// and the verified backup before a single pending migration.

namespace talvor {
namespace {

using namespace Qt::Literals::StringLiterals;

// A database file taken to a chosen schema version the way older releases left it: the baseline
// bootstrap, then the numbered migrations up to that version.
class StagedDatabase {
  public:
    // path_ and backups_ both read environment_.root(), which works only because environment_ is
    // declared before them and so is built first.
    StagedDatabase()
        : path_(QDir(environment_.root()).filePath(u"data/pos.db"_s)),
          backups_(QDir(environment_.root()).filePath(u"backups/migrations"_s)) {
        // Creates the data directory that will hold pos.db, which does not exist yet in the fresh
        // temporary root.
        QDir().mkpath(QFileInfo(path_).absolutePath());
        connection_ = Connection::open(path_);
        cursor_ = std::make_unique<Cursor>(connection_);
        // The baseline steps run in this order: tables, then added columns, then invoice backfill,
        // then indexes, leaving the file as older releases did before any numbered migration.
        baseline::create_tables(*cursor_);
        baseline::update_schema(*cursor_);
        baseline::backfill_missing_invoices(*cursor_);
        baseline::create_indexes(*cursor_);
    }
    // The cursor, built on connection_, is released before that connection is closed.
    ~StagedDatabase() {
        cursor_.reset();
        connection_->close();
    }

    Cursor& cursor() { return *cursor_; }
    const QString& backups_dir() const { return backups_; }

    // Applies the pending default migrations (only those up to `up_to` when given), without a backup.
    std::vector<int> migrate(std::optional<int> up_to = std::nullopt) {
        // Builds the full list of known migrations from the current cursor; the runner then
        // applies only the versions still pending.
        std::vector<Migration> list = default_migrations(*cursor_);
        // With up_to = 23, versions 24 and 25 are dropped, so the file stops at 23 even though
        // newer migrations exist.
        if (up_to) std::erase_if(list, [&](const Migration& m) { return m.version > *up_to; });
        MigrationRunner runner(connection_, path_, list, backups_);
        // Returns the versions actually applied, which the tests compare with lists such as {24,
        // 25}.
        return runner.run_all(false);
    }
    // No migration list is given, so run_all() on this runner is not limited to a version and may
    // write into backups_.
    MigrationRunner runner() { return MigrationRunner(connection_, path_, std::nullopt, backups_); }

  private:
    // Owns the temporary root that holds both the database file and the backups directory.
    testing::TemporaryEnvironment environment_;
    QString path_;
    QString backups_;
    std::shared_ptr<Connection> connection_;
    std::unique_ptr<Cursor> cursor_;
};

// Rows as "column=value" text, so a difference reads plainly in the failure output.
std::vector<std::string> rows_of(Cursor& cursor, const QString& query) {
    std::vector<std::string> rows;
    for (const Row& row : cursor.execute(query).fetchall()) {
        QStringList fields;
        for (int i = 0; i < row.size(); ++i) {
            const QVariant& value = row[i];
            // A null is written as NULL, because toString() on a null value gives an empty string
            // that would look the same as empty text.
            fields.append(row.columns().at(i) + u'=' + (value.isNull() ? u"NULL"_s : value.toString()));
        }
        rows.push_back(fields.join(u" | "_s).toStdString());
    }
    return rows;
}

// Names of foreign keys, triggers and views that point at a table that does not exist. SQLite
// re-parses every trigger and view when any table is renamed, so a throwaway rename inside a
// rolled-back transaction reports the first broken one.
QStringList dangling_references(Cursor& cursor) {
    QStringList broken;
    // Joins each table with its own foreign key list and keeps the keys whose target is not among
    // the existing tables.
    for (const Row& row :
         cursor
             .execute(u"SELECT m.name AS name, f.\"table\" AS target FROM sqlite_master m, "
                      u"pragma_foreign_key_list(m.name) f WHERE m.type = 'table' AND f.\"table\" "
                      u"NOT IN (SELECT name FROM sqlite_master WHERE type = 'table')"_s)
             .fetchall()) {
        broken.append(row.text(u"name"_s) + u" -> "_s + row.text(u"target"_s));
    }
    {
        WriteTransaction probe(cursor);  // rolled back: the probe table never stays
        try {
            cursor.execute(u"CREATE TABLE schema_probe (x)"_s);
            // The rename forces SQLite to re-parse every trigger and view, and a broken one raises
            // here.
            cursor.execute(u"ALTER TABLE schema_probe RENAME TO schema_probe_renamed"_s);
        } catch (const DatabaseError& error) {
            broken.append(error.message());
        }
    }
    return broken;
}

TEST(HeldCartRebuild, HeldCartsWithLinesSurviveAndMayThenTotalZero) {
    StagedDatabase db;
    // Stops at 23 so held_carts still has the older header whose CHECK forbids a zero
    // total_snapshot.
    db.migrate(23);
    Cursor& cursor = db.cursor();
    ASSERT_EQ(schema::schema_version(cursor), 23);
    const QString before =
        cursor.scalar(u"SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'held_carts'"_s)
            .toString();
    ASSERT_TRUE(before.contains(u"total_snapshot > 0"_s)) << "the older header is what this test repairs";

    // Cart 1 has a member, two lines, a discount summary and a member-price snapshot; cart 2 is
    // cancelled; the held_carts sequence is set to 10 so the next id shows whether the counter
    // survives.
    cursor.executescript(
        uR"sql(
INSERT INTO users (id, username, password_hash, role) VALUES (1, 'kasir', 'x', 'kasir');
INSERT INTO cashier_shifts (id, user_id, username_snapshot, role_snapshot, opening_cash, opened_at, status, opened_by)
    VALUES (1, 1, 'kasir', 'kasir', 0, '2025-01-01 01:00:00', 'OPEN', 1);
INSERT INTO members (id, name) VALUES (1, 'Budi');
INSERT INTO products (id, name, price) VALUES (1, 'Kopi', 12000);
INSERT INTO held_carts (id, shift_id, user_id, label, member_id, total_item_snapshot, total_snapshot, created_at)
    VALUES (1, 1, 1, 'Meja 1', 1, 3, 29000, '2025-01-01 02:00:00'),
           (2, 1, 1, 'Meja 2', NULL, 1, 12000, '2025-01-01 02:05:00');
INSERT INTO held_cart_items (held_cart_id, product_id, product_name_snapshot, sale_unit, conversion_qty, qty, qty_base,
                             unit_price_snapshot, subtotal_snapshot)
    VALUES (1, 1, 'Kopi', 'pcs', 1, 2, 2, 10000, 20000), (1, 1, 'Kopi', 'dus', 1, 1, 1, 12000, 12000),
           (2, 1, 'Kopi', 'pcs', 1, 1, 1, 12000, 12000);
INSERT INTO held_cart_discount_summaries
    VALUES (1, 'NOMINAL', 3000, 3000, 32000, 29000, 'Langganan', 'MANUAL_DISCOUNT_POLICY_V1', '2025-01-01 02:00:00');
INSERT INTO product_member_prices (id, product_id, sale_unit, regular_price_snapshot, member_price, created_by,
                                   created_at)
    VALUES (1, 1, 'BASE', 12000, 10000, 1, '2025-01-01 00:00:00');
INSERT INTO held_cart_item_member_price_snapshots
    VALUES (1, 1, 1, 1, 'BASE', 12000, 10000, 2000, 2, 4000, 'MEMBER_PRICE_POLICY_V1', '2025-01-01 02:00:00');
UPDATE held_carts SET status = 'CANCELLED', cancelled_at = '2025-01-01 03:00:00', cancellation_reason = 'Batal'
    WHERE id = 2;
UPDATE sqlite_sequence SET seq = 10 WHERE name = 'held_carts';
-- Objects of other tables that read held_carts must outlive the rebuild unchanged.
CREATE VIEW open_holds AS SELECT id, label FROM held_carts WHERE status = 'HELD';
CREATE TRIGGER keep_shift_open_while_held BEFORE UPDATE OF status ON cashier_shifts
WHEN NEW.status = 'CLOSED' AND EXISTS (SELECT 1 FROM held_carts WHERE shift_id = OLD.id AND status = 'HELD')
BEGIN
    SELECT RAISE(ABORT, 'Masih ada hold');
END;
)sql"_s);
    // Catches both the objects held_carts owns and those of other tables whose SQL mentions it,
    // such as the view and the shift trigger.
    const QString held_objects =
        u"SELECT type, name, sql FROM sqlite_master WHERE type IN ('index', 'trigger', 'view') "
        u"AND (tbl_name = 'held_carts' OR sql LIKE '%held_carts%') ORDER BY name"_s;
    const std::vector<std::string> carts = rows_of(cursor, u"SELECT * FROM held_carts ORDER BY id"_s);
    const std::vector<std::string> objects = rows_of(cursor, held_objects);
    ASSERT_GE(objects.size(), 7u) << "five of its own, the view and the shift guard";

    // Exactly 24 and 25 run, so 24 rebuilds held_carts on top of the seeded rows.
    EXPECT_EQ(db.migrate(), (std::vector<int>{24, 25}));

    // Identical row text and object SQL before and after show that the rebuild copied every row
    // and recreated every object verbatim.
    EXPECT_EQ(rows_of(cursor, u"SELECT * FROM held_carts ORDER BY id"_s), carts);
    EXPECT_EQ(rows_of(cursor, held_objects), objects);
    EXPECT_EQ(cursor.scalar(u"SELECT COUNT(*) FROM held_cart_items"_s).toInt(), 3);
    EXPECT_EQ(cursor.scalar(u"SELECT COUNT(*) FROM held_cart_discount_summaries"_s).toInt(), 1);
    EXPECT_EQ(cursor.scalar(u"SELECT COUNT(*) FROM held_cart_item_member_price_snapshots"_s).toInt(), 1);
    EXPECT_EQ(schema::foreign_key_violation_count(cursor), 0);
    // Foreign key enforcement must be back on after the rebuild.
    EXPECT_EQ(cursor.scalar(u"PRAGMA foreign_keys"_s).toInt(), 1);
    // The second call only builds the failure message.
    EXPECT_TRUE(dangling_references(cursor).isEmpty())
        << dangling_references(cursor).join(u"; "_s).toStdString();
    // The temporary table used during the copy must be gone.
    EXPECT_FALSE(schema::table_exists(cursor, u"held_carts__new"_s));
    const QString after =
        cursor.scalar(u"SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'held_carts'"_s)
            .toString();
    EXPECT_TRUE(after.contains(u"total_snapshot >= 0"_s)) << after.toStdString();

    // Inserting a total of 0 succeeds only because the new header allows total_snapshot >= 0.
    cursor.execute(
        u"INSERT INTO held_carts (shift_id, user_id, label, total_item_snapshot, total_snapshot, created_at) "
        u"VALUES (1, 1, 'Gratis', 1, 0, '2025-01-01 04:00:00')"_s);
    // The sequence was 10, so the first new row gets id 11.
    EXPECT_EQ(cursor.lastrowid(), 11) << "the id counter carries over";
    // The recreated guards still hold: labels stay unique per shift regardless of case.
    EXPECT_THROW(
        cursor.execute(
            u"INSERT INTO held_carts (shift_id, user_id, label, total_item_snapshot, total_snapshot, "
            u"created_at) VALUES (1, 1, 'MEJA 1', 1, 0, '2025-01-01 04:00:00')"_s),
        IntegrityError);
    const std::pair<QString, QString> guards[] = {
        {u"DELETE FROM held_carts WHERE id = 1"_s, u"Hold tidak dapat dihapus"_s},
        {u"UPDATE cashier_shifts SET status = 'CLOSED' WHERE id = 1"_s, u"Masih ada hold"_s},
    };
    for (const auto& [statement, expected] : guards) {
        try {
            cursor.execute(statement);
            // Reaching this line means the guard did not fire.
            ADD_FAILURE() << statement.toStdString();
        } catch (const IntegrityError& error) {
            EXPECT_EQ(error.message().toStdString(), expected.toStdString());
        }
    }
    // Cart 1 and the new 'Gratis' cart are HELD; cart 2 is cancelled and 'MEJA 1' was rejected, so
    // the view counts 2.
    EXPECT_EQ(cursor.scalar(u"SELECT COUNT(*) FROM open_holds"_s).toInt(), 2);
}

TEST(PointLedgerMigration, LegacyBalancesBecomeOpeningEntriesAndTheColumnFreezes) {
    // Pins the clock so created_at on the opening entries is 2025-03-04T05:06:07Z.
    const PinnedClock clock(QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7), Qt::UTC));
    StagedDatabase db;
    db.migrate(20);
    Cursor& cursor = db.cursor();
    // Balances 1500, 0 and -200 cover a positive, a zero and a negative legacy balance.
    cursor.executescript(
        u"INSERT INTO members (id, name, points_balance) VALUES (1, 'Ani', 1500), (2, 'Budi', 0), (3, 'Citra', -200);"_s);

    // Starting from 20, every later migration 21 through 25 applies in one run.
    EXPECT_EQ(db.migrate(), (std::vector<int>{21, 22, 23, 24, 25}));

    const std::vector<Row> entries =
        cursor
            .execute(
                u"SELECT member_id, event_type, points_delta, typeof(points_delta) AS delta_type, "
                u"transaction_id, "
                u"return_id, source_type, source_id, policy_version, request_key, description, created_by, "
                u"created_at FROM member_point_ledger ORDER BY member_id"_s)
            .fetchall();
    // Budi's zero balance gets no entry, so ordering by member_id pairs the entries with members 1
    // and 3.
    ASSERT_EQ(entries.size(), 2u) << "a zero balance needs no entry";
    const std::pair<int, int> expected[] = {{1, 1500}, {3, -200}};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Row& entry = entries[i];
        const int member = expected[i].first;
        EXPECT_EQ(entry.integer(u"member_id"_s), member);
        EXPECT_EQ(entry.text(u"event_type"_s), u"OPENING_BALANCE"_s);
        EXPECT_EQ(entry.integer(u"points_delta"_s), expected[i].second);
        // typeof confirms the delta is stored as an integer, not as text or a real.
        EXPECT_EQ(entry.text(u"delta_type"_s), u"integer"_s);
        EXPECT_TRUE(entry.is_null(u"transaction_id"_s));
        EXPECT_TRUE(entry.is_null(u"return_id"_s));
        EXPECT_EQ(entry.text(u"source_type"_s), u"migration_v21"_s);
        EXPECT_EQ(entry.integer(u"source_id"_s), member);
        EXPECT_EQ(entry.text(u"policy_version"_s), u"MIGRATION_V21"_s);
        EXPECT_EQ(entry.text(u"request_key"_s), u"MIGRATION_V21_MEMBER_%1"_s.arg(member));
        EXPECT_EQ(entry.text(u"description"_s), u"Snapshot saldo legacy saat migration v21"_s);
        EXPECT_TRUE(entry.is_null(u"created_by"_s));
        EXPECT_EQ(entry.text(u"created_at"_s), u"2025-03-04T05:06:07Z"_s);
    }
    EXPECT_TRUE(schema::table_columns(cursor, u"returns"_s).contains(u"points_restored_amount"_s));

    // After migration the legacy column is frozen, and any update to it raises the shown message.
    try {
        cursor.execute(u"UPDATE members SET points_balance = 0 WHERE id = 1"_s);
        ADD_FAILURE() << "the legacy balance was cleared";
    } catch (const IntegrityError& error) {
        EXPECT_EQ(error.message(), u"Saldo poin legacy tidak dapat diubah"_s);
    }
}

// 10.5 is a real, NULL is missing and 'banyak' is text; each one must stop migration 21.
TEST(PointLedgerMigration, RefusesUnreadableLegacyBalancesAndLeavesTheDatabaseAtItsVersion) {
    for (const QString& balance : {u"10.5"_s, u"NULL"_s, u"'banyak'"_s}) {
        // A fresh database for each balance, so one failed attempt cannot affect the next.
        StagedDatabase db;
        db.migrate(20);
        Cursor& cursor = db.cursor();
        cursor.execute(
            u"INSERT INTO members (id, name, points_balance) VALUES (1, 'Ani', %1)"_s.arg(balance));
        try {
            db.migrate();
            ADD_FAILURE() << "migrated with balance " << balance.toStdString();
        } catch (const IntegrityError& error) {
            EXPECT_EQ(error.message(), u"Saldo poin legacy harus berupa integer sebelum migration."_s);
        }
        // The failed run leaves the version at 20, with neither the ledger table nor the returns
        // column that 21 adds.
        EXPECT_EQ(schema::schema_version(cursor), 20) << balance.toStdString();
        EXPECT_FALSE(schema::table_exists(cursor, u"member_point_ledger"_s)) << balance.toStdString();
        EXPECT_FALSE(schema::table_columns(cursor, u"returns"_s).contains(u"points_restored_amount"_s));
    }
}

TEST(DraftCorrectionMigration, DatabaseAtVersion24ReceivesOnlyMigration25AfterAVerifiedBackup) {
    // Pins the clock at 17:06:07.089 UTC, which sets the backup file name.
    const PinnedClock clock(QDateTime(QDate(2025, 3, 4), QTime(17, 6, 7, 89), Qt::UTC));
    StagedDatabase db;
    db.migrate(24);
    ASSERT_EQ(schema::schema_version(db.cursor()), 24);

    MigrationRunner runner = db.runner();
    // With its default argument run_all makes a backup, then applies only 25, the one pending
    // version.
    EXPECT_EQ(runner.run_all(), std::vector<int>{25});

    // Local time is UTC+7, so the name carries the next calendar day.
    const QString name = u"pos_before_migration_20250305_000607_089000.db"_s;
    // 17:06:07.089 UTC plus seven hours is 00:06:07 on 5 March, and 89 ms is written as 089000;
    // the directory holds only this one file.
    EXPECT_EQ(QDir(db.backups_dir()).entryList(QDir::Files), QStringList{name});
    ASSERT_TRUE(runner.last_backup_path().has_value());
    EXPECT_EQ(QFileInfo(*runner.last_backup_path()).fileName(), name);

    OpenOptions read_only;
    read_only.read_only = true;
    // The copy is opened read-only and without the usual settings, so checking it does not alter
    // it.
    read_only.apply_settings = false;
    auto copy = Connection::open(QDir(db.backups_dir()).filePath(name), read_only);
    Cursor check(copy);
    EXPECT_EQ(check.scalar(u"PRAGMA integrity_check"_s).toString(), u"ok"_s);
    // The backup was taken before 25 ran, so it still reports 24.
    EXPECT_EQ(schema::schema_version(check), 24);
    // The cursor is closed before its connection.
    check.close();
    copy->close();

    EXPECT_EQ(schema::schema_version(db.cursor()), 25);
    // A second run finds nothing pending and returns an empty list.
    EXPECT_TRUE(runner.run_all().empty());
}

}  // namespace
}  // namespace talvor
