/*
 * Creates parked sales carts (held_carts) and their lines (held_cart_items), with checks and
 * triggers that make a hold a one-way record. A hold can only be inserted as HELD, on an OPEN
 * shift owned by the same user. It may then move once to RESUMED or CANCELLED, and only while that
 * shift is still open. Its shift, user, label, customer, totals and creation time stay fixed.
 * Neither holds nor lines can be deleted; lines can be added only to a HELD cart and are never
 * edited.
 */
#include "database/migrations/migrations.h"
#include "database/schema_utils.h"

namespace talvor::migrations {
namespace {
using namespace Qt::Literals::StringLiterals;

// The header still demands a positive total here; migration 24 looks for the exact text
// "total_snapshot > 0" to relax it, so the wording of that check must stay as it is.
const QString kTables =
    uR"sql(
CREATE TABLE IF NOT EXISTS held_carts (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    shift_id INTEGER NOT NULL REFERENCES cashier_shifts(id) ON DELETE RESTRICT,
    user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE RESTRICT,
    label TEXT NOT NULL CHECK (length(trim(label)) > 0),
    member_id INTEGER NULL,
    customer_name_snapshot TEXT NULL,
    status TEXT NOT NULL DEFAULT 'HELD' CHECK (status IN ('HELD', 'RESUMED', 'CANCELLED')),
    total_item_snapshot INTEGER NOT NULL
        CHECK (typeof(total_item_snapshot) = 'integer' AND total_item_snapshot > 0),
    total_snapshot INTEGER NOT NULL CHECK (typeof(total_snapshot) = 'integer' AND total_snapshot > 0),
    created_at TEXT NOT NULL,
    resumed_at TEXT NULL,
    cancelled_at TEXT NULL,
    cancellation_reason TEXT NULL,
    CHECK (
        (status = 'HELD' AND resumed_at IS NULL AND cancelled_at IS NULL AND cancellation_reason IS NULL)
        OR (status = 'RESUMED' AND resumed_at IS NOT NULL AND cancelled_at IS NULL
            AND cancellation_reason IS NULL)
        OR (status = 'CANCELLED' AND cancelled_at IS NOT NULL AND resumed_at IS NULL
            AND cancellation_reason IS NOT NULL AND length(trim(cancellation_reason)) > 0)
    )
);

CREATE TABLE IF NOT EXISTS held_cart_items (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    held_cart_id INTEGER NOT NULL REFERENCES held_carts(id) ON DELETE RESTRICT,
    product_id INTEGER NULL,
    product_name_snapshot TEXT NOT NULL CHECK (length(trim(product_name_snapshot)) > 0),
    sale_unit TEXT NOT NULL CHECK (length(trim(sale_unit)) > 0),
    conversion_qty INTEGER NOT NULL CHECK (typeof(conversion_qty) = 'integer' AND conversion_qty > 0),
    qty INTEGER NOT NULL CHECK (typeof(qty) = 'integer' AND qty > 0),
    qty_base INTEGER NOT NULL CHECK (typeof(qty_base) = 'integer' AND qty_base = qty * conversion_qty),
    unit_price_snapshot INTEGER NOT NULL
        CHECK (typeof(unit_price_snapshot) = 'integer' AND unit_price_snapshot >= 0),
    subtotal_snapshot INTEGER NOT NULL
        CHECK (typeof(subtotal_snapshot) = 'integer' AND subtotal_snapshot = unit_price_snapshot * qty)
);

CREATE UNIQUE INDEX IF NOT EXISTS uq_held_carts_active_label
    ON held_carts(shift_id, LOWER(label)) WHERE status = 'HELD';
CREATE INDEX IF NOT EXISTS idx_held_carts_shift_status ON held_carts(shift_id, status, created_at DESC);
CREATE INDEX IF NOT EXISTS idx_held_cart_items_cart ON held_cart_items(held_cart_id);
)sql"_s;

// Lines join only a hold that is still parked: a resumed or cancelled hold is final.
const QString kTriggers =
    uR"sql(
CREATE TRIGGER IF NOT EXISTS validate_held_cart_open_shift_insert
BEFORE INSERT ON held_carts
WHEN NEW.status IS NOT 'HELD'
    OR NOT EXISTS (
        SELECT 1 FROM cashier_shifts
        WHERE id = NEW.shift_id AND user_id = NEW.user_id AND status = 'OPEN'
    )
BEGIN
    SELECT RAISE(ABORT, 'Hold memerlukan shift aktif milik user');
END;

CREATE TRIGGER IF NOT EXISTS protect_held_cart_update
BEFORE UPDATE ON held_carts
WHEN OLD.status IS NOT 'HELD'
    OR NEW.status NOT IN ('RESUMED', 'CANCELLED')
    OR NEW.shift_id IS NOT OLD.shift_id
    OR NEW.user_id IS NOT OLD.user_id
    OR NEW.label IS NOT OLD.label
    OR NEW.member_id IS NOT OLD.member_id
    OR NEW.customer_name_snapshot IS NOT OLD.customer_name_snapshot
    OR NEW.total_item_snapshot IS NOT OLD.total_item_snapshot
    OR NEW.total_snapshot IS NOT OLD.total_snapshot
    OR NEW.created_at IS NOT OLD.created_at
    OR NOT EXISTS (
        SELECT 1 FROM cashier_shifts
        WHERE id = OLD.shift_id AND user_id = OLD.user_id AND status = 'OPEN'
    )
BEGIN
    SELECT RAISE(ABORT, 'Perubahan hold tidak diizinkan');
END;

CREATE TRIGGER IF NOT EXISTS prevent_held_carts_delete
BEFORE DELETE ON held_carts
BEGIN
    SELECT RAISE(ABORT, 'Hold tidak dapat dihapus');
END;

CREATE TRIGGER IF NOT EXISTS validate_held_cart_item_insert
BEFORE INSERT ON held_cart_items
WHEN NOT EXISTS (SELECT 1 FROM held_carts WHERE id = NEW.held_cart_id AND status = 'HELD')
BEGIN
    SELECT RAISE(ABORT, 'Item hold tidak dapat diubah');
END;

CREATE TRIGGER IF NOT EXISTS prevent_held_cart_items_update
BEFORE UPDATE ON held_cart_items
BEGIN
    SELECT RAISE(ABORT, 'Item hold tidak dapat diubah');
END;

CREATE TRIGGER IF NOT EXISTS prevent_held_cart_items_delete
BEFORE DELETE ON held_cart_items
BEGIN
    SELECT RAISE(ABORT, 'Item hold tidak dapat dihapus');
END;
)sql"_s;

}  // namespace

// The unique index on (shift_id, LOWER(label)) covers only HELD rows, so two parked carts in one
// shift cannot be named 'Table 1' and 'table 1'. Once one of them is resumed or cancelled, its
// name can be used again.
void m10_create_held_carts(Cursor& cursor) {
    // Line arithmetic is enforced by CHECKs: qty_base must be qty times conversion_qty, and
    // subtotal_snapshot must be unit price times qty. So 3 packs of 12 at 5000 each store qty_base
    // 36 and subtotal 15000.
    cursor.executescript(kTables);
    // Runs second because each trigger is declared ON held_carts or held_cart_items, which must
    // already exist. The table CHECK ties every status to its timestamps, so the one update that
    // resumes a hold must also set resumed_at. A cancel must set cancelled_at and a non-blank
    // reason in the same statement.
    cursor.executescript(kTriggers);
    schema::require_no_foreign_key_violations(cursor, u"Foreign key tidak valid setelah migration hold."_s);
}

}  // namespace talvor::migrations
