/*
 * Rebuilds the purchase order tables to add receiving, then adds goods receipts and links
 * inventory movements to them. SQLite cannot change a table's CHECK constraints in place, so both
 * tables are copied into __new tables with wider rules. The old tables are dropped and the new
 * ones renamed, with foreign keys off and autoincrement counters carried over. Receipts and their
 * lines are append-only. The triggers created again at the end let an order move only forward,
 * through ORDERED, PARTIALLY_RECEIVED and RECEIVED.
 */
#include "database/migrations/migrations.h"
#include "database/schema_utils.h"

namespace talvor::migrations {
namespace {
using namespace Qt::Literals::StringLiterals;

// Every trigger that names the two PO tables goes before the swap: renaming re-checks the whole
// schema and fails on any trigger that points at a table missing at that moment. The delete guard
// of purchase_orders goes with its table and is created again below.
const QString kDropPurchaseOrderTriggers =
    uR"sql(
DROP TRIGGER IF EXISTS protect_purchase_order_update;
DROP TRIGGER IF EXISTS validate_purchase_order_item_insert;
DROP TRIGGER IF EXISTS validate_purchase_order_item_update;
DROP TRIGGER IF EXISTS validate_purchase_order_item_delete;
)sql"_s;

// Rows are copied with their ids, so lines keep pointing at the same orders. Every existing order
// gets received_at NULL and every line starts with received_qty 0, which fits the new CHECKs for
// each old status. Items are dropped before orders, and both renames follow the drops.
// purchase_order_items__new already references purchase_orders by its final name. Plain CREATE
// TABLE errors if a __new table is already present. For a line of 10 cartons of 12 with 4
// received, received_qty_base must be 48, and received_qty can never exceed 10.
const QString kBuildPurchaseOrderTables =
    uR"sql(
CREATE TABLE purchase_orders__new (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    po_number TEXT NOT NULL UNIQUE CHECK (length(trim(po_number)) > 0),
    supplier_id INTEGER NOT NULL REFERENCES suppliers(id) ON DELETE RESTRICT,
    status TEXT NOT NULL DEFAULT 'DRAFT'
        CHECK (status IN ('DRAFT', 'ORDERED', 'PARTIALLY_RECEIVED', 'RECEIVED', 'CANCELLED')),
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
    received_at TEXT NULL,
    CHECK (
        (status = 'DRAFT' AND ordered_at IS NULL AND cancelled_at IS NULL AND received_at IS NULL)
        OR (status IN ('ORDERED', 'PARTIALLY_RECEIVED') AND ordered_at IS NOT NULL
            AND cancelled_at IS NULL AND received_at IS NULL)
        OR (status = 'RECEIVED' AND ordered_at IS NOT NULL AND received_at IS NOT NULL
            AND cancelled_at IS NULL)
        OR (status = 'CANCELLED' AND cancelled_at IS NOT NULL)
    )
);

INSERT INTO purchase_orders__new (
    id, po_number, supplier_id, status, order_date, expected_date, notes, subtotal_snapshot,
    created_by, ordered_by, created_at, ordered_at, cancelled_at, cancellation_reason, received_at)
SELECT id, po_number, supplier_id, status, order_date, expected_date, notes, subtotal_snapshot,
       created_by, ordered_by, created_at, ordered_at, cancelled_at, cancellation_reason, NULL
FROM purchase_orders;

CREATE TABLE purchase_order_items__new (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    purchase_order_id INTEGER NOT NULL REFERENCES purchase_orders(id) ON DELETE RESTRICT,
    product_id INTEGER NOT NULL REFERENCES products(id) ON DELETE RESTRICT,
    product_name_snapshot TEXT NOT NULL CHECK (length(trim(product_name_snapshot)) > 0),
    purchase_unit TEXT NOT NULL CHECK (length(trim(purchase_unit)) > 0),
    conversion_qty INTEGER NOT NULL CHECK (typeof(conversion_qty) = 'integer' AND conversion_qty > 0),
    ordered_qty INTEGER NOT NULL CHECK (typeof(ordered_qty) = 'integer' AND ordered_qty > 0),
    ordered_qty_base INTEGER NOT NULL
        CHECK (typeof(ordered_qty_base) = 'integer' AND ordered_qty_base = ordered_qty * conversion_qty),
    received_qty INTEGER NOT NULL DEFAULT 0 CHECK (received_qty >= 0 AND received_qty <= ordered_qty),
    received_qty_base INTEGER NOT NULL DEFAULT 0 CHECK (received_qty_base = received_qty * conversion_qty),
    unit_cost_snapshot INTEGER NOT NULL
        CHECK (typeof(unit_cost_snapshot) = 'integer' AND unit_cost_snapshot >= 0),
    subtotal_snapshot INTEGER NOT NULL
        CHECK (typeof(subtotal_snapshot) = 'integer' AND subtotal_snapshot = ordered_qty * unit_cost_snapshot),
    UNIQUE (purchase_order_id, product_id, purchase_unit)
);

INSERT INTO purchase_order_items__new (
    id, purchase_order_id, product_id, product_name_snapshot, purchase_unit, conversion_qty,
    ordered_qty, ordered_qty_base, received_qty, received_qty_base, unit_cost_snapshot, subtotal_snapshot)
SELECT id, purchase_order_id, product_id, product_name_snapshot, purchase_unit, conversion_qty,
       ordered_qty, ordered_qty_base, 0, 0, unit_cost_snapshot, subtotal_snapshot
FROM purchase_order_items;

DROP TABLE purchase_order_items;
DROP TABLE purchase_orders;
ALTER TABLE purchase_orders__new RENAME TO purchase_orders;
ALTER TABLE purchase_order_items__new RENAME TO purchase_order_items;
)sql"_s;

// A receipt line records one delivery against one PO line. Only received minus damaged enters
// stock, so received_qty_base and subtotal_received both use that difference. Example: 10 ordered,
// 3 received earlier, and 6 arriving with 1 damaged, in cartons of 12 at 5000 each. That gives
// received_qty_base 60 and subtotal_received 25000; 3 + 5 = 8 stays within 10, and shortage_qty
// may be at most 10 - 3 - 6 = 1. A second receipt with the same request_key is rejected by its
// UNIQUE constraint.
const QString kReceiptTables =
    uR"sql(
CREATE TABLE IF NOT EXISTS purchase_receipts (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    receipt_number TEXT NOT NULL UNIQUE CHECK (length(trim(receipt_number)) > 0),
    request_key TEXT NOT NULL UNIQUE CHECK (length(trim(request_key)) > 0),
    purchase_order_id INTEGER NOT NULL REFERENCES purchase_orders(id) ON DELETE RESTRICT,
    supplier_id INTEGER NOT NULL REFERENCES suppliers(id) ON DELETE RESTRICT,
    received_at TEXT NOT NULL,
    received_by INTEGER NOT NULL REFERENCES users(id) ON DELETE RESTRICT,
    notes TEXT NULL,
    total_received_value INTEGER NOT NULL
        CHECK (typeof(total_received_value) = 'integer' AND total_received_value >= 0),
    status TEXT NOT NULL DEFAULT 'COMPLETED' CHECK (status = 'COMPLETED'),
    created_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS purchase_receipt_items (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    purchase_receipt_id INTEGER NOT NULL REFERENCES purchase_receipts(id) ON DELETE RESTRICT,
    purchase_order_item_id INTEGER NOT NULL REFERENCES purchase_order_items(id) ON DELETE RESTRICT,
    product_id INTEGER NOT NULL REFERENCES products(id) ON DELETE RESTRICT,
    product_name_snapshot TEXT NOT NULL CHECK (length(trim(product_name_snapshot)) > 0),
    purchase_unit TEXT NOT NULL CHECK (length(trim(purchase_unit)) > 0),
    conversion_qty INTEGER NOT NULL CHECK (typeof(conversion_qty) = 'integer' AND conversion_qty > 0),
    ordered_qty_snapshot INTEGER NOT NULL CHECK (ordered_qty_snapshot > 0),
    previously_received_qty INTEGER NOT NULL CHECK (previously_received_qty >= 0),
    received_qty INTEGER NOT NULL CHECK (received_qty >= 0),
    received_qty_base INTEGER NOT NULL
        CHECK (received_qty_base >= 0 AND received_qty_base = (received_qty - damaged_qty) * conversion_qty),
    damaged_qty INTEGER NOT NULL DEFAULT 0 CHECK (damaged_qty >= 0 AND damaged_qty <= received_qty),
    shortage_qty INTEGER NOT NULL DEFAULT 0 CHECK (shortage_qty >= 0),
    actual_unit_cost INTEGER NOT NULL CHECK (typeof(actual_unit_cost) = 'integer' AND actual_unit_cost >= 0),
    unit_cost_base_snapshot INTEGER NOT NULL
        CHECK (typeof(unit_cost_base_snapshot) = 'integer' AND unit_cost_base_snapshot >= 0),
    subtotal_received INTEGER NOT NULL
        CHECK (typeof(subtotal_received) = 'integer' AND subtotal_received >= 0
               AND subtotal_received = (received_qty - damaged_qty) * actual_unit_cost),
    UNIQUE (purchase_receipt_id, purchase_order_item_id),
    CHECK (previously_received_qty + (received_qty - damaged_qty) <= ordered_qty_snapshot),
    CHECK (shortage_qty <= ordered_qty_snapshot - previously_received_qty - received_qty)
);
)sql"_s;

// uq_inventory_purchase_receipt_item lets each receipt line produce at most one inventory
// movement, while movements without a receipt line are unrestricted. The last four indexes repeat
// those of migration 13, because dropping the old PO tables dropped their indexes too.
const QString kIndexes =
    uR"sql(
CREATE INDEX IF NOT EXISTS idx_purchase_receipts_po ON purchase_receipts(purchase_order_id, received_at DESC);
CREATE INDEX IF NOT EXISTS idx_purchase_receipts_supplier ON purchase_receipts(supplier_id, received_at DESC);
CREATE INDEX IF NOT EXISTS idx_purchase_receipt_items_receipt
    ON purchase_receipt_items(purchase_receipt_id, id);
CREATE UNIQUE INDEX IF NOT EXISTS uq_inventory_purchase_receipt_item
    ON inventory_movements(purchase_receipt_item_id) WHERE purchase_receipt_item_id IS NOT NULL;
CREATE INDEX IF NOT EXISTS idx_suppliers_active_name ON suppliers(is_active, name);
CREATE INDEX IF NOT EXISTS idx_purchase_orders_status_date ON purchase_orders(status, order_date DESC);
CREATE INDEX IF NOT EXISTS idx_purchase_orders_supplier ON purchase_orders(supplier_id, order_date DESC);
CREATE INDEX IF NOT EXISTS idx_purchase_order_items_po ON purchase_order_items(purchase_order_id, id);
)sql"_s;

// Only update and delete are blocked; new receipt rows are checked by the column CHECKs alone.
const QString kReceiptTriggers =
    uR"sql(
CREATE TRIGGER IF NOT EXISTS prevent_purchase_receipts_update
BEFORE UPDATE ON purchase_receipts
BEGIN
    SELECT RAISE(ABORT, 'Penerimaan barang tidak dapat diubah');
END;

CREATE TRIGGER IF NOT EXISTS prevent_purchase_receipt_items_update
BEFORE UPDATE ON purchase_receipt_items
BEGIN
    SELECT RAISE(ABORT, 'Penerimaan barang tidak dapat diubah');
END;

CREATE TRIGGER IF NOT EXISTS prevent_purchase_receipts_delete
BEFORE DELETE ON purchase_receipts
BEGIN
    SELECT RAISE(ABORT, 'Penerimaan barang tidak dapat dihapus');
END;

CREATE TRIGGER IF NOT EXISTS prevent_purchase_receipt_items_delete
BEFORE DELETE ON purchase_receipt_items
BEGIN
    SELECT RAISE(ABORT, 'Penerimaan barang tidak dapat dihapus');
END;
)sql"_s;

// Final PO rules: a draft is free except for its number, author and creation time and may only
// be ordered or cancelled; an ordered PO only moves forward (never back to ORDERED once goods
// arrived) with everything that was ordered frozen; a line never moves to another PO.
const QString kPurchaseOrderTriggers =
    uR"sql(
CREATE TRIGGER IF NOT EXISTS prevent_purchase_orders_delete
BEFORE DELETE ON purchase_orders
BEGIN
    SELECT RAISE(ABORT, 'Purchase Order tidak dapat dihapus');
END;

CREATE TRIGGER IF NOT EXISTS protect_purchase_order_update
BEFORE UPDATE ON purchase_orders
WHEN NOT (
    (OLD.status = 'DRAFT' AND NEW.status IN ('DRAFT', 'ORDERED', 'CANCELLED')
        AND NEW.po_number IS OLD.po_number
        AND NEW.created_by IS OLD.created_by
        AND NEW.created_at IS OLD.created_at)
    OR (
        ((OLD.status = 'ORDERED'
              AND NEW.status IN ('ORDERED', 'PARTIALLY_RECEIVED', 'RECEIVED', 'CANCELLED'))
            OR (OLD.status = 'PARTIALLY_RECEIVED'
              AND NEW.status IN ('PARTIALLY_RECEIVED', 'RECEIVED', 'CANCELLED')))
        AND NEW.po_number IS OLD.po_number
        AND NEW.supplier_id IS OLD.supplier_id
        AND NEW.order_date IS OLD.order_date
        AND NEW.expected_date IS OLD.expected_date
        AND NEW.notes IS OLD.notes
        AND NEW.subtotal_snapshot IS OLD.subtotal_snapshot
        AND NEW.created_by IS OLD.created_by
        AND NEW.ordered_by IS OLD.ordered_by
        AND NEW.created_at IS OLD.created_at
        AND NEW.ordered_at IS OLD.ordered_at
    )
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
    OR NOT (
        EXISTS (SELECT 1 FROM purchase_orders WHERE id = OLD.purchase_order_id AND status = 'DRAFT')
        OR (EXISTS (SELECT 1 FROM purchase_orders
                    WHERE id = OLD.purchase_order_id AND status IN ('ORDERED', 'PARTIALLY_RECEIVED'))
            AND NEW.product_id IS OLD.product_id
            AND NEW.product_name_snapshot IS OLD.product_name_snapshot
            AND NEW.purchase_unit IS OLD.purchase_unit
            AND NEW.conversion_qty IS OLD.conversion_qty
            AND NEW.ordered_qty IS OLD.ordered_qty
            AND NEW.ordered_qty_base IS OLD.ordered_qty_base
            AND NEW.unit_cost_snapshot IS OLD.unit_cost_snapshot
            AND NEW.subtotal_snapshot IS OLD.subtotal_snapshot
            AND NEW.received_qty >= OLD.received_qty)
    )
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

void m14_create_purchase_receipts(Cursor& cursor) {
    // With foreign key enforcement on, DROP TABLE purchase_orders runs an implicit delete that
    // rows referencing it would block, so the rebuild requires enforcement to be off.
    schema::require_foreign_keys_off(cursor, u"Rebuild tabel purchasing memerlukan foreign key nonaktif."_s);
    // Dropping an AUTOINCREMENT table removes its sqlite_sequence entry. These values are read
    // before the drop so new ids keep counting past every id ever issued, including deleted draft
    // lines, instead of restarting after the highest surviving id.
    const auto orders_sequence = schema::autoincrement_sequence(cursor, u"purchase_orders"_s);
    const auto items_sequence = schema::autoincrement_sequence(cursor, u"purchase_order_items"_s);
    cursor.executescript(kDropPurchaseOrderTriggers);
    cursor.executescript(kBuildPurchaseOrderTables);
    // Restored after the renames, when the sequence entries can belong to the final table names.
    schema::restore_autoincrement_sequence(cursor, u"purchase_orders"_s, orders_sequence);
    schema::restore_autoincrement_sequence(cursor, u"purchase_order_items"_s, items_sequence);

    // Created after the swap, once purchase_orders and purchase_order_items carry their final
    // names again.
    cursor.executescript(kReceiptTables);
    // Nullable because movements written before this column have no direction; any value given
    // must be IN or OUT.
    schema::add_column_if_missing(cursor, u"inventory_movements"_s, u"direction"_s,
                                  u"TEXT NULL CHECK (direction IN ('IN', 'OUT'))"_s);
    schema::add_column_if_missing(cursor, u"inventory_movements"_s, u"supplier_id"_s,
                                  u"INTEGER NULL REFERENCES suppliers(id)"_s);
    // Added before kIndexes runs, since uq_inventory_purchase_receipt_item is built on this
    // column.
    schema::add_column_if_missing(cursor, u"inventory_movements"_s, u"purchase_receipt_item_id"_s,
                                  u"INTEGER NULL REFERENCES purchase_receipt_items(id)"_s);
    cursor.executescript(kIndexes);
    cursor.executescript(kReceiptTriggers);
    // While an order is ORDERED or PARTIALLY_RECEIVED, a line keeps every ordered field, and its
    // received_qty may only stay the same or grow. For example, it can go from 3 to 8 of 10, while
    // the table CHECK caps it at ordered_qty. A RECEIVED or CANCELLED order matches no branch and
    // stays locked.
    cursor.executescript(kPurchaseOrderTriggers);
    // Enforcement was off for the whole rebuild, so this check over the final schema is what
    // reports any copied row left pointing at a missing parent.
    schema::require_no_foreign_key_violations(cursor, u"Foreign key penerimaan barang tidak valid."_s);
}

}  // namespace talvor::migrations
