/*
 * Creates the baseline SQLite schema: the ten tables from one script, then one single-column index
 * for each kIndexes entry, then the quantity triggers. Both functions work on the caller's cursor
 * inside a WriteTransaction, and their changes are made permanent only by the commit at the end.
 * create_tables must already have run on the connection before create_indexes, because SQLite
 * refuses an index or trigger on a table that does not exist. Every statement uses IF NOT EXISTS,
 * so running either function again on a filled database adds only what is missing and changes
 * nothing already there.
 */
#include "database/baseline_schema.h"

namespace talvor::baseline {
namespace {

using namespace Qt::Literals::StringLiterals;

// The ten tables every release has, in their current shape. Later columns come from migrations.
const char16_t kCreateTables[] =
    uR"sql(
CREATE TABLE IF NOT EXISTS products (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    barcode TEXT UNIQUE,
    name TEXT NOT NULL,
    category TEXT,
    cost_price REAL DEFAULT 0,
    price REAL DEFAULT 0,
    stock REAL DEFAULT 0,
    base_unit TEXT DEFAULT 'pcs',
    pack_unit TEXT DEFAULT '',
    pack_qty INTEGER DEFAULT 1,
    purchase_price_pack REAL DEFAULT 0,
    purchase_price_base REAL DEFAULT 0,
    sell_price_pack REAL DEFAULT 0,
    minimum_stock REAL DEFAULT 0,
    created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    updated_at TEXT
);

CREATE TABLE IF NOT EXISTS members (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    phone TEXT,
    email TEXT,
    address TEXT,
    barcode TEXT DEFAULT '',
    points_balance REAL DEFAULT 0,
    total_spent REAL DEFAULT 0,
    total_profit REAL DEFAULT 0,
    is_active INTEGER DEFAULT 1,
    created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS transactions (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    invoice TEXT UNIQUE,
    total REAL NOT NULL,
    cash REAL NOT NULL,
    change_amount REAL NOT NULL,
    payment_method TEXT DEFAULT 'Cash',
    paid_amount REAL DEFAULT 0,
    customer_name TEXT DEFAULT '',
    debt_amount REAL DEFAULT 0,
    payment_status TEXT DEFAULT 'PAID',
    member_id INTEGER,
    member_name TEXT DEFAULT '',
    member_points_before REAL DEFAULT 0,
    member_points_earned REAL DEFAULT 0,
    member_points_after REAL DEFAULT 0,
    gross_profit REAL DEFAULT 0,
    total_item INTEGER DEFAULT 0,
    created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS transaction_items (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    transaction_id INTEGER NOT NULL,
    product_id INTEGER NOT NULL,
    product_name TEXT NOT NULL,
    cost_price REAL DEFAULT 0,
    price REAL NOT NULL,
    qty INTEGER NOT NULL CHECK(qty > 0 AND typeof(qty) = 'integer'),
    sale_unit TEXT DEFAULT '',
    qty_base REAL DEFAULT 0,
    unit_price REAL DEFAULT 0,
    purchase_price_base_snapshot REAL DEFAULT 0,
    subtotal REAL NOT NULL,
    profit REAL DEFAULT 0,
    FOREIGN KEY (transaction_id) REFERENCES transactions(id),
    FOREIGN KEY (product_id) REFERENCES products(id)
);

CREATE TABLE IF NOT EXISTS returns (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    transaction_id INTEGER NOT NULL,
    invoice TEXT DEFAULT '',
    product_id INTEGER,
    product_name TEXT DEFAULT '',
    qty_display REAL DEFAULT 0,
    unit TEXT DEFAULT '',
    qty_base REAL DEFAULT 0,
    refund_amount REAL DEFAULT 0,
    unit_cost_snapshot INTEGER NULL,
    total_return_amount INTEGER NULL,
    debt_reduction_amount INTEGER NULL,
    actual_refund_amount INTEGER NULL,
    actual_refund_method TEXT NULL,
    debt_before INTEGER NULL,
    debt_after INTEGER NULL,
    reason TEXT,
    restock INTEGER DEFAULT 1,
    created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    FOREIGN KEY (transaction_id) REFERENCES transactions(id)
);

CREATE TABLE IF NOT EXISTS return_items (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    return_id INTEGER NOT NULL,
    product_id INTEGER NOT NULL,
    transaction_item_id INTEGER,
    product_name TEXT DEFAULT '',
    qty INTEGER NOT NULL CHECK(qty > 0 AND typeof(qty) = 'integer'),
    qty_display REAL DEFAULT 0,
    unit TEXT DEFAULT '',
    qty_base REAL DEFAULT 0,
    subtotal REAL NOT NULL,
    refund_amount REAL DEFAULT 0,
    reason TEXT DEFAULT '',
    restock INTEGER DEFAULT 1,
    created_at TEXT,
    FOREIGN KEY (return_id) REFERENCES returns(id),
    FOREIGN KEY (product_id) REFERENCES products(id)
);

CREATE TABLE IF NOT EXISTS inventory_movements (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    product_id INTEGER NOT NULL,
    movement_type TEXT NOT NULL,
    qty_display REAL DEFAULT 0,
    unit TEXT DEFAULT '',
    qty_base REAL DEFAULT 0,
    purchase_price REAL DEFAULT 0,
    unit_cost_snapshot INTEGER NULL,
    supplier TEXT DEFAULT '',
    note TEXT DEFAULT '',
    created_at TEXT DEFAULT CURRENT_TIMESTAMP,
    FOREIGN KEY (product_id) REFERENCES products(id)
);

CREATE TABLE IF NOT EXISTS users (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    username TEXT UNIQUE,
    password_hash TEXT,
    role TEXT,
    must_change_password INTEGER DEFAULT 0,
    supervisor_pin_hash TEXT,
    supervisor_pin_updated_at TEXT,
    failed_pin_attempts INTEGER NOT NULL DEFAULT 0,
    pin_locked_until TEXT,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS debt_payments (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    transaction_id INTEGER NOT NULL,
    invoice TEXT DEFAULT '',
    customer_name TEXT DEFAULT '',
    amount REAL NOT NULL,
    note TEXT DEFAULT '',
    created_at TEXT DEFAULT CURRENT_TIMESTAMP,
    FOREIGN KEY (transaction_id) REFERENCES transactions(id)
);

CREATE TABLE IF NOT EXISTS app_settings (
    key TEXT PRIMARY KEY,
    value TEXT
);
)sql";

// One row of the index table. The three fields point at static UTF-16 literals, which
// QString::fromUtf16 reads up to their terminating zero. Each spec names exactly one column, so a
// composite index cannot be written here.
struct IndexSpec {
    const char16_t* name;
    const char16_t* table;
    const char16_t* column;
};

// SQLite checks these names only: an existing index with the same name on another column is kept
// as it is. Every column listed must exist in its table, or create_indexes throws before its
// commit is reached.
const IndexSpec kIndexes[] = {
    {u"idx_products_barcode", u"products", u"barcode"},
    {u"idx_products_name", u"products", u"name"},
    {u"idx_products_category", u"products", u"category"},
    {u"idx_members_name", u"members", u"name"},
    {u"idx_members_phone", u"members", u"phone"},
    {u"idx_members_barcode", u"members", u"barcode"},
    {u"idx_members_email", u"members", u"email"},
    {u"idx_transactions_invoice", u"transactions", u"invoice"},
    {u"idx_transactions_created_at", u"transactions", u"created_at"},
    {u"idx_transactions_payment_method", u"transactions", u"payment_method"},
    {u"idx_transactions_member", u"transactions", u"member_id"},
    {u"idx_transaction_items_transaction", u"transaction_items", u"transaction_id"},
    {u"idx_transaction_items_product", u"transaction_items", u"product_id"},
    {u"idx_returns_transaction", u"returns", u"transaction_id"},
    {u"idx_returns_invoice", u"returns", u"invoice"},
    {u"idx_returns_created_at", u"returns", u"created_at"},
    {u"idx_return_items_return", u"return_items", u"return_id"},
    {u"idx_return_items_product", u"return_items", u"product_id"},
    {u"idx_return_items_transaction_item", u"return_items", u"transaction_item_id"},
    {u"idx_inventory_movements_product", u"inventory_movements", u"product_id"},
    {u"idx_inventory_movements_type", u"inventory_movements", u"movement_type"},
    {u"idx_inventory_movements_created_at", u"inventory_movements", u"created_at"},
    {u"idx_users_username", u"users", u"username"},
    {u"idx_debt_payments_transaction", u"debt_payments", u"transaction_id"},
    {u"idx_debt_payments_created_at", u"debt_payments", u"created_at"},
};

// A line's quantity is a whole number above zero in its sold unit, and its base quantity is
// positive; the CHECK on qty alone cannot say so in the shop's language.
const char16_t kTriggers[] =
    uR"sql(
CREATE TRIGGER IF NOT EXISTS validate_transaction_item_insert
BEFORE INSERT ON transaction_items
WHEN NEW.qty <= 0 OR typeof(NEW.qty) != 'integer' OR NEW.qty_base <= 0
BEGIN
    SELECT RAISE(ABORT, 'Qty transaksi harus bilangan bulat lebih dari 0');
END;

CREATE TRIGGER IF NOT EXISTS validate_transaction_item_update
BEFORE UPDATE OF qty, qty_base ON transaction_items
WHEN NEW.qty <= 0 OR typeof(NEW.qty) != 'integer' OR NEW.qty_base <= 0
BEGIN
    SELECT RAISE(ABORT, 'Qty transaksi harus bilangan bulat lebih dari 0');
END;

CREATE TRIGGER IF NOT EXISTS validate_return_item_insert
BEFORE INSERT ON return_items
WHEN NEW.qty <= 0 OR typeof(NEW.qty) != 'integer' OR NEW.qty_base <= 0
BEGIN
    SELECT RAISE(ABORT, 'Qty retur harus bilangan bulat lebih dari 0');
END;

CREATE TRIGGER IF NOT EXISTS validate_return_item_update
BEFORE UPDATE OF qty, qty_base ON return_items
WHEN NEW.qty <= 0 OR typeof(NEW.qty) != 'integer' OR NEW.qty_base <= 0
BEGIN
    SELECT RAISE(ABORT, 'Qty retur harus bilangan bulat lebih dari 0');
END;
)sql";

}  // namespace

// Builds each table that is missing from the file. A table that already exists keeps its current
// columns even where they differ from the script, because IF NOT EXISTS compares only the table
// name.
void create_tables(Cursor& cursor) {
    WriteTransaction transaction(cursor);
    // executescript hands the whole multi-statement text to sqlite3_exec. Cursor::execute would
    // refuse it, because it runs exactly one statement per call.
    cursor.executescript(QString::fromUtf16(kCreateTables));
    transaction.commit();
}

// Indexes come first and triggers second, all in one write transaction, which is committed only
// after the last trigger statement has succeeded.
void create_indexes(Cursor& cursor) {
    WriteTransaction transaction(cursor);
    for (const IndexSpec& index : kIndexes) {
        // Identifiers cannot be bound as parameters, so the statement is built as text from the
        // fixed table above. For the second entry it reads "CREATE INDEX IF NOT EXISTS
        // idx_products_name ON products(name)". Each result is a single statement, so it can go
        // through execute and the connection's prepared-statement cache.
        cursor.execute(u"CREATE INDEX IF NOT EXISTS %1 ON %2(%3)"_s.arg(QString::fromUtf16(index.name),
                                                                        QString::fromUtf16(index.table),
                                                                        QString::fromUtf16(index.column)));
    }
    // The trigger text needs executescript: it holds four statements, and each trigger body
    // contains its own semicolon-terminated SELECT.
    cursor.executescript(QString::fromUtf16(kTriggers));
    transaction.commit();
}

}  // namespace talvor::baseline
