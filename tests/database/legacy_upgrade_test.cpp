/*
 * Checks the baseline upgrade that brings database files from older releases up to the current
 * table shape before numbered migrations run. Most tests open a bare SQLite file through
 * RawDatabase, seed rows in an earlier layout, call the baseline steps (create_tables,
 * update_schema, backfill_missing_invoices, create_indexes) directly and read back the repaired
 * values. The last test writes a whole older-release file and then constructs a Database on it, so
 * the bootstrap, the pre-migration backup and every migration run together. The results are then
 * checked table by table.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <optional>
#include <vector>

#include "database/baseline_schema.h"
#include "database/database.h"
#include "database/schema_utils.h"
#include "support/test_database.h"
#include "utils/errors.h"

namespace talvor {
namespace {

using namespace Qt::Literals::StringLiterals;
using testing::TestDatabase;

// A bare connection on a temporary file, for the bootstrap steps on their own.
struct RawDatabase {
    // Members are built in declaration order, so dir must stay above connection and connection
    // above cursor, or the file would be opened in a directory not yet created.
    QTemporaryDir dir;
    std::shared_ptr<Connection> connection = Connection::open(dir.filePath(u"raw.db"_s));
    Cursor cursor{connection};

    // Runs a query that yields one value and returns it; the tests below concatenate several
    // columns into one string so a single comparison covers a whole row.
    QVariant value(const QString& sql, const QVariantList& params = {}) { return cursor.scalar(sql, params); }
};

// An absent optional becomes a null QVariant, so the INSERT stores SQL NULL, which is the case the
// upgrade treats as a missing amount: std::nullopt gives NULL, 2000 gives 2000.
QVariant nullable(std::optional<qint64> value) {
    return value ? QVariant(*value) : QVariant();
}

// A stored paid_amount, including 0, is kept; a missing one becomes total minus debt, floored at
// zero, and a missing debt becomes 0. For example, total 12000 with debt 2000 gives paid 10000
// whatever cash was tendered, and debt 6000 on a total of 5000 gives paid 0 with the debt left at
// 6000.
TEST(LegacyUpgradeTest, MissingPaidAmountBecomesThePaidPartOfTheTotal) {
    struct Case {
        const char* description;
        qint64 total;
        qint64 cash;
        std::optional<qint64> paid;
        std::optional<qint64> debt;
        qint64 expected_paid;
        qint64 expected_debt;
    };
    const std::vector<Case> cases{
        {"cash sale with change", 10000, 20000, 10000, 0, 10000, 0},
        {"sale left wholly on debt keeps its 0", 8000, 8000, 0, 8000, 0, 8000},
        {"missing paid with partial debt, cash tendered above it", 12000, 15000, std::nullopt, 2000, 10000,
         2000},
        {"missing paid and missing debt", 7000, 7000, std::nullopt, std::nullopt, 7000, 0},
        {"missing paid with debt above the total", 5000, 0, std::nullopt, 6000, 0, 6000},
        {"zero total", 0, 0, 0, 0, 0, 0},
    };

    // The tables are created first so the INSERT columns exist, and the rows go in before
    // update_schema so the repair meets them as existing data.
    RawDatabase db;
    baseline::create_tables(db.cursor);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // Ids are i + 1 so each row can be matched back to its case; change_amount is fixed at 0
        // because no expectation depends on it.
        db.cursor.execute(
            u"INSERT INTO transactions (id, total, cash, change_amount, paid_amount, debt_amount) "
            u"VALUES (?, ?, ?, 0, ?, ?)"_s,
            {qint64(i + 1), c.total, c.cash, nullable(c.paid), nullable(c.debt)});
    }
    baseline::update_schema(db.cursor);

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const auto row =
            db.cursor
                .execute(u"SELECT paid_amount, debt_amount FROM transactions WHERE id = ?"_s, {qint64(i + 1)})
                .fetchone();
        ASSERT_TRUE(row);
        EXPECT_EQ(row->money(u"paid_amount"_s), c.expected_paid) << c.description;
        EXPECT_EQ(row->money(u"debt_amount"_s), c.expected_debt) << c.description;
    }
}

// The hand-made table has no paid_amount column at all, so the column and its values must both
// come from the upgrade. Expected paid values are 10000 - 0, 9000 - 5000 and 6000 - 6000.
TEST(LegacyUpgradeTest, PaidAmountAddedToOlderSalesIsWhatWasPaidTowardTheTotal) {
    RawDatabase db;
    db.cursor.executescript(
        uR"sql(
        CREATE TABLE transactions (id INTEGER PRIMARY KEY AUTOINCREMENT, total REAL NOT NULL, cash REAL NOT NULL,
            change_amount REAL NOT NULL, debt_amount REAL DEFAULT 0, created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP);
        INSERT INTO transactions (id, total, cash, change_amount, debt_amount) VALUES
            (1, 10000, 20000, 10000, 0), (2, 9000, 5000, 1000, 5000), (3, 6000, 0, 0, 6000);
    )sql"_s);
    // The transactions table already exists here, so create_tables must leave it and its three
    // rows in place for the checks below to find them.
    baseline::create_tables(db.cursor);
    baseline::update_schema(db.cursor);

    const auto rows =
        db.cursor.execute(u"SELECT paid_amount, debt_amount, total FROM transactions ORDER BY id"_s)
            .fetchall();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].money(u"paid_amount"_s), 10000);
    EXPECT_EQ(rows[1].money(u"paid_amount"_s), 4000);
    EXPECT_EQ(rows[2].money(u"paid_amount"_s), 0);
    // Whatever the older row held, every upgraded sale must split its total exactly into paid and
    // debt.
    for (const Row& row : rows) {
        EXPECT_EQ(row.money(u"paid_amount"_s) + row.money(u"debt_amount"_s), row.money(u"total"_s));
    }
}

// Blank, zero, negative and NULL values are repaired from other columns of the same row. Product 1
// takes its purchase prices from cost_price 2500 and its pack price as base times pack_qty 1.
// Product 2 gets a pack price of 1000 * 12 = 12000. Product 3 has its drifted cost moved to the
// purchase price 1500. A blank member barcode becomes MBR- plus the id padded to six digits, and a
// longer id such as 1234567 is written in full.
TEST(LegacyUpgradeTest, ProductAndMemberValuesAreRepairedFromTheRowAsItWas) {
    RawDatabase db;
    baseline::create_tables(db.cursor);
    db.cursor.executescript(
        uR"sql(
        INSERT INTO products (id, name, cost_price, price, base_unit, pack_qty, purchase_price_base, purchase_price_pack)
        VALUES (1, 'blank unit, zero pack', 2500, 4000, '  ', 0, NULL, -1),
               (2, 'pack of twelve', 1000, 1500, 'pcs', 12, 0, 0),
               (3, 'cost drifted from purchase price', 1400, 2000, 'kg', 1, 1500, 1500),
               (4, 'no cost known', NULL, 3000, NULL, NULL, NULL, NULL);
        INSERT INTO members (id, name, barcode, points_balance, total_spent, total_profit, is_active)
        VALUES (7, 'Budi', '   ', NULL, NULL, NULL, NULL),
               (8, 'Sari', 'CARD-8', 25, 90000, 12000, 0),
               (1234567, 'Dewi', NULL, 0, 0, 0, 1);
    )sql"_s);
    baseline::update_schema(db.cursor);

    // id -> base_unit, pack_qty, purchase_price_base, purchase_price_pack, cost_price
    const std::vector<std::pair<int, QString>> products{
        {1, u"pcs|1|2500.0|2500.0|2500.0"_s},
        {2, u"pcs|12|1000.0|12000.0|1000.0"_s},
        {3, u"kg|1|1500.0|1500.0|1500.0"_s},
        {4, u"pcs|1|0.0|0.0|0.0"_s},
    };
    for (const auto& [id, expected] : products) {
        EXPECT_EQ(db.value(u"SELECT base_unit || '|' || pack_qty || '|' || purchase_price_base || '|' || "
                           u"purchase_price_pack || '|' || cost_price FROM products WHERE id = ?"_s,
                           {id})
                      .toString(),
                  expected)
            << id;
    }

    // Member 8 is complete and must come through as it was, including is_active 0; a NULL
    // is_active becomes 1 and NULL totals become 0.
    const std::vector<std::pair<int, QString>> members{
        {7, u"MBR-000007|0.0|0.0|0.0|1"_s},
        {8, u"CARD-8|25.0|90000.0|12000.0|0"_s},
        {1234567, u"MBR-1234567|0.0|0.0|0.0|1"_s},
    };
    for (const auto& [id, expected] : members) {
        EXPECT_EQ(
            db.value(
                  u"SELECT barcode || '|' || points_balance || '|' || total_spent || '|' || total_profit || "
                  u"'|' || is_active FROM members WHERE id = ?"_s,
                  {id})
                .toString(),
            expected)
            << id;
    }
}

// Complete rows must come through untouched: once the ledgers refuse changes, a write here
// would stop every start of a database that is still below the current version.
TEST(LegacyUpgradeTest, CompleteRowsAreNotWritten) {
    // No prepared row here has a missing or blank value for the upgrade to fill.
    RawDatabase db;
    baseline::create_tables(db.cursor);
    // The indexes exist before the data goes in, so the create_indexes call after the upgrade
    // meets indexes that are already there.
    baseline::create_indexes(db.cursor);
    db.cursor.executescript(
        uR"sql(
        INSERT INTO products (id, name, cost_price, price, purchase_price_base, purchase_price_pack)
            VALUES (1, 'Bonus', 0, 0, 0, 0), (2, 'Teh', 3000, 5000, 3000, 36000);
        INSERT INTO members (id, name, barcode) VALUES (7, 'Budi', 'MBR-000007');
        INSERT INTO transactions (id, invoice, total, cash, change_amount, payment_method, paid_amount, debt_amount,
                                  payment_status, created_at)
            VALUES (1, 'INV-20250504-000001', 8000, 0, 0, 'Hutang', 0, 8000, 'UNPAID', '2025-05-04 03:00:00'),
                   (2, 'INV-20250504-000002', 5000, 5000, 0, 'Cash', 5000, 0, 'PAID', '2025-05-04 04:00:00');
        INSERT INTO transaction_items (id, transaction_id, product_id, product_name, cost_price, price, qty, qty_base,
                                       unit_price, purchase_price_base_snapshot, subtotal)
            VALUES (1, 1, 1, 'Bonus', 0, 0, 1, 1, 0, 0, 0), (2, 1, 2, 'Teh', 3000, 5000, 1, 1, 5000, 3000, 5000);
        INSERT INTO returns (id, transaction_id, reason) VALUES (1, 2, 'salah beli');
        INSERT INTO return_items (id, return_id, product_id, qty, qty_display, qty_base, subtotal, refund_amount)
            VALUES (1, 1, 2, 1, 1, 1, 5000, 0);
    )sql"_s);
    // Each BEFORE UPDATE trigger aborts any row update with a message naming its table, so a write
    // by the upgrade surfaces as a DatabaseError that says where it happened.
    for (const QString& table : {u"products"_s, u"members"_s, u"transactions"_s, u"transaction_items"_s,
                                 u"returns"_s, u"return_items"_s, u"debt_payments"_s, u"users"_s}) {
        db.cursor.execute(
            u"CREATE TRIGGER refuse_%1_update BEFORE UPDATE ON %1 BEGIN "
            u"SELECT RAISE(ABORT, 'row of %1 written'); END"_s.arg(table));
    }
    // total_changes counts rows inserted, updated or deleted on this connection, so comparing it
    // before and after also catches inserts and deletes, which the update triggers do not see.
    const std::int64_t changes_before = db.connection->total_changes();

    // The catch turns a trigger abort into a test failure carrying the message, so the report
    // shows which table was written.
    try {
        baseline::update_schema(db.cursor);
        baseline::backfill_missing_invoices(db.cursor);
        baseline::create_indexes(db.cursor);
    } catch (const DatabaseError& error) {
        FAIL() << error.message().toStdString();
    }
    EXPECT_EQ(db.connection->total_changes(), changes_before);
    // The debt sale's stored 0 must stay 0 and not be filled in again as if missing.
    EXPECT_EQ(db.value(u"SELECT paid_amount FROM transactions WHERE id = 1"_s).toInt(), 0);
}

// Missing invoices are numbered INV-<local date>-<six-digit sequence>, with the date taken from
// created_at shifted to shop time. Numbers already held on a date are skipped, and existing
// invoices are kept even when their date differs from created_at or the row's time is unreadable.
// A row whose time cannot be read is left as it was.
TEST(InvoiceBackfillTest, NumbersSalesPerLocalDateAroundTakenNumbers) {
    RawDatabase db;
    baseline::create_tables(db.cursor);
    // Inserted out of id order on purpose: numbering follows created_at, then id.
    db.cursor.executescript(
        uR"sql(
        INSERT INTO transactions (id, invoice, total, cash, change_amount, created_at) VALUES
            (2, 'INV-20250504-000001', 1000, 1000, 0, '2025-05-04 03:00:00'),
            (1, NULL, 1000, 1000, 0, '2025-05-04 10:00:00'),
            (3, NULL, 1000, 1000, 0, '2025-05-04 09:00:00'),
            (6, NULL, 1000, 1000, 0, '2025-05-06 01:00:00'),
            (5, NULL, 1000, 1000, 0, '2025-05-06 01:00:00'),
            (7, NULL, 1000, 1000, 0, '2025-05-04 18:30:00'),
            (8, 'INV-20250505-000001', 1000, 1000, 0, '2025-05-01 02:00:00'),
            (9, '', 1000, 1000, 0, 'bukan tanggal'),
            (10, 'INV-20250507-000001', 1000, 1000, 0, 'rusak'),
            (11, NULL, 1000, 1000, 0, '2025-05-07 02:00:00');
    )sql"_s);
    // The backfill runs here on its own, without update_schema.
    baseline::backfill_missing_invoices(db.cursor);

    const std::vector<std::pair<int, QString>> expected{
        {2, u"INV-20250504-000001"_s},  // kept
        {3, u"INV-20250504-000002"_s},  // earlier in the day than sale 1
        {1, u"INV-20250504-000003"_s},
        {5, u"INV-20250506-000001"_s},  // same time as sale 6: lower id first
        {6, u"INV-20250506-000002"_s},
        {7, u"INV-20250505-000002"_s},  // 01:30 WIB the next day; 000001 is held by sale 8
        {8, u"INV-20250505-000001"_s},
        {9, u""_s},                      // time unreadable: left as it was
        {11, u"INV-20250507-000002"_s},  // 000001 is held by sale 10 even though its time is unreadable
    };
    for (const auto& [id, invoice] : expected) {
        EXPECT_EQ(db.value(u"SELECT invoice FROM transactions WHERE id = ?"_s, {id}).toString(), invoice)
            << id;
    }
    // The backfill must close any transaction it opened, so later statements on the same cursor
    // are not swept into it.
    EXPECT_FALSE(db.cursor.in_transaction());
}

// An older release's file: baseline tables of an earlier shape, no schema_migrations, and neither
// inventory_movements nor app_settings yet.
const char16_t kOlderRelease[] =
    uR"sql(
CREATE TABLE products (id INTEGER PRIMARY KEY AUTOINCREMENT, barcode TEXT UNIQUE, name TEXT NOT NULL, category TEXT,
    price REAL DEFAULT 0, stock REAL DEFAULT 0, created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP);
CREATE TABLE members (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, phone TEXT, email TEXT, address TEXT,
    created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP);
CREATE TABLE transactions (id INTEGER PRIMARY KEY AUTOINCREMENT, total REAL NOT NULL, cash REAL NOT NULL,
    change_amount REAL NOT NULL, payment_method TEXT DEFAULT 'Cash', paid_amount REAL, debt_amount REAL DEFAULT 0,
    customer_name TEXT DEFAULT '', total_item INTEGER DEFAULT 0, created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP);
CREATE TABLE transaction_items (id INTEGER PRIMARY KEY AUTOINCREMENT, transaction_id INTEGER NOT NULL,
    product_id INTEGER NOT NULL, product_name TEXT NOT NULL, price REAL NOT NULL, qty INTEGER NOT NULL,
    subtotal REAL NOT NULL, FOREIGN KEY (transaction_id) REFERENCES transactions(id),
    FOREIGN KEY (product_id) REFERENCES products(id));
CREATE TABLE returns (id INTEGER PRIMARY KEY AUTOINCREMENT, transaction_id INTEGER NOT NULL, reason TEXT,
    created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP, FOREIGN KEY (transaction_id) REFERENCES transactions(id));
CREATE TABLE return_items (id INTEGER PRIMARY KEY AUTOINCREMENT, return_id INTEGER NOT NULL,
    product_id INTEGER NOT NULL, qty INTEGER NOT NULL, subtotal REAL NOT NULL,
    FOREIGN KEY (return_id) REFERENCES returns(id), FOREIGN KEY (product_id) REFERENCES products(id));
CREATE TABLE users (id INTEGER PRIMARY KEY AUTOINCREMENT, username TEXT UNIQUE, password_hash TEXT, role TEXT,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP);
CREATE TABLE debt_payments (id INTEGER PRIMARY KEY AUTOINCREMENT, amount REAL NOT NULL);

INSERT INTO products (id, barcode, name, category, price, stock) VALUES
    (1, '899001', 'Teh Botol', 'Minuman', 5000, 10), (2, NULL, 'Roti', 'Makanan', 7000, 5),
    (3, '899003', 'Gula', NULL, 0, 2);
INSERT INTO members (id, name) VALUES (1, 'Sari'), (7, 'Budi');
INSERT INTO transactions (id, total, cash, change_amount, payment_method, paid_amount, debt_amount, customer_name,
                          created_at) VALUES
    (1, 10000, 20000, 10000, 'Cash', 10000, 0, '', '2025-05-04 03:00:00'),
    (2, 8000, 8000, 0, 'Hutang', 0, 8000, 'Pak Joko', '2025-05-04 04:00:00'),
    (3, 12000, 15000, 5000, 'Hutang', NULL, 2000, 'Bu Ani', '2025-05-04 18:30:00'),
    (4, 7000, 7000, 0, 'Cash', NULL, NULL, '', '2025-05-05 01:00:00');
INSERT INTO transaction_items (id, transaction_id, product_id, product_name, price, qty, subtotal) VALUES
    (1, 1, 1, 'Teh Botol', 5000, 2, 10000), (2, 2, 2, 'Roti', 8000, 1, 8000),
    (3, 3, 1, 'Teh Botol', 6000, 2, 12000), (4, 4, 2, 'Roti', 7000, 1, 7000);
INSERT INTO returns (id, transaction_id, reason, created_at) VALUES (1, 1, 'rusak', '2025-05-05 02:00:00');
INSERT INTO return_items (id, return_id, product_id, qty, subtotal) VALUES (1, 1, 1, 1, 5000);
)sql";

// One verified copy, taken after the baseline upgrade and before the first migration.
void expect_one_verified_pre_migration_backup(const QString& backups_dir) {
    // Only files are listed; on failure every name found is printed.
    const QStringList backups = QDir(backups_dir).entryList(QDir::Files);
    ASSERT_EQ(backups.size(), 1) << backups.join(u", "_s).toStdString();
    // The name carries date, time and a six-digit fraction of the second.
    EXPECT_TRUE(QRegularExpression(u"^pos_before_migration_\\d{8}_\\d{6}_\\d{6}\\.db$"_s)
                    .match(backups[0])
                    .hasMatch())
        << backups[0].toStdString();

    // The copy is opened read-only with apply_settings off, so checking it cannot alter the file
    // being checked.
    OpenOptions read_only;
    read_only.read_only = true;
    read_only.apply_settings = false;
    auto copy = Connection::open(QDir(backups_dir).filePath(backups[0]), read_only);
    Cursor copy_cursor(copy);
    EXPECT_EQ(copy_cursor.scalar(u"PRAGMA integrity_check"_s).toString(), u"ok"_s);
    // Absence of schema_migrations shows the copy was taken before any migration ran, and the
    // filled invoice shows it was taken after the baseline backfill.
    EXPECT_FALSE(schema::table_exists(copy_cursor, u"schema_migrations"_s));
    EXPECT_EQ(copy_cursor.scalar(u"SELECT invoice FROM transactions WHERE id = 1"_s).toString(),
              u"INV-20250504-000001"_s);
    // The cursor is closed before its connection.
    copy_cursor.close();
    copy->close();
}

TEST(LegacyUpgradeTest, OlderReleaseIsUpgradedOnOpenAfterAVerifiedBackup) {
    TestDatabase db(false);
    // The folder must exist because the older-release file is written directly, before Database
    // has created anything there.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(db.path()).absolutePath()));
    {
        auto connection = Connection::open(db.path());
        Cursor cursor(connection);
        cursor.executescript(QString::fromUtf16(kOlderRelease));
        cursor.close();
        connection->close();
    }

    // The Database is expected to open the file written above and run the baseline upgrade, the
    // backup and the migrations.
    Database database;
    Cursor& cursor = database.cursor();
    EXPECT_EQ(schema::schema_version(cursor), 25);
    // Neither inventory_movements nor users.must_change_password exists in the older file, so
    // finding them shows the migrations ran.
    EXPECT_TRUE(schema::table_exists(cursor, u"inventory_movements"_s));
    EXPECT_TRUE(schema::table_columns(cursor, u"users"_s).contains(u"must_change_password"_s));

    expect_one_verified_pre_migration_backup(db.backups_dir());

    // Both members had no barcode, so each gets MBR- plus its id padded to six digits.
    EXPECT_EQ(
        cursor
            .scalar(u"SELECT group_concat(id || '=' || barcode, ',') FROM (SELECT id, barcode FROM members "
                    u"ORDER BY id)"_s)
            .toString(),
        u"1=MBR-000001,7=MBR-000007"_s);
    // Older products have no cost columns, so cost_price and purchase_price_base both fall back to
    // price; the product priced 0 ends at 0.
    for (const Row& product :
         cursor.execute(u"SELECT id, price, cost_price, purchase_price_base FROM products"_s).fetchall()) {
        EXPECT_EQ(product.money(u"cost_price"_s), product.money(u"purchase_price_base"_s))
            << product.integer(u"id"_s);
        EXPECT_EQ(product.money(u"cost_price"_s), product.money(u"price"_s)) << product.integer(u"id"_s);
    }

    // id -> invoice, paid, debt
    const std::vector<std::tuple<int, QString, qint64, qint64>> sales{
        {1, u"INV-20250504-000001"_s, 10000, 0},
        {2, u"INV-20250504-000002"_s, 0, 8000},
        {3, u"INV-20250505-000001"_s, 10000, 2000},
        {4, u"INV-20250505-000002"_s, 7000, 0},
    };
    // Sale 3's evening time falls on the next local date, where it takes the first number ahead of
    // sale 4. Its paid amount is 12000 - 2000 = 10000, and sale 4's NULL debt becomes 0 with paid
    // 7000.
    for (const auto& [id, invoice, paid, debt] : sales) {
        const auto sale =
            cursor
                .execute(u"SELECT invoice, total, paid_amount, debt_amount FROM transactions WHERE id = ?"_s,
                         {id})
                .fetchone();
        ASSERT_TRUE(sale);
        EXPECT_EQ(sale->text(u"invoice"_s), invoice) << id;
        EXPECT_EQ(sale->money(u"paid_amount"_s), paid) << id;
        EXPECT_EQ(sale->money(u"debt_amount"_s), debt) << id;
        EXPECT_EQ(sale->money(u"paid_amount"_s) + sale->money(u"debt_amount"_s), sale->money(u"total"_s))
            << id;
    }

    // IS NOT treats NULL as a value, so a column left NULL counts as a mismatch. Each item's
    // snapshot columns must equal the old price and qty, and the purchase snapshot must equal the
    // new cost.
    EXPECT_EQ(cursor
                  .scalar(u"SELECT COUNT(*) FROM transaction_items WHERE cost_price IS NOT price OR qty_base "
                          u"IS NOT qty "
                          u"OR unit_price IS NOT price OR purchase_price_base_snapshot IS NOT cost_price"_s)
                  .toInt(),
              0);
    // The single return item's display and base quantities come from qty 1, and refund_amount
    // comes from subtotal 5000.
    EXPECT_EQ(
        cursor.scalar(u"SELECT qty_display || '/' || qty_base || '/' || refund_amount FROM return_items"_s)
            .toString(),
        u"1.0/1.0/5000.0"_s);
    // No table rebuild may leave a reference to a missing row.
    EXPECT_EQ(schema::foreign_key_violation_count(cursor), 0);
}

}  // namespace
}  // namespace talvor
