/*
 * Creates suppliers, purchase orders and their lines, with triggers that forbid deleting suppliers
 * or orders and limit what each status allows. An order starts DRAFT with a unique non-blank
 * number. The table CHECK ties ORDERED to ordered_at and CANCELLED to cancelled_at. Lines can be
 * added, edited or removed only while their order is DRAFT, and never move to another order. A
 * line's subtotal must equal ordered quantity times unit cost, e.g. 4 cartons at 60000 give
 * 240000, and ordered_qty_base is 4 × 24 = 96 for cartons of 24.
 */
#include "database/migrations/migrations.h"
#include "database/schema_utils.h"

namespace talvor::migrations {
namespace {
using namespace Qt::Literals::StringLiterals;

// First form of the purchase order tables: no receiving yet. Migration 14 rebuilds both.
const QString kTables =
    uR"sql(
CREATE TABLE IF NOT EXISTS suppliers (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    supplier_code TEXT NOT NULL UNIQUE CHECK (length(trim(supplier_code)) > 0),
    name TEXT NOT NULL CHECK (length(trim(name)) > 0),
    phone TEXT NULL,
    address TEXT NULL,
    notes TEXT NULL,
    is_active INTEGER NOT NULL DEFAULT 1 CHECK (is_active IN (0, 1)),
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS purchase_orders (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    po_number TEXT NOT NULL UNIQUE CHECK (length(trim(po_number)) > 0),
    supplier_id INTEGER NOT NULL REFERENCES suppliers(id) ON DELETE RESTRICT,
    status TEXT NOT NULL DEFAULT 'DRAFT' CHECK (status IN ('DRAFT', 'ORDERED', 'CANCELLED')),
    order_date TEXT NOT NULL CHECK (length(trim(order_date)) > 0),
    expected_date TEXT NULL,
    notes TEXT NULL,
    subtotal_snapshot INTEGER NOT NULL DEFAULT 0
        CHECK (typeof(subtotal_snapshot) = 'integer' AND subtotal_snapshot >= 0),
    created_by INTEGER NOT NULL REFERENCES users(id) ON DELETE RESTRICT,
    ordered_by INTEGER NULL REFERENCES users(id) ON DELETE RESTRICT,
    created_at TEXT NOT NULL,
    ordered_at TEXT NULL,
    cancelled_at TEXT NULL,
    cancellation_reason TEXT NULL,
    CHECK (
        (status = 'DRAFT' AND ordered_at IS NULL AND cancelled_at IS NULL)
        OR (status = 'ORDERED' AND ordered_at IS NOT NULL AND cancelled_at IS NULL)
        OR (status = 'CANCELLED' AND cancelled_at IS NOT NULL)
    )
);

CREATE TABLE IF NOT EXISTS purchase_order_items (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    purchase_order_id INTEGER NOT NULL REFERENCES purchase_orders(id) ON DELETE RESTRICT,
    product_id INTEGER NOT NULL REFERENCES products(id) ON DELETE RESTRICT,
    product_name_snapshot TEXT NOT NULL CHECK (length(trim(product_name_snapshot)) > 0),
    purchase_unit TEXT NOT NULL CHECK (length(trim(purchase_unit)) > 0),
    conversion_qty INTEGER NOT NULL CHECK (typeof(conversion_qty) = 'integer' AND conversion_qty > 0),
    ordered_qty INTEGER NOT NULL CHECK (typeof(ordered_qty) = 'integer' AND ordered_qty > 0),
    ordered_qty_base INTEGER NOT NULL
        CHECK (typeof(ordered_qty_base) = 'integer' AND ordered_qty_base = ordered_qty * conversion_qty),
    unit_cost_snapshot INTEGER NOT NULL
        CHECK (typeof(unit_cost_snapshot) = 'integer' AND unit_cost_snapshot >= 0),
    subtotal_snapshot INTEGER NOT NULL
        CHECK (typeof(subtotal_snapshot) = 'integer' AND subtotal_snapshot = ordered_qty * unit_cost_snapshot),
    UNIQUE (purchase_order_id, product_id, purchase_unit)
);

CREATE INDEX IF NOT EXISTS idx_suppliers_active_name ON suppliers(is_active, name);
CREATE INDEX IF NOT EXISTS idx_purchase_orders_status_date ON purchase_orders(status, order_date DESC);
CREATE INDEX IF NOT EXISTS idx_purchase_orders_supplier ON purchase_orders(supplier_id, order_date DESC);
CREATE INDEX IF NOT EXISTS idx_purchase_order_items_po ON purchase_order_items(purchase_order_id, id);
)sql"_s;

// A draft keeps its number, author and creation time; an ordered PO may only be cancelled.
const QString kTriggers =
    uR"sql(
CREATE TRIGGER IF NOT EXISTS prevent_suppliers_delete
BEFORE DELETE ON suppliers
BEGIN
    SELECT RAISE(ABORT, 'Supplier tidak dapat dihapus');
END;

CREATE TRIGGER IF NOT EXISTS prevent_purchase_orders_delete
BEFORE DELETE ON purchase_orders
BEGIN
    SELECT RAISE(ABORT, 'Purchase Order tidak dapat dihapus');
END;

CREATE TRIGGER IF NOT EXISTS protect_purchase_order_update
BEFORE UPDATE ON purchase_orders
WHEN NOT (
    (OLD.status = 'DRAFT'
        AND NEW.po_number IS OLD.po_number
        AND NEW.created_by IS OLD.created_by
        AND NEW.created_at IS OLD.created_at)
    OR (OLD.status = 'ORDERED' AND NEW.status = 'CANCELLED'
        AND NEW.po_number IS OLD.po_number
        AND NEW.supplier_id IS OLD.supplier_id
        AND NEW.order_date IS OLD.order_date
        AND NEW.expected_date IS OLD.expected_date
        AND NEW.notes IS OLD.notes
        AND NEW.subtotal_snapshot IS OLD.subtotal_snapshot
        AND NEW.created_by IS OLD.created_by
        AND NEW.ordered_by IS OLD.ordered_by
        AND NEW.created_at IS OLD.created_at
        AND NEW.ordered_at IS OLD.ordered_at)
)
BEGIN
    SELECT RAISE(ABORT, 'Purchase Order terkunci');
END;

CREATE TRIGGER IF NOT EXISTS validate_purchase_order_item_insert
BEFORE INSERT ON purchase_order_items
WHEN NOT EXISTS (SELECT 1 FROM purchase_orders WHERE id = NEW.purchase_order_id AND status = 'DRAFT')
BEGIN
    SELECT RAISE(ABORT, 'Item hanya dapat ditambah ke PO Draft');
END;

CREATE TRIGGER IF NOT EXISTS validate_purchase_order_item_update
BEFORE UPDATE ON purchase_order_items
WHEN NEW.purchase_order_id IS NOT OLD.purchase_order_id
    OR NOT EXISTS (SELECT 1 FROM purchase_orders WHERE id = OLD.purchase_order_id AND status = 'DRAFT')
BEGIN
    SELECT RAISE(ABORT, 'Item PO tidak dapat diubah');
END;

CREATE TRIGGER IF NOT EXISTS validate_purchase_order_item_delete
BEFORE DELETE ON purchase_order_items
WHEN NOT EXISTS (SELECT 1 FROM purchase_orders WHERE id = OLD.purchase_order_id AND status = 'DRAFT')
BEGIN
    SELECT RAISE(ABORT, 'Item PO tidak dapat dihapus');
END;
)sql"_s;

}  // namespace

// The draft branch of protect_purchase_order_update does not restrict the new status, so a draft
// may become ORDERED or CANCELLED once the matching timestamp is set. An ORDERED order may only
// become CANCELLED. A CANCELLED order matches neither branch, so every update to it aborts.
void m13_create_suppliers_and_purchase_orders(Cursor& cursor) {
    // Tables come first because every trigger is declared ON suppliers, purchase_orders or
    // purchase_order_items. UNIQUE (purchase_order_id, product_id, purchase_unit) lets one product
    // appear twice in an order only under different purchase units.
    cursor.executescript(kTables);
    cursor.executescript(kTriggers);
    // These triggers name the PO tables, so any later rebuild of those tables has to drop them
    // before swapping the tables.
    schema::require_no_foreign_key_violations(cursor, u"Foreign key purchasing tidak valid."_s);
}

}  // namespace talvor::migrations
