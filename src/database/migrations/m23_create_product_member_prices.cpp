/*
 * Creates the member price rule table and two snapshot tables that record the member price used on
 * each transaction item and on each held cart item, with their lookup indexes. The tables are
 * built first. Four triggers then abort any update or delete on either snapshot table, so a
 * snapshot row stays as written. A foreign-key check at the end fails the step if a stored
 * reference points at a missing row. Every statement uses IF NOT EXISTS, so on a rerun an object
 * that already exists is left as it stands, even if its definition differs.
 */
#include "database/migrations/migrations.h"
#include "database/schema_utils.h"

namespace talvor::migrations {

using namespace Qt::Literals::StringLiterals;

namespace {

// Snapshot figures are whole rupiah and quantities; their stored type is checked because the row
// equations alone would accept fractions.
const QString kTables =
    uR"sql(
CREATE TABLE IF NOT EXISTS product_member_prices (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    product_id INTEGER NOT NULL REFERENCES products(id),
    sale_unit TEXT NOT NULL CHECK(sale_unit IN ('BASE', 'PACK')),
    regular_price_snapshot INTEGER NOT NULL
        CHECK(typeof(regular_price_snapshot) = 'integer' AND regular_price_snapshot > 0),
    member_price INTEGER NOT NULL CHECK(typeof(member_price) = 'integer' AND member_price > 0),
    is_active INTEGER NOT NULL DEFAULT 1 CHECK(is_active IN (0, 1)),
    created_by INTEGER NOT NULL REFERENCES users(id),
    created_at TEXT NOT NULL,
    updated_by INTEGER NULL REFERENCES users(id),
    updated_at TEXT NULL,
    deactivated_by INTEGER NULL REFERENCES users(id),
    deactivated_at TEXT NULL,
    deactivation_reason TEXT NULL,
    UNIQUE(product_id, sale_unit),
    CHECK(member_price <= regular_price_snapshot)
);

CREATE TABLE IF NOT EXISTS transaction_item_member_price_snapshots (
    transaction_item_id INTEGER PRIMARY KEY REFERENCES transaction_items(id),
    transaction_id INTEGER NOT NULL REFERENCES transactions(id),
    member_id INTEGER NOT NULL REFERENCES members(id),
    member_price_rule_id INTEGER NOT NULL REFERENCES product_member_prices(id),
    sale_unit TEXT NOT NULL CHECK(sale_unit IN ('BASE', 'PACK')),
    regular_unit_price_snapshot INTEGER NOT NULL CHECK(typeof(regular_unit_price_snapshot) = 'integer'),
    effective_member_unit_price INTEGER NOT NULL CHECK(typeof(effective_member_unit_price) = 'integer'),
    unit_saving INTEGER NOT NULL CHECK(typeof(unit_saving) = 'integer' AND unit_saving >= 0),
    qty INTEGER NOT NULL CHECK(typeof(qty) = 'integer' AND qty > 0),
    total_member_saving INTEGER NOT NULL CHECK(typeof(total_member_saving) = 'integer' AND total_member_saving >= 0),
    policy_version TEXT NOT NULL CHECK(policy_version = 'MEMBER_PRICE_POLICY_V1'),
    created_at TEXT NOT NULL,
    CHECK(regular_unit_price_snapshot - effective_member_unit_price = unit_saving),
    CHECK(unit_saving * qty = total_member_saving)
);

CREATE TABLE IF NOT EXISTS held_cart_item_member_price_snapshots (
    held_cart_item_id INTEGER PRIMARY KEY REFERENCES held_cart_items(id),
    held_cart_id INTEGER NOT NULL REFERENCES held_carts(id),
    member_id INTEGER NOT NULL REFERENCES members(id),
    member_price_rule_id INTEGER NULL REFERENCES product_member_prices(id),
    sale_unit TEXT NOT NULL CHECK(sale_unit IN ('BASE', 'PACK')),
    regular_unit_price_snapshot INTEGER NOT NULL CHECK(typeof(regular_unit_price_snapshot) = 'integer'),
    effective_member_unit_price INTEGER NOT NULL CHECK(typeof(effective_member_unit_price) = 'integer'),
    unit_saving INTEGER NOT NULL CHECK(typeof(unit_saving) = 'integer' AND unit_saving >= 0),
    qty INTEGER NOT NULL CHECK(typeof(qty) = 'integer' AND qty > 0),
    total_member_saving INTEGER NOT NULL CHECK(typeof(total_member_saving) = 'integer' AND total_member_saving >= 0),
    policy_version TEXT NOT NULL CHECK(policy_version = 'MEMBER_PRICE_POLICY_V1'),
    created_at TEXT NOT NULL,
    CHECK(regular_unit_price_snapshot - effective_member_unit_price = unit_saving),
    CHECK(unit_saving * qty = total_member_saving)
);

CREATE INDEX IF NOT EXISTS idx_member_price_active ON product_member_prices(product_id, sale_unit, is_active);
CREATE INDEX IF NOT EXISTS idx_tx_member_price_tx ON transaction_item_member_price_snapshots(transaction_id);
CREATE INDEX IF NOT EXISTS idx_hold_member_price_hold ON held_cart_item_member_price_snapshots(held_cart_id);
)sql"_s;

// Each snapshot table gets two triggers, one on UPDATE and one on DELETE, and each raises ABORT
// before the change. Inserts stay open, but each table is keyed by the item id, so an item's
// snapshot can be neither edited nor replaced. The rule table has no such guard: rules are changed
// and deactivated in place. Because UNIQUE(product_id, sale_unit) also counts inactive rows, a new
// rule for a deactivated key must reuse that key's row.
const QString kTriggers =
    uR"sql(
CREATE TRIGGER IF NOT EXISTS prevent_tx_member_price_update
BEFORE UPDATE ON transaction_item_member_price_snapshots
BEGIN
    SELECT RAISE(ABORT, 'Snapshot harga member immutable');
END;

CREATE TRIGGER IF NOT EXISTS prevent_tx_member_price_delete
BEFORE DELETE ON transaction_item_member_price_snapshots
BEGIN
    SELECT RAISE(ABORT, 'Snapshot harga member immutable');
END;

CREATE TRIGGER IF NOT EXISTS prevent_hold_member_price_update
BEFORE UPDATE ON held_cart_item_member_price_snapshots
BEGIN
    SELECT RAISE(ABORT, 'Snapshot harga member immutable');
END;

CREATE TRIGGER IF NOT EXISTS prevent_hold_member_price_delete
BEFORE DELETE ON held_cart_item_member_price_snapshots
BEGIN
    SELECT RAISE(ABORT, 'Snapshot harga member immutable');
END;
)sql"_s;

}  // namespace

// Member price rules (one row per product and unit key) and the immutable evidence of their use.
void m23_create_product_member_prices(Cursor& cursor) {
    // The tables go first because CREATE TRIGGER needs its table to exist. Their row checks tie
    // the figures together. For example, regular 12000 and member 10000 give unit_saving 2000, and
    // qty 3 gives total_member_saving 6000. A row that stores a total of 5000 is refused.
    cursor.executescript(kTables);
    cursor.executescript(kTriggers);
    // The check runs after both scripts. If it throws, the step leaves the rollback of everything
    // above to the runner's transaction.
    schema::require_no_foreign_key_violations(cursor, u"Foreign key harga member tidak valid."_s);
}

}  // namespace talvor::migrations
