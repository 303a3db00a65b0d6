/*
 * Records a manual discount as fixed evidence in four tables: one summary per sale, one allocation
 * per sale line, one summary per held cart and one allocation per return line. CHECK constraints
 * hold each row's arithmetic, such as net equals gross minus discount, and require every amount to
 * be stored as an integer. The function creates the tables, then the triggers that abort every
 * update and delete on all four, then checks foreign keys. A resolved discount must be greater
 * than 0, so a summary row can exist only for a discount that actually reduced the total.
 */
#include "database/migrations/migrations.h"
#include "database/schema_utils.h"

namespace talvor::migrations {

using namespace Qt::Literals::StringLiterals;

namespace {

// The profit figures are whole rupiah like the rest; their stored type is checked as well, since the
// equation between them would accept fractions.
const QString kTables =
    uR"sql(
CREATE TABLE IF NOT EXISTS transaction_discount_summaries (
    transaction_id INTEGER PRIMARY KEY REFERENCES transactions(id) ON DELETE RESTRICT,
    discount_mode TEXT NOT NULL CHECK(discount_mode IN ('NOMINAL', 'PERCENT')),
    requested_value INTEGER NOT NULL CHECK(typeof(requested_value) = 'integer' AND requested_value > 0),
    resolved_discount_amount INTEGER NOT NULL
        CHECK(typeof(resolved_discount_amount) = 'integer' AND resolved_discount_amount > 0),
    gross_subtotal INTEGER NOT NULL CHECK(typeof(gross_subtotal) = 'integer' AND gross_subtotal > 0),
    net_total INTEGER NOT NULL CHECK(typeof(net_total) = 'integer' AND net_total >= 0
                                     AND net_total = gross_subtotal - resolved_discount_amount),
    gross_profit_before_discount INTEGER NOT NULL CHECK(typeof(gross_profit_before_discount) = 'integer'),
    gross_profit_after_discount INTEGER NOT NULL
        CHECK(typeof(gross_profit_after_discount) = 'integer'
              AND gross_profit_after_discount = gross_profit_before_discount - resolved_discount_amount),
    reason TEXT NOT NULL CHECK(TRIM(reason, ' ' || char(9, 10, 11, 12, 13)) <> ''),
    policy_version TEXT NOT NULL CHECK(TRIM(policy_version, ' ' || char(9, 10, 11, 12, 13)) <> ''),
    authorized_by_user_id INTEGER NULL REFERENCES users(id) ON DELETE RESTRICT,
    authorized_by_username_snapshot TEXT NULL,
    created_by INTEGER NOT NULL REFERENCES users(id) ON DELETE RESTRICT,
    created_at TEXT NOT NULL,
    CHECK(discount_mode <> 'PERCENT' OR requested_value <= 10000)
);

CREATE TABLE IF NOT EXISTS transaction_item_discount_allocations (
    transaction_item_id INTEGER PRIMARY KEY REFERENCES transaction_items(id) ON DELETE RESTRICT,
    transaction_id INTEGER NOT NULL REFERENCES transactions(id) ON DELETE RESTRICT,
    gross_subtotal INTEGER NOT NULL CHECK(typeof(gross_subtotal) = 'integer' AND gross_subtotal >= 0),
    allocated_discount INTEGER NOT NULL CHECK(typeof(allocated_discount) = 'integer' AND allocated_discount >= 0),
    net_subtotal INTEGER NOT NULL CHECK(typeof(net_subtotal) = 'integer' AND net_subtotal >= 0
                                        AND net_subtotal = gross_subtotal - allocated_discount),
    original_qty INTEGER NOT NULL CHECK(typeof(original_qty) = 'integer' AND original_qty > 0),
    created_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS held_cart_discount_summaries (
    held_cart_id INTEGER PRIMARY KEY REFERENCES held_carts(id) ON DELETE RESTRICT,
    discount_mode TEXT NOT NULL CHECK(discount_mode IN ('NOMINAL', 'PERCENT')),
    requested_value INTEGER NOT NULL CHECK(typeof(requested_value) = 'integer' AND requested_value > 0),
    resolved_discount_amount INTEGER NOT NULL
        CHECK(typeof(resolved_discount_amount) = 'integer' AND resolved_discount_amount > 0),
    gross_subtotal INTEGER NOT NULL CHECK(typeof(gross_subtotal) = 'integer' AND gross_subtotal > 0),
    net_total INTEGER NOT NULL CHECK(typeof(net_total) = 'integer' AND net_total >= 0
                                     AND net_total = gross_subtotal - resolved_discount_amount),
    reason TEXT NOT NULL CHECK(TRIM(reason, ' ' || char(9, 10, 11, 12, 13)) <> ''),
    policy_version TEXT NOT NULL CHECK(TRIM(policy_version, ' ' || char(9, 10, 11, 12, 13)) <> ''),
    created_at TEXT NOT NULL,
    CHECK(discount_mode <> 'PERCENT' OR requested_value <= 10000)
);

CREATE TABLE IF NOT EXISTS return_item_discount_allocations (
    return_item_id INTEGER PRIMARY KEY REFERENCES return_items(id) ON DELETE RESTRICT,
    return_id INTEGER NOT NULL REFERENCES returns(id) ON DELETE RESTRICT,
    transaction_item_id INTEGER NOT NULL REFERENCES transaction_items(id) ON DELETE RESTRICT,
    gross_return_value INTEGER NOT NULL CHECK(typeof(gross_return_value) = 'integer' AND gross_return_value > 0),
    discount_returned_amount INTEGER NOT NULL
        CHECK(typeof(discount_returned_amount) = 'integer' AND discount_returned_amount >= 0),
    net_return_value INTEGER NOT NULL
        CHECK(typeof(net_return_value) = 'integer' AND net_return_value >= 0
              AND net_return_value = gross_return_value - discount_returned_amount),
    cumulative_discount_returned INTEGER NOT NULL
        CHECK(typeof(cumulative_discount_returned) = 'integer'
              AND cumulative_discount_returned >= discount_returned_amount),
    created_at TEXT NOT NULL
);

CREATE INDEX IF NOT EXISTS idx_discount_allocations_transaction
    ON transaction_item_discount_allocations(transaction_id);
CREATE INDEX IF NOT EXISTS idx_return_discount_transaction_item
    ON return_item_discount_allocations(transaction_item_id, return_id);
)sql"_s;

// Each of the four tables gets one update trigger and one delete trigger with no WHEN clause. Any
// change after insert therefore aborts, even one that writes the same values, while inserts are
// untouched. All eight triggers share the same message, so the error does not name the table.
const QString kTriggers =
    uR"sql(
CREATE TRIGGER IF NOT EXISTS prevent_transaction_discount_update
BEFORE UPDATE ON transaction_discount_summaries
BEGIN
    SELECT RAISE(ABORT, 'Snapshot diskon bersifat immutable');
END;

CREATE TRIGGER IF NOT EXISTS prevent_transaction_discount_delete
BEFORE DELETE ON transaction_discount_summaries
BEGIN
    SELECT RAISE(ABORT, 'Snapshot diskon bersifat immutable');
END;

CREATE TRIGGER IF NOT EXISTS prevent_item_discount_update
BEFORE UPDATE ON transaction_item_discount_allocations
BEGIN
    SELECT RAISE(ABORT, 'Snapshot diskon bersifat immutable');
END;

CREATE TRIGGER IF NOT EXISTS prevent_item_discount_delete
BEFORE DELETE ON transaction_item_discount_allocations
BEGIN
    SELECT RAISE(ABORT, 'Snapshot diskon bersifat immutable');
END;

CREATE TRIGGER IF NOT EXISTS prevent_held_discount_update
BEFORE UPDATE ON held_cart_discount_summaries
BEGIN
    SELECT RAISE(ABORT, 'Snapshot diskon bersifat immutable');
END;

CREATE TRIGGER IF NOT EXISTS prevent_held_discount_delete
BEFORE DELETE ON held_cart_discount_summaries
BEGIN
    SELECT RAISE(ABORT, 'Snapshot diskon bersifat immutable');
END;

CREATE TRIGGER IF NOT EXISTS prevent_return_discount_update
BEFORE UPDATE ON return_item_discount_allocations
BEGIN
    SELECT RAISE(ABORT, 'Snapshot diskon bersifat immutable');
END;

CREATE TRIGGER IF NOT EXISTS prevent_return_discount_delete
BEFORE DELETE ON return_item_discount_allocations
BEGIN
    SELECT RAISE(ABORT, 'Snapshot diskon bersifat immutable');
END;
)sql"_s;

}  // namespace

// The resolved manual discount of a sale, a held cart or a return line is frozen as evidence.
void m22_create_manual_discount_snapshots(Cursor& cursor) {
    // Worked figures the constraints accept: a sale with gross_subtotal 50000 and a 5000 resolved
    // discount stores net_total 45000, and gross profit of 12000 before the discount must be 7000
    // after. Profit has no sign rule, so it may go below zero. A line with gross 20000 and 2000
    // allocated stores net 18000. A return line with gross 10000 and 1000 discount returned stores
    // net 9000, and its cumulative_discount_returned must be at least 1000, for example 1500 after
    // an earlier 500. PERCENT requests are capped at requested_value 10000, while NOMINAL requests
    // only have to be positive.
    cursor.executescript(kTables);
    // Installed after the tables, since a trigger can only be created on a table that already
    // exists.
    cursor.executescript(kTriggers);
    // Called last, after all tables and triggers exist; the new tables start empty.
    schema::require_no_foreign_key_violations(cursor, u"Foreign key snapshot diskon manual tidak valid."_s);
}

}  // namespace talvor::migrations
