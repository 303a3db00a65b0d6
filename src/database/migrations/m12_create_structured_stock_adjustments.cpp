/*
 * Adds stock count sessions, their counted lines and a ledger of stock adjustments, extends
 * inventory_movements with audit columns, and locks that ledger against change. Lines are added or
 * edited only while their count is DRAFT, and are never deleted. A count then becomes COMPLETED or
 * CANCELLED once. Adjustments and inventory movements, once written, can be neither updated nor
 * deleted. Tables come first, then the movement columns, then indexes and triggers, because the
 * later steps name tables and columns made by the earlier ones.
 */
#include <utility>

#include "database/migrations/migrations.h"
#include "database/schema_utils.h"

namespace talvor::migrations {
namespace {
using namespace Qt::Literals::StringLiterals;

// Each count line carries its own arithmetic: variance is physical minus system quantity, and
// value_delta is variance times unit cost. So system 40 and physical 37 at cost 2500 give variance
// -3 and value_delta -7500, and any nonzero variance needs a non-blank reason. An adjustment must
// move stock without going below zero, e.g. qty_before 10 with delta -4 gives qty_after 6. A
// product appears once per count, and a count line can feed at most one adjustment through the
// unique stock_count_item_id.
const QString kTables =
    uR"sql(
CREATE TABLE IF NOT EXISTS stock_counts (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE RESTRICT,
    username_snapshot TEXT NOT NULL CHECK (length(trim(username_snapshot)) > 0),
    status TEXT NOT NULL DEFAULT 'DRAFT' CHECK (status IN ('DRAFT', 'COMPLETED', 'CANCELLED')),
    created_at TEXT NOT NULL,
    completed_at TEXT NULL,
    cancelled_at TEXT NULL,
    cancellation_reason TEXT NULL,
    CHECK (
        (status = 'DRAFT' AND completed_at IS NULL AND cancelled_at IS NULL)
        OR (status = 'COMPLETED' AND completed_at IS NOT NULL AND cancelled_at IS NULL)
        OR (status = 'CANCELLED' AND cancelled_at IS NOT NULL AND completed_at IS NULL
            AND cancellation_reason IS NOT NULL AND length(trim(cancellation_reason)) > 0)
    )
);

CREATE TABLE IF NOT EXISTS stock_count_items (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    stock_count_id INTEGER NOT NULL REFERENCES stock_counts(id) ON DELETE RESTRICT,
    product_id INTEGER NOT NULL REFERENCES products(id) ON DELETE RESTRICT,
    product_name_snapshot TEXT NOT NULL,
    system_qty_base INTEGER NOT NULL CHECK (system_qty_base >= 0),
    physical_qty_base INTEGER NOT NULL CHECK (physical_qty_base >= 0),
    variance_qty_base INTEGER NOT NULL CHECK (variance_qty_base = physical_qty_base - system_qty_base),
    unit_cost_snapshot INTEGER NOT NULL CHECK (unit_cost_snapshot >= 0),
    value_delta INTEGER NOT NULL CHECK (value_delta = variance_qty_base * unit_cost_snapshot),
    reason TEXT NULL,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    CHECK (variance_qty_base = 0 OR (reason IS NOT NULL AND length(trim(reason)) > 0)),
    UNIQUE (stock_count_id, product_id)
);

CREATE TABLE IF NOT EXISTS stock_adjustments (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    product_id INTEGER NOT NULL REFERENCES products(id) ON DELETE RESTRICT,
    stock_count_item_id INTEGER NULL UNIQUE REFERENCES stock_count_items(id) ON DELETE RESTRICT,
    qty_before INTEGER NOT NULL CHECK (qty_before >= 0),
    qty_delta INTEGER NOT NULL CHECK (qty_delta <> 0),
    qty_after INTEGER NOT NULL CHECK (qty_after >= 0 AND qty_after = qty_before + qty_delta),
    unit_cost_snapshot INTEGER NOT NULL CHECK (unit_cost_snapshot >= 0),
    value_delta INTEGER NOT NULL CHECK (value_delta = qty_delta * unit_cost_snapshot),
    adjustment_type TEXT NOT NULL CHECK (adjustment_type IN (
        'KEDALUWARSA', 'BARANG_RUSAK', 'BARANG_HILANG', 'PEMAKAIAN_PRIBADI', 'RETUR_KE_SUPPLIER',
        'BONUS_SUPPLIER', 'KOREKSI_KESALAHAN', 'HASIL_STOK_OPNAME')),
    reason TEXT NOT NULL CHECK (length(trim(reason)) > 0),
    user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE RESTRICT,
    username_snapshot TEXT NOT NULL CHECK (length(trim(username_snapshot)) > 0),
    reference_type TEXT NOT NULL CHECK (length(trim(reference_type)) > 0),
    reference_id INTEGER NOT NULL CHECK (reference_id > 0),
    created_at TEXT NOT NULL
);
)sql"_s;

// The partial unique index lets at most one movement point at a given stock_adjustment reference,
// while other reference types may repeat. The plain reference index serves lookups of any type.
// Both indexes name reference_type and reference_id, which the function adds before this script
// runs.
const QString kIndexes =
    uR"sql(
CREATE INDEX IF NOT EXISTS idx_stock_counts_status ON stock_counts(status, created_at DESC);
CREATE INDEX IF NOT EXISTS idx_stock_count_items_product ON stock_count_items(product_id, stock_count_id);
CREATE INDEX IF NOT EXISTS idx_stock_adjustments_product ON stock_adjustments(product_id, created_at DESC);
CREATE INDEX IF NOT EXISTS idx_stock_adjustments_type ON stock_adjustments(adjustment_type, created_at DESC);
CREATE INDEX IF NOT EXISTS idx_inventory_movements_reference ON inventory_movements(reference_type, reference_id);
CREATE UNIQUE INDEX IF NOT EXISTS uq_inventory_adjustment_reference
    ON inventory_movements(reference_type, reference_id) WHERE reference_type = 'stock_adjustment';
)sql"_s;

// Count lines can never be deleted at this step; migration 25 later allows it for drafts.
const QString kTriggers =
    uR"sql(
CREATE TRIGGER IF NOT EXISTS validate_stock_count_item_insert
BEFORE INSERT ON stock_count_items
WHEN NOT EXISTS (SELECT 1 FROM stock_counts WHERE id = NEW.stock_count_id AND status = 'DRAFT')
BEGIN
    SELECT RAISE(ABORT, 'Sesi opname tidak aktif');
END;

CREATE TRIGGER IF NOT EXISTS validate_stock_count_item_update
BEFORE UPDATE ON stock_count_items
WHEN NEW.stock_count_id IS NOT OLD.stock_count_id
    OR NEW.product_id IS NOT OLD.product_id
    OR NOT EXISTS (SELECT 1 FROM stock_counts WHERE id = OLD.stock_count_id AND status = 'DRAFT')
BEGIN
    SELECT RAISE(ABORT, 'Item opname tidak dapat diubah');
END;

CREATE TRIGGER IF NOT EXISTS prevent_stock_count_item_delete
BEFORE DELETE ON stock_count_items
BEGIN
    SELECT RAISE(ABORT, 'Item opname tidak dapat dihapus');
END;

CREATE TRIGGER IF NOT EXISTS protect_stock_count_update
BEFORE UPDATE ON stock_counts
WHEN OLD.status IS NOT 'DRAFT'
    OR NEW.status NOT IN ('COMPLETED', 'CANCELLED')
    OR NEW.user_id IS NOT OLD.user_id
    OR NEW.username_snapshot IS NOT OLD.username_snapshot
    OR NEW.created_at IS NOT OLD.created_at
BEGIN
    SELECT RAISE(ABORT, 'Perubahan sesi opname tidak diizinkan');
END;

CREATE TRIGGER IF NOT EXISTS prevent_stock_counts_delete
BEFORE DELETE ON stock_counts
BEGIN
    SELECT RAISE(ABORT, 'Sesi opname tidak dapat dihapus');
END;

CREATE TRIGGER IF NOT EXISTS prevent_stock_adjustments_update
BEFORE UPDATE ON stock_adjustments
BEGIN
    SELECT RAISE(ABORT, 'Penyesuaian stok tidak dapat diubah');
END;

CREATE TRIGGER IF NOT EXISTS prevent_stock_adjustments_delete
BEFORE DELETE ON stock_adjustments
BEGIN
    SELECT RAISE(ABORT, 'Penyesuaian stok tidak dapat dihapus');
END;

CREATE TRIGGER IF NOT EXISTS prevent_inventory_movements_update
BEFORE UPDATE ON inventory_movements
BEGIN
    SELECT RAISE(ABORT, 'Pergerakan stok tidak dapat diubah');
END;

CREATE TRIGGER IF NOT EXISTS prevent_inventory_movements_delete
BEFORE DELETE ON inventory_movements
BEGIN
    SELECT RAISE(ABORT, 'Pergerakan stok tidak dapat dihapus');
END;
)sql"_s;

}  // namespace

void m12_create_structured_stock_adjustments(Cursor& cursor) {
    cursor.executescript(kTables);
    // Existing movement rows have no values for these columns, so each is added nullable. SQLite's
    // ALTER TABLE ADD COLUMN cannot add a NOT NULL column without a default.
    const std::pair<QString, QString> movement_columns[] = {
        {u"user_id"_s, u"INTEGER NULL REFERENCES users(id)"_s},
        {u"username_snapshot"_s, u"TEXT NULL"_s},
        {u"reference_type"_s, u"TEXT NULL"_s},
        {u"reference_id"_s, u"INTEGER NULL"_s},
        {u"adjustment_type"_s, u"TEXT NULL"_s},
        {u"qty_before"_s, u"INTEGER NULL"_s},
        {u"qty_after"_s, u"INTEGER NULL"_s},
        {u"value_delta"_s, u"INTEGER NULL"_s},
    };
    for (const auto& [column, declaration] : movement_columns) {
        schema::add_column_if_missing(cursor, u"inventory_movements"_s, column, declaration);
    }
    // Indexes come after the column loop because two of them are built on reference_type and
    // reference_id, which inventory_movements may only have once the loop has run.
    cursor.executescript(kIndexes);
    // protect_stock_count_update aborts unless the status changes from DRAFT to COMPLETED or
    // CANCELLED, so no other column of a draft can be edited on its own. While the count is DRAFT,
    // a line's quantities, cost and reason may still change. Its count and product may not, and
    // the table CHECKs verify variance and value_delta again on each such update.
    cursor.executescript(kTriggers);
    // Runs last, over the new tables and the reference columns added to inventory_movements.
    schema::require_no_foreign_key_violations(cursor, u"Foreign key stok terstruktur tidak valid."_s);
}

}  // namespace talvor::migrations
