/*
 * Checks the baseline schema in two layers. On a bare connection, it runs baseline::create_tables,
 * update_schema and create_indexes in that order and compares what SQLite reports against fixed
 * expectations. These are the tables in creation order, column signatures, CHECK clauses, unique
 * columns, foreign keys, indexes and triggers, and the quantity triggers' refusals. Through
 * TestDatabase and Database, it checks the full bootstrap. A fresh file gets every migration
 * recorded as versions 1 to 25. Handles share one connection but have separate cursors. An
 * up-to-date file opens without writes, and a file from a newer schema is refused and left
 * byte-identical.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <map>
#include <set>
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

// The order matters: the test compares it against sqlite_master ordered by rowid, which is the
// order create_tables creates the tables in.
const QStringList kBaselineTables{
    u"products"_s,      u"members"_s,      u"transactions"_s,        u"transaction_items"_s,
    u"returns"_s,       u"return_items"_s, u"inventory_movements"_s, u"users"_s,
    u"debt_payments"_s, u"app_settings"_s};

// index -> "table(column)"
const std::map<QString, QString> kBaselineIndexes{
    {u"idx_products_barcode"_s, u"products(barcode)"_s},
    {u"idx_products_name"_s, u"products(name)"_s},
    {u"idx_products_category"_s, u"products(category)"_s},
    {u"idx_members_name"_s, u"members(name)"_s},
    {u"idx_members_phone"_s, u"members(phone)"_s},
    {u"idx_members_barcode"_s, u"members(barcode)"_s},
    {u"idx_members_email"_s, u"members(email)"_s},
    {u"idx_transactions_invoice"_s, u"transactions(invoice)"_s},
    {u"idx_transactions_created_at"_s, u"transactions(created_at)"_s},
    {u"idx_transactions_payment_method"_s, u"transactions(payment_method)"_s},
    {u"idx_transactions_member"_s, u"transactions(member_id)"_s},
    {u"idx_transaction_items_transaction"_s, u"transaction_items(transaction_id)"_s},
    {u"idx_transaction_items_product"_s, u"transaction_items(product_id)"_s},
    {u"idx_returns_transaction"_s, u"returns(transaction_id)"_s},
    {u"idx_returns_invoice"_s, u"returns(invoice)"_s},
    {u"idx_returns_created_at"_s, u"returns(created_at)"_s},
    {u"idx_return_items_return"_s, u"return_items(return_id)"_s},
    {u"idx_return_items_product"_s, u"return_items(product_id)"_s},
    {u"idx_return_items_transaction_item"_s, u"return_items(transaction_item_id)"_s},
    {u"idx_inventory_movements_product"_s, u"inventory_movements(product_id)"_s},
    {u"idx_inventory_movements_type"_s, u"inventory_movements(movement_type)"_s},
    {u"idx_inventory_movements_created_at"_s, u"inventory_movements(created_at)"_s},
    {u"idx_users_username"_s, u"users(username)"_s},
    {u"idx_debt_payments_transaction"_s, u"debt_payments(transaction_id)"_s},
    {u"idx_debt_payments_created_at"_s, u"debt_payments(created_at)"_s},
};

// These four are the only triggers expected after the baseline steps. The set is compared sorted,
// so order does not matter here.
const QStringList kBaselineTriggers{u"validate_transaction_item_insert"_s,
                                    u"validate_transaction_item_update"_s, u"validate_return_item_insert"_s,
                                    u"validate_return_item_update"_s};

// Listed in version order: entry i is migration version i + 1. The 25 names match the
// schema_version of 25 checked for a fresh database.
const QStringList kMigrationNames{u"create_basic_audit_log"_s,
                                  u"create_cashier_shifts"_s,
                                  u"create_cash_movements"_s,
                                  u"link_returns_and_debt_payments_to_cash"_s,
                                  u"protect_closed_cashier_shifts"_s,
                                  u"stabilize_returns_debts_and_cash_book"_s,
                                  u"add_return_inventory_cost_snapshot"_s,
                                  u"add_debt_return_breakdown_snapshot"_s,
                                  u"add_supervisor_pin_foundation"_s,
                                  u"create_held_carts"_s,
                                  u"create_transaction_payments"_s,
                                  u"create_structured_stock_adjustments"_s,
                                  u"create_suppliers_and_purchase_orders"_s,
                                  u"create_purchase_receipts"_s,
                                  u"create_supplier_payables"_s,
                                  u"create_supplier_returns_and_credits"_s,
                                  u"create_structured_operating_expenses"_s,
                                  u"add_product_lifecycle"_s,
                                  u"close_stock_mutation_integrity"_s,
                                  u"harden_legacy_sales_ledgers"_s,
                                  u"create_member_point_ledger"_s,
                                  u"create_manual_discount_snapshots"_s,
                                  u"create_product_member_prices"_s,
                                  u"create_automatic_product_promotions"_s,
                                  u"allow_draft_stock_count_item_correction"_s};

// A bare connection on a temporary file, for the bootstrap steps on their own.
struct RawDatabase {
    // Members are built in declaration order, so the directory exists before the file is opened
    // inside it. They are destroyed in reverse, so the cursor and connection go before the
    // directory is removed.
    QTemporaryDir dir;
    // The file is opened bare, with none of the bootstrap that Database applies, so each baseline
    // step can be run on its own.
    std::shared_ptr<Connection> connection = Connection::open(dir.filePath(u"raw.db"_s));
    Cursor cursor{connection};
};

// Reads only the column named "name" from each row, so any query passed here must produce or alias
// a column with that name.
QStringList names_of(Cursor& cursor, const QString& sql, const QVariantList& params = {}) {
    QStringList names;
    for (const Row& row : cursor.execute(sql, params).fetchall())
        names.append(row.text(u"name"_s));
    return names;
}

// Takes the list by value and sorts the copy, so sets of names can be compared without depending
// on query order.
QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

// "name TYPE [NOT NULL] [DEFAULT x] [PK]" per column, in stored order.
QStringList column_signatures(Cursor& cursor, const QString& table) {
    // Example: products.base_unit, declared TEXT with default 'pcs', renders as "base_unit TEXT
    // DEFAULT 'pcs'". The default keeps its quotes because dflt_value holds the default's SQL
    // text.
    QStringList signatures;
    const auto rows =
        cursor.execute(u"SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)"_s, {table})
            .fetchall();
    for (const Row& row : rows) {
        QString signature = row.text(u"name"_s) + u' ' + row.text(u"type"_s);
        if (row.integer(u"notnull"_s)) signature += u" NOT NULL"_s;
        // A NULL dflt_value means no default at all, which is different from a default of ''. That
        // is why it is tested for NULL instead of empty text.
        if (!row.is_null(u"dflt_value"_s)) signature += u" DEFAULT "_s + row.text(u"dflt_value"_s);
        // pk is the column's position in the primary key, and zero when the column is not part of
        // it. Any nonzero value marks the column PK.
        if (row.integer(u"pk"_s)) signature += u" PK"_s;
        signatures.append(signature);
    }
    return signatures;
}

// Column signatures as column_signatures() renders them.
const std::map<QString, QStringList> kBaselineColumns{
    {u"products"_s,
     {u"id INTEGER PK"_s, u"barcode TEXT"_s, u"name TEXT NOT NULL"_s, u"category TEXT"_s,
      u"cost_price REAL DEFAULT 0"_s, u"price REAL DEFAULT 0"_s, u"stock REAL DEFAULT 0"_s,
      u"base_unit TEXT DEFAULT 'pcs'"_s, u"pack_unit TEXT DEFAULT ''"_s, u"pack_qty INTEGER DEFAULT 1"_s,
      u"purchase_price_pack REAL DEFAULT 0"_s, u"purchase_price_base REAL DEFAULT 0"_s,
      u"sell_price_pack REAL DEFAULT 0"_s, u"minimum_stock REAL DEFAULT 0"_s,
      u"created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP"_s, u"updated_at TEXT"_s}},
    {u"members"_s,
     {u"id INTEGER PK"_s, u"name TEXT NOT NULL"_s, u"phone TEXT"_s, u"email TEXT"_s, u"address TEXT"_s,
      u"barcode TEXT DEFAULT ''"_s, u"points_balance REAL DEFAULT 0"_s, u"total_spent REAL DEFAULT 0"_s,
      u"total_profit REAL DEFAULT 0"_s, u"is_active INTEGER DEFAULT 1"_s,
      u"created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP"_s}},
    {u"transactions"_s,
     {u"id INTEGER PK"_s, u"invoice TEXT"_s, u"total REAL NOT NULL"_s, u"cash REAL NOT NULL"_s,
      u"change_amount REAL NOT NULL"_s, u"payment_method TEXT DEFAULT 'Cash'"_s,
      u"paid_amount REAL DEFAULT 0"_s, u"customer_name TEXT DEFAULT ''"_s, u"debt_amount REAL DEFAULT 0"_s,
      u"payment_status TEXT DEFAULT 'PAID'"_s, u"member_id INTEGER"_s, u"member_name TEXT DEFAULT ''"_s,
      u"member_points_before REAL DEFAULT 0"_s, u"member_points_earned REAL DEFAULT 0"_s,
      u"member_points_after REAL DEFAULT 0"_s, u"gross_profit REAL DEFAULT 0"_s,
      u"total_item INTEGER DEFAULT 0"_s, u"created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP"_s}},
    {u"transaction_items"_s,
     {u"id INTEGER PK"_s, u"transaction_id INTEGER NOT NULL"_s, u"product_id INTEGER NOT NULL"_s,
      u"product_name TEXT NOT NULL"_s, u"cost_price REAL DEFAULT 0"_s, u"price REAL NOT NULL"_s,
      u"qty INTEGER NOT NULL"_s, u"sale_unit TEXT DEFAULT ''"_s, u"qty_base REAL DEFAULT 0"_s,
      u"unit_price REAL DEFAULT 0"_s, u"purchase_price_base_snapshot REAL DEFAULT 0"_s,
      u"subtotal REAL NOT NULL"_s, u"profit REAL DEFAULT 0"_s}},
    {u"returns"_s,
     {u"id INTEGER PK"_s, u"transaction_id INTEGER NOT NULL"_s, u"invoice TEXT DEFAULT ''"_s,
      u"product_id INTEGER"_s, u"product_name TEXT DEFAULT ''"_s, u"qty_display REAL DEFAULT 0"_s,
      u"unit TEXT DEFAULT ''"_s, u"qty_base REAL DEFAULT 0"_s, u"refund_amount REAL DEFAULT 0"_s,
      u"unit_cost_snapshot INTEGER"_s, u"total_return_amount INTEGER"_s, u"debt_reduction_amount INTEGER"_s,
      u"actual_refund_amount INTEGER"_s, u"actual_refund_method TEXT"_s, u"debt_before INTEGER"_s,
      u"debt_after INTEGER"_s, u"reason TEXT"_s, u"restock INTEGER DEFAULT 1"_s,
      u"created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP"_s}},
    {u"return_items"_s,
     {u"id INTEGER PK"_s, u"return_id INTEGER NOT NULL"_s, u"product_id INTEGER NOT NULL"_s,
      u"transaction_item_id INTEGER"_s, u"product_name TEXT DEFAULT ''"_s, u"qty INTEGER NOT NULL"_s,
      u"qty_display REAL DEFAULT 0"_s, u"unit TEXT DEFAULT ''"_s, u"qty_base REAL DEFAULT 0"_s,
      u"subtotal REAL NOT NULL"_s, u"refund_amount REAL DEFAULT 0"_s, u"reason TEXT DEFAULT ''"_s,
      u"restock INTEGER DEFAULT 1"_s, u"created_at TEXT"_s}},
    {u"inventory_movements"_s,
     {u"id INTEGER PK"_s, u"product_id INTEGER NOT NULL"_s, u"movement_type TEXT NOT NULL"_s,
      u"qty_display REAL DEFAULT 0"_s, u"unit TEXT DEFAULT ''"_s, u"qty_base REAL DEFAULT 0"_s,
      u"purchase_price REAL DEFAULT 0"_s, u"unit_cost_snapshot INTEGER"_s, u"supplier TEXT DEFAULT ''"_s,
      u"note TEXT DEFAULT ''"_s, u"created_at TEXT DEFAULT CURRENT_TIMESTAMP"_s}},
    {u"users"_s,
     {u"id INTEGER PK"_s, u"username TEXT"_s, u"password_hash TEXT"_s, u"role TEXT"_s,
      u"must_change_password INTEGER DEFAULT 0"_s, u"supervisor_pin_hash TEXT"_s,
      u"supervisor_pin_updated_at TEXT"_s, u"failed_pin_attempts INTEGER NOT NULL DEFAULT 0"_s,
      u"pin_locked_until TEXT"_s, u"created_at TEXT DEFAULT CURRENT_TIMESTAMP"_s}},
    {u"debt_payments"_s,
     {u"id INTEGER PK"_s, u"transaction_id INTEGER NOT NULL"_s, u"invoice TEXT DEFAULT ''"_s,
      u"customer_name TEXT DEFAULT ''"_s, u"amount REAL NOT NULL"_s, u"note TEXT DEFAULT ''"_s,
      u"created_at TEXT DEFAULT CURRENT_TIMESTAMP"_s}},
    {u"app_settings"_s, {u"key TEXT PK"_s, u"value TEXT"_s}},
};

TEST(BaselineSchemaTest, CreatesTheTenTablesWithTheirDeclaredColumns) {
    RawDatabase db;
    baseline::create_tables(db.cursor);

    // Filtering out names that start with sqlite_ drops sqlite_sequence, which SQLite adds for
    // AUTOINCREMENT tables. Exactly the ten baseline tables must remain.
    EXPECT_EQ(names_of(db.cursor,
                       u"SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                       u"'sqlite_%' ORDER BY rowid"_s),
              kBaselineTables);
    for (const auto& [table, columns] : kBaselineColumns) {
        EXPECT_EQ(column_signatures(db.cursor, table), columns) << table.toStdString();
        const QString sql =
            db.cursor.scalar(u"SELECT sql FROM sqlite_master WHERE name = ?"_s, {table}).toString();
        // Only the two line tables may carry the quantity CHECK. Counting the word CHECK in each
        // table's SQL also rules out any other CHECK clause anywhere.
        const bool has_qty_check = table == u"transaction_items"_s || table == u"return_items"_s;
        EXPECT_EQ(sql.contains(u"CHECK(qty > 0 AND typeof(qty) = 'integer')"_s), has_qty_check)
            << table.toStdString();
        EXPECT_EQ(sql.count(u"CHECK"_s), has_qty_check ? 1 : 0) << table.toStdString();
        // Every table except app_settings, whose primary key is its text key column, must use
        // AUTOINCREMENT ids.
        EXPECT_EQ(sql.contains(u"id INTEGER PRIMARY KEY AUTOINCREMENT"_s), table != u"app_settings"_s)
            << table.toStdString();
    }

    QStringList unique_columns;
    QStringList foreign_keys;
    for (const QString& table : kBaselineTables) {
        // Origin 'u' picks indexes that SQLite built for UNIQUE constraints in a table's
        // definition. Indexes made by CREATE INDEX and primary-key indexes are left out.
        for (const Row& index :
             db.cursor
                 .execute(u"SELECT l.name AS name, i.name AS col FROM pragma_index_list(?) AS l, "
                          u"pragma_index_info(l.name) AS i WHERE l.origin = 'u'"_s,
                          {table})
                 .fetchall()) {
            // A unique constraint over several columns would add one entry per column and fail the
            // comparison below.
            unique_columns.append(table + u'.' + index.text(u"col"_s));
        }
        for (const Row& key :
             db.cursor
                 .execute(u"SELECT \"from\", \"table\", \"to\" FROM pragma_foreign_key_list(?)"_s, {table})
                 .fetchall()) {
            foreign_keys.append(
                u"%1.%2 -> %3.%4"_s.arg(table, key.text(u"from"_s), key.text(u"table"_s), key.text(u"to"_s)));
        }
    }
    // Exactly three columns are unique at table level. Other lookups, such as members.barcode,
    // rely on plain indexes.
    EXPECT_EQ(sorted(unique_columns),
              sorted({u"products.barcode"_s, u"transactions.invoice"_s, u"users.username"_s}));
    // Seven foreign keys are expected. return_items.transaction_item_id and returns.product_id are
    // plain integer columns with no reference.
    EXPECT_EQ(sorted(foreign_keys),
              sorted({u"transaction_items.transaction_id -> transactions.id"_s,
                      u"transaction_items.product_id -> products.id"_s,
                      u"returns.transaction_id -> transactions.id"_s,
                      u"return_items.return_id -> returns.id"_s, u"return_items.product_id -> products.id"_s,
                      u"inventory_movements.product_id -> products.id"_s,
                      u"debt_payments.transaction_id -> transactions.id"_s}));
}

TEST(BaselineSchemaTest, CreatesExactlyTheBaselineIndexesAndTriggersOnlyWhenMissing) {
    RawDatabase db;
    baseline::create_tables(db.cursor);
    baseline::update_schema(db.cursor);
    baseline::create_indexes(db.cursor);

    // Maps each index name to "table(column)". Columns are appended with +=, so an index over two
    // columns would produce a longer string and fail the comparison with the single-column
    // expectation.
    std::map<QString, QString> indexes;
    for (const Row& row :
         db.cursor
             .execute(u"SELECT m.name AS name, m.tbl_name AS tbl, i.name AS col FROM sqlite_master "
                      u"AS m, pragma_index_info(m.name) AS i WHERE m.type = 'index' AND m.name NOT "
                      u"LIKE 'sqlite_autoindex%'"_s)
             .fetchall()) {
        indexes[row.text(u"name"_s)] += row.text(u"tbl"_s) + u'(' + row.text(u"col"_s) + u')';
    }
    // The maps must be equal, so an extra index fails just as a missing one does. Autoindexes from
    // UNIQUE constraints are excluded by the query.
    EXPECT_EQ(indexes, kBaselineIndexes);
    EXPECT_EQ(sorted(names_of(db.cursor, u"SELECT name FROM sqlite_master WHERE type = 'trigger'"_s)),
              sorted(kBaselineTriggers));

    // A second run keeps what exists and puts back only what went missing.
    db.cursor.execute(u"DROP INDEX idx_members_barcode"_s);
    // A trigger is removed along with the index to show that create_indexes restores triggers as
    // well as indexes.
    db.cursor.execute(u"DROP TRIGGER validate_return_item_update"_s);
    // The snapshot is every stored SQL statement, ordered by name and joined into one string. It
    // captures the whole schema in a form that can be compared as text.
    const QString other_schema =
        u"SELECT group_concat(name || ':' || sql, '\n') FROM (SELECT name, sql FROM "
        u"sqlite_master WHERE sql IS NOT NULL ORDER BY name)"_s;
    const QString before = db.cursor.scalar(other_schema).toString();
    // Taken with the drops, this run must recreate only the two removed objects and leave
    // everything else as it was.
    baseline::create_indexes(db.cursor);
    EXPECT_TRUE(schema::index_exists(db.cursor, u"idx_members_barcode"_s));
    EXPECT_TRUE(schema::trigger_exists(db.cursor, u"validate_return_item_update"_s));
    // Dropping the restored objects again brings the schema back to the state of the snapshot.
    // Equal text then proves the rerun changed nothing else.
    db.cursor.execute(u"DROP INDEX idx_members_barcode"_s);
    db.cursor.execute(u"DROP TRIGGER validate_return_item_update"_s);
    EXPECT_EQ(db.cursor.scalar(other_schema).toString(), before);
    // The steps must not leave a transaction open on the shared cursor.
    EXPECT_FALSE(db.cursor.in_transaction());
}

TEST(BaselineTriggersTest, RefuseFractionalOrNonPositiveLineQuantities) {
    const QString sale_message = u"Qty transaksi harus bilangan bulat lebih dari 0"_s;
    const QString return_message = u"Qty retur harus bilangan bulat lebih dari 0"_s;
    // Every case is refused by a trigger. The sale cases raise the sale message and the return
    // cases raise the return message.
    const QString sale_line =
        u"INSERT INTO transaction_items (transaction_id, product_id, product_name, price, qty, "
        u"qty_base, subtotal) VALUES (1, 1, 'Teh', 5000, %1, %2, 5000)"_s;
    const QString return_line =
        u"INSERT INTO return_items (return_id, product_id, qty, qty_base, subtotal) VALUES (1, 1, %1, %2, 5000)"_s;
    struct Case {
        const char* description;
        QString sql;
        QString message;
    };
    // The cases cover: qty that is fractional, zero, negative or text; qty_base that is zero,
    // negative or missing; and updates that set these values on an existing line. A missing
    // qty_base falls back to its default of 0 and is refused like an explicit 0.
    const std::vector<Case> cases{
        {"sale line qty 1.5", sale_line.arg(u"1.5"_s, u"1.5"_s), sale_message},
        {"sale line qty 0", sale_line.arg(u"0"_s, u"1"_s), sale_message},
        {"sale line qty -2", sale_line.arg(u"-2"_s, u"2"_s), sale_message},
        {"sale line qty as text", sale_line.arg(u"'dua'"_s, u"2"_s), sale_message},
        {"sale line qty_base 0", sale_line.arg(u"1"_s, u"0"_s), sale_message},
        {"sale line qty_base -1", sale_line.arg(u"1"_s, u"-1"_s), sale_message},
        {"sale line without qty_base",
         u"INSERT INTO transaction_items (transaction_id, product_id, product_name, price, qty, subtotal) "
         u"VALUES (1, 1, 'Teh', 5000, 1, 5000)"_s,
         sale_message},
        {"sale line qty changed to 1.5", u"UPDATE transaction_items SET qty = 1.5 WHERE id = 1"_s,
         sale_message},
        {"sale line qty changed to 0", u"UPDATE transaction_items SET qty = 0 WHERE id = 1"_s, sale_message},
        {"sale line qty_base changed to 0", u"UPDATE transaction_items SET qty_base = 0 WHERE id = 1"_s,
         sale_message},
        {"return line qty 1.5", return_line.arg(u"1.5"_s, u"1.5"_s), return_message},
        {"return line qty 0", return_line.arg(u"0"_s, u"1"_s), return_message},
        {"return line qty_base 0", return_line.arg(u"1"_s, u"0"_s), return_message},
        {"return line without qty_base",
         u"INSERT INTO return_items (return_id, product_id, qty, subtotal) VALUES (1, 1, 1, 5000)"_s,
         return_message},
        {"return line qty changed to 2.5", u"UPDATE return_items SET qty = 2.5 WHERE id = 1"_s,
         return_message},
        {"return line qty changed to -1", u"UPDATE return_items SET qty = -1 WHERE id = 1"_s, return_message},
        {"return line qty_base changed to 0", u"UPDATE return_items SET qty_base = 0 WHERE id = 1"_s,
         return_message},
    };

    RawDatabase db;
    baseline::create_tables(db.cursor);
    baseline::update_schema(db.cursor);
    baseline::create_indexes(db.cursor);
    // The seed rows give each UPDATE case a row with id 1. An UPDATE that matches no row would
    // fire no trigger and would not be refused.
    db.cursor.executescript(
        uR"sql(
        INSERT INTO products (id, name, price) VALUES (1, 'Teh', 5000);
        INSERT INTO transactions (id, invoice, total, cash, change_amount) VALUES (1, 'INV-20250504-000001', 10000, 10000, 0);
        INSERT INTO transaction_items (id, transaction_id, product_id, product_name, price, qty, qty_base, subtotal)
            VALUES (1, 1, 1, 'Teh', 5000, 2, 2, 10000);
        INSERT INTO returns (id, transaction_id, reason) VALUES (1, 1, 'rusak');
        INSERT INTO return_items (id, return_id, product_id, qty, qty_base, subtotal) VALUES (1, 1, 1, 1, 1, 5000);
    )sql"_s);

    // Each statement must fail with IntegrityError and the exact message. A statement that
    // succeeds is reported with its description.
    for (const Case& c : cases) {
        try {
            db.cursor.execute(c.sql);
            ADD_FAILURE() << c.description << ": accepted";
        } catch (const IntegrityError& error) {
            EXPECT_EQ(error.message(), c.message) << c.description;
        }
    }
    // The seeded sale line is unchanged after all the refused updates. qty is stored as the
    // integer 2 and qty_base as the real 2.0, which gives "2/2.0".
    EXPECT_EQ(
        db.cursor.scalar(u"SELECT qty || '/' || qty_base FROM transaction_items WHERE id = 1"_s).toString(),
        u"2/2.0"_s);
    // The refused return inserts added no rows.
    EXPECT_EQ(db.cursor.scalar(u"SELECT COUNT(*) FROM return_items"_s).toInt(), 1);

    // Whole quantities and fractional base quantities (a part of a pack) stay allowed.
    db.cursor.execute(sale_line.arg(u"3"_s, u"0.5"_s));
    db.cursor.execute(u"UPDATE return_items SET qty = 2, qty_base = 2 WHERE id = 1"_s);
}

// A fresh file must come out with every baseline object and the full migration list. It must also
// have no backup, since there was nothing to back up.
TEST(DatabaseBootstrapTest, FreshDatabaseGetsTheBaselineAndEveryMigrationWithoutBackup) {
    TestDatabase db;
    Cursor& cursor = db.cursor();

    for (const QString& table : kBaselineTables)
        EXPECT_TRUE(schema::table_exists(cursor, table)) << table.toStdString();
    for (const auto& [index, target] : kBaselineIndexes) {
        EXPECT_TRUE(schema::index_exists(cursor, index)) << index.toStdString();
    }
    for (const QString& trigger : kBaselineTriggers) {
        EXPECT_TRUE(schema::trigger_exists(cursor, trigger)) << trigger.toStdString();
    }

    QStringList applied;
    int expected_version = 1;
    // Versions must run 1, 2, 3 and so on without gaps, and the names must match kMigrationNames
    // in the same order.
    for (const Row& row :
         cursor.execute(u"SELECT version, name FROM schema_migrations ORDER BY version"_s).fetchall()) {
        EXPECT_EQ(row.integer(u"version"_s), expected_version++);
        applied.append(row.text(u"name"_s));
    }
    EXPECT_EQ(applied, kMigrationNames);
    EXPECT_EQ(schema::schema_version(cursor), 25);
    EXPECT_TRUE(QDir(db.backups_dir()).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_TRUE(Database::schema_ready());
}

// A handle from TestDatabase and a default-constructed Database must share one connection object
// but have distinct cursors.
TEST(DatabaseBootstrapTest, HandlesShareTheConnectionEachWithItsOwnCursor) {
    TestDatabase db;
    Database first = db.handle();
    Database second;
    EXPECT_EQ(first.connection().get(), second.connection().get());
    EXPECT_NE(&first.cursor(), &second.cursor());

    // A query left open on one cursor is not disturbed by the other one's work.
    first.cursor().execute(u"SELECT key FROM app_settings ORDER BY key"_s);
    second.cursor().execute(u"INSERT INTO app_settings (key, value) VALUES ('a', '1')"_s);
    EXPECT_EQ(first.cursor().scalar(u"SELECT value FROM app_settings WHERE key = 'a'"_s).toString(), u"1"_s);
}

TEST(DatabaseBootstrapTest, UpToDateDatabaseOpensWithoutTouchingTheSchema) {
    TestDatabase db;
    // Removing a baseline index, a trigger and a whole table sets up a check on whether reopening
    // repairs them.
    db.cursor().executescript(
        uR"sql(
        DROP INDEX idx_products_name;
        DROP TRIGGER validate_return_item_update;
        DROP TABLE app_settings;
    )sql"_s);
    Database::close_connection();

    Database reopened;
    // A total_changes of 0 means opening an up-to-date database performed no writes. The dropped
    // objects also stay missing, yet the schema is still reported ready.
    EXPECT_EQ(reopened.connection()->total_changes(), 0);
    EXPECT_FALSE(schema::index_exists(reopened.cursor(), u"idx_products_name"_s));
    EXPECT_FALSE(schema::trigger_exists(reopened.cursor(), u"validate_return_item_update"_s));
    EXPECT_FALSE(schema::table_exists(reopened.cursor(), u"app_settings"_s));
    EXPECT_TRUE(Database::schema_ready());
}

TEST(DatabaseBootstrapTest, NewerSchemaIsRefusedAndTheFileLeftAlone) {
    // The file is built by hand below, holding only a schema_migrations row at version 26, one
    // past the 25 migrations in this build.
    TestDatabase db(false);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(db.path()).absolutePath()));
    {
        auto connection = Connection::open(db.path());
        Cursor cursor(connection);
        cursor.executescript(
            uR"sql(
            CREATE TABLE schema_migrations (version INTEGER PRIMARY KEY, name TEXT NOT NULL, applied_at TEXT NOT NULL);
            INSERT INTO schema_migrations VALUES (26, 'from_a_newer_release', '2030-01-01 00:00:00');
        )sql"_s);
        cursor.close();
        connection->close();
    }
    // The exact bytes are kept so the end of the test can prove the refused open wrote nothing.
    QFile file(db.path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    // The IntegrityError clause comes first, so an IntegrityError fails the test instead of being
    // accepted by the DatabaseError clause.
    try {
        Database refused;
        ADD_FAILURE() << "a newer schema was opened";
    } catch (const IntegrityError&) {
        ADD_FAILURE() << "wrong error kind";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.message(), u"Schema database lebih baru daripada versi aplikasi."_s);
    }
    // After the refusal, no connection may stay open and the schema must not be marked ready.
    EXPECT_FALSE(Database::connection_open());
    EXPECT_FALSE(Database::schema_ready());

    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file must be byte-identical: no migration, bootstrap step or other write touched it.
    EXPECT_EQ(file.readAll(), before);
}

}  // namespace
}  // namespace talvor
