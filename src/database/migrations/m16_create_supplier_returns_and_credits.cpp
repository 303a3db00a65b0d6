/*
 * Rebuilds the three supplier payables tables so an invoice can also be settled by credit. It then
 * adds supplier returns with their lines, credits made from returns, allocations of credits to
 * invoices, and offsets of returns against receipts. The entry point needs foreign keys off. It
 * saves two autoincrement counters, drops the old triggers and indexes, copies every row into new
 * tables and renames them to the old names, then restores the counters. After that it creates the
 * return tables, a link column on inventory_movements, all indexes, and the ledger and return
 * triggers, and ends with a foreign-key check.
 */
#include "database/migrations/migrations.h"
#include "database/schema_utils.h"

namespace talvor::migrations {
namespace {
using namespace Qt::Literals::StringLiterals;

// Every trigger that names the payables tables goes before the swap: renaming re-checks the whole
// schema and fails on any trigger that points at a table missing at that moment.
const QString kDropPayablesObjects =
    uR"sql(
DROP TRIGGER IF EXISTS prevent_supplier_invoices_delete;
DROP TRIGGER IF EXISTS protect_supplier_invoice_update;
DROP TRIGGER IF EXISTS prevent_supplier_invoice_receipts_update;
DROP TRIGGER IF EXISTS prevent_supplier_payments_update;
DROP TRIGGER IF EXISTS prevent_supplier_invoice_receipts_delete;
DROP TRIGGER IF EXISTS prevent_supplier_payments_delete;
DROP INDEX IF EXISTS idx_supplier_invoices_supplier_status;
DROP INDEX IF EXISTS idx_supplier_invoices_due;
DROP INDEX IF EXISTS idx_supplier_invoice_receipts_invoice;
DROP INDEX IF EXISTS idx_supplier_payments_invoice;
DROP INDEX IF EXISTS idx_supplier_payments_shift;
DROP INDEX IF EXISTS uq_supplier_external_invoice;
)sql"_s;

// Each old table is copied into a __new twin with the same column names and ids; only the invoice
// gains credited_amount, filled with 0 for existing rows. That keeps every copied invoice valid
// under the new CHECKs: outstanding = original - paid - 0, and each status branch reduces to its
// old form. The renames come last, so the REFERENCES supplier_invoices clauses in the new link and
// payment tables resolve to the rebuilt invoice table. Under the new rule, original 100000,
// credited 30000 and paid 70000 give outstanding 0, and only LUNAS passes.
const QString kBuildPayablesTables =
    uR"sql(
CREATE TABLE supplier_invoices__new (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    internal_invoice_number TEXT NOT NULL UNIQUE CHECK (length(trim(internal_invoice_number)) > 0),
    supplier_invoice_number TEXT NULL,
    supplier_id INTEGER NOT NULL REFERENCES suppliers(id) ON DELETE RESTRICT,
    invoice_date TEXT NOT NULL CHECK (length(trim(invoice_date)) > 0),
    due_date TEXT NULL,
    original_amount INTEGER NOT NULL CHECK (typeof(original_amount) = 'integer' AND original_amount > 0),
    paid_amount INTEGER NOT NULL DEFAULT 0 CHECK (typeof(paid_amount) = 'integer' AND paid_amount >= 0),
    credited_amount INTEGER NOT NULL DEFAULT 0
        CHECK (typeof(credited_amount) = 'integer' AND credited_amount >= 0),
    outstanding_amount INTEGER NOT NULL
        CHECK (typeof(outstanding_amount) = 'integer' AND outstanding_amount >= 0
               AND outstanding_amount = original_amount - paid_amount - credited_amount),
    status TEXT NOT NULL DEFAULT 'BELUM_DIBAYAR' CHECK (status IN ('BELUM_DIBAYAR', 'SEBAGIAN', 'LUNAS')),
    notes TEXT NULL,
    created_by INTEGER NOT NULL REFERENCES users(id) ON DELETE RESTRICT,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    CHECK (
        (status = 'BELUM_DIBAYAR' AND paid_amount = 0 AND credited_amount = 0
            AND outstanding_amount = original_amount)
        OR (status = 'SEBAGIAN' AND paid_amount + credited_amount > 0 AND outstanding_amount > 0)
        OR (status = 'LUNAS' AND outstanding_amount = 0 AND paid_amount + credited_amount = original_amount)
    )
);

INSERT INTO supplier_invoices__new (
    id, internal_invoice_number, supplier_invoice_number, supplier_id, invoice_date, due_date,
    original_amount, paid_amount, credited_amount, outstanding_amount, status, notes, created_by,
    created_at, updated_at)
SELECT id, internal_invoice_number, supplier_invoice_number, supplier_id, invoice_date, due_date,
       original_amount, paid_amount, 0, outstanding_amount, status, notes, created_by,
       created_at, updated_at
FROM supplier_invoices;

CREATE TABLE supplier_invoice_receipts__new (
    supplier_invoice_id INTEGER NOT NULL REFERENCES supplier_invoices(id) ON DELETE RESTRICT,
    purchase_receipt_id INTEGER NOT NULL UNIQUE REFERENCES purchase_receipts(id) ON DELETE RESTRICT,
    allocated_amount INTEGER NOT NULL CHECK (typeof(allocated_amount) = 'integer' AND allocated_amount > 0),
    PRIMARY KEY (supplier_invoice_id, purchase_receipt_id)
) WITHOUT ROWID;

INSERT INTO supplier_invoice_receipts__new (supplier_invoice_id, purchase_receipt_id, allocated_amount)
SELECT supplier_invoice_id, purchase_receipt_id, allocated_amount FROM supplier_invoice_receipts;

CREATE TABLE supplier_payments__new (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    payment_number TEXT NOT NULL UNIQUE CHECK (length(trim(payment_number)) > 0),
    supplier_invoice_id INTEGER NOT NULL REFERENCES supplier_invoices(id) ON DELETE RESTRICT,
    payment_method TEXT NOT NULL CHECK (payment_method IN ('Cash', 'QRIS', 'Transfer')),
    amount INTEGER NOT NULL CHECK (typeof(amount) = 'integer' AND amount > 0),
    reference_number TEXT NULL,
    shift_id INTEGER NULL REFERENCES cashier_shifts(id) ON DELETE RESTRICT,
    paid_by INTEGER NOT NULL REFERENCES users(id) ON DELETE RESTRICT,
    paid_at TEXT NOT NULL,
    notes TEXT NULL,
    request_key TEXT NOT NULL UNIQUE CHECK (length(trim(request_key)) > 0),
    CHECK ((payment_method = 'Cash' AND shift_id IS NOT NULL)
           OR (payment_method IN ('QRIS', 'Transfer') AND shift_id IS NULL))
);

INSERT INTO supplier_payments__new (
    id, payment_number, supplier_invoice_id, payment_method, amount, reference_number, shift_id,
    paid_by, paid_at, notes, request_key)
SELECT id, payment_number, supplier_invoice_id, payment_method, amount, reference_number, shift_id,
       paid_by, paid_at, notes, request_key
FROM supplier_payments;

DROP TABLE supplier_invoice_receipts;
DROP TABLE supplier_payments;
DROP TABLE supplier_invoices;
ALTER TABLE supplier_invoices__new RENAME TO supplier_invoices;
ALTER TABLE supplier_invoice_receipts__new RENAME TO supplier_invoice_receipts;
ALTER TABLE supplier_payments__new RENAME TO supplier_payments;
)sql"_s;

// A return line's CHECKs cap the returned quantity and derive two values. For example, received 10
// and previously returned 3 allow return_qty up to 7; return_qty 2 with conversion 12 and actual
// unit cost 5000 requires return_qty_base 24 and subtotal_return 10000. A return is either DRAFT,
// COMPLETED with a non-NONE financial_status and completion fields set, or CANCELLED with a
// non-blank reason. Each return has at most one credit and one offset, and each credit at most one
// offset. An offset's invoice id and applied_at are either both set or both NULL.
const QString kReturnTables =
    uR"sql(
CREATE TABLE IF NOT EXISTS supplier_returns (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    return_number TEXT NOT NULL UNIQUE CHECK (length(trim(return_number)) > 0),
    supplier_id INTEGER NOT NULL REFERENCES suppliers(id) ON DELETE RESTRICT,
    status TEXT NOT NULL DEFAULT 'DRAFT' CHECK (status IN ('DRAFT', 'COMPLETED', 'CANCELLED')),
    financial_status TEXT NOT NULL DEFAULT 'NONE'
        CHECK (financial_status IN ('NONE', 'UNBILLED_OFFSET', 'SUPPLIER_CREDIT')),
    return_date TEXT NOT NULL CHECK (length(trim(return_date)) > 0),
    reason TEXT NOT NULL CHECK (length(trim(reason)) > 0),
    notes TEXT NULL,
    total_return_value INTEGER NOT NULL
        CHECK (typeof(total_return_value) = 'integer' AND total_return_value >= 0),
    created_by INTEGER NOT NULL REFERENCES users(id) ON DELETE RESTRICT,
    completed_by INTEGER NULL REFERENCES users(id) ON DELETE RESTRICT,
    created_at TEXT NOT NULL,
    completed_at TEXT NULL,
    cancelled_at TEXT NULL,
    cancellation_reason TEXT NULL,
    request_key TEXT NOT NULL UNIQUE CHECK (length(trim(request_key)) > 0),
    completion_request_key TEXT NULL UNIQUE,
    CHECK (
        (status = 'DRAFT' AND financial_status = 'NONE' AND completed_at IS NULL AND completed_by IS NULL
            AND completion_request_key IS NULL AND cancelled_at IS NULL AND cancellation_reason IS NULL)
        OR (status = 'COMPLETED' AND financial_status <> 'NONE' AND completed_at IS NOT NULL
            AND completed_by IS NOT NULL AND cancelled_at IS NULL)
        OR (status = 'CANCELLED' AND financial_status = 'NONE' AND cancelled_at IS NOT NULL
            AND cancellation_reason IS NOT NULL AND length(trim(cancellation_reason)) > 0)
    )
);

CREATE TABLE IF NOT EXISTS supplier_return_items (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    supplier_return_id INTEGER NOT NULL REFERENCES supplier_returns(id) ON DELETE RESTRICT,
    purchase_receipt_item_id INTEGER NOT NULL REFERENCES purchase_receipt_items(id) ON DELETE RESTRICT,
    purchase_receipt_id INTEGER NOT NULL REFERENCES purchase_receipts(id) ON DELETE RESTRICT,
    product_id INTEGER NOT NULL REFERENCES products(id) ON DELETE RESTRICT,
    product_name_snapshot TEXT NOT NULL CHECK (length(trim(product_name_snapshot)) > 0),
    purchase_unit_snapshot TEXT NOT NULL CHECK (length(trim(purchase_unit_snapshot)) > 0),
    conversion_qty_snapshot INTEGER NOT NULL CHECK (conversion_qty_snapshot > 0),
    received_accepted_qty_snapshot INTEGER NOT NULL CHECK (received_accepted_qty_snapshot > 0),
    previously_returned_qty INTEGER NOT NULL CHECK (previously_returned_qty >= 0),
    return_qty INTEGER NOT NULL
        CHECK (typeof(return_qty) = 'integer' AND return_qty > 0
               AND previously_returned_qty + return_qty <= received_accepted_qty_snapshot),
    return_qty_base INTEGER NOT NULL CHECK (return_qty_base = return_qty * conversion_qty_snapshot),
    unit_cost_snapshot INTEGER NOT NULL CHECK (unit_cost_snapshot >= 0),
    actual_unit_cost_snapshot INTEGER NOT NULL CHECK (actual_unit_cost_snapshot >= 0),
    subtotal_return INTEGER NOT NULL CHECK (subtotal_return = return_qty * actual_unit_cost_snapshot),
    UNIQUE (supplier_return_id, purchase_receipt_item_id)
);

CREATE TABLE IF NOT EXISTS supplier_credits (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    credit_number TEXT NOT NULL UNIQUE CHECK (length(trim(credit_number)) > 0),
    supplier_return_id INTEGER NOT NULL UNIQUE REFERENCES supplier_returns(id) ON DELETE RESTRICT,
    supplier_id INTEGER NOT NULL REFERENCES suppliers(id) ON DELETE RESTRICT,
    amount INTEGER NOT NULL CHECK (typeof(amount) = 'integer' AND amount >= 0),
    applied_amount INTEGER NOT NULL DEFAULT 0 CHECK (applied_amount >= 0),
    remaining_amount INTEGER NOT NULL
        CHECK (remaining_amount >= 0 AND remaining_amount = amount - applied_amount),
    status TEXT NOT NULL
        CHECK (status IN ('AVAILABLE', 'PARTIALLY_APPLIED', 'APPLIED', 'UNBILLED_OFFSET')),
    created_at TEXT NOT NULL,
    CHECK (
        (status = 'AVAILABLE' AND amount > 0 AND applied_amount = 0 AND remaining_amount = amount)
        OR (status = 'PARTIALLY_APPLIED' AND applied_amount > 0 AND remaining_amount > 0)
        OR (status = 'APPLIED' AND applied_amount = amount AND remaining_amount = 0)
        OR status = 'UNBILLED_OFFSET'
    )
);

CREATE TABLE IF NOT EXISTS supplier_credit_allocations (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    supplier_credit_id INTEGER NOT NULL REFERENCES supplier_credits(id) ON DELETE RESTRICT,
    supplier_invoice_id INTEGER NOT NULL REFERENCES supplier_invoices(id) ON DELETE RESTRICT,
    amount INTEGER NOT NULL CHECK (typeof(amount) = 'integer' AND amount > 0),
    allocated_by INTEGER NOT NULL REFERENCES users(id) ON DELETE RESTRICT,
    allocated_at TEXT NOT NULL,
    request_key TEXT NOT NULL UNIQUE CHECK (length(trim(request_key)) > 0)
);

CREATE TABLE IF NOT EXISTS supplier_return_offsets (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    supplier_return_id INTEGER NOT NULL UNIQUE REFERENCES supplier_returns(id) ON DELETE RESTRICT,
    supplier_credit_id INTEGER NOT NULL UNIQUE REFERENCES supplier_credits(id) ON DELETE RESTRICT,
    purchase_receipt_id INTEGER NOT NULL REFERENCES purchase_receipts(id) ON DELETE RESTRICT,
    amount INTEGER NOT NULL CHECK (typeof(amount) = 'integer' AND amount >= 0),
    supplier_invoice_id INTEGER NULL REFERENCES supplier_invoices(id) ON DELETE RESTRICT,
    created_at TEXT NOT NULL,
    applied_at TEXT NULL,
    CHECK ((supplier_invoice_id IS NULL) = (applied_at IS NULL))
);
)sql"_s;

// These run only after the swap. The old index names are recreated here on the rebuilt tables,
// alongside the new ones. The last index depends on the column added just before it; it lets at
// most one movement point at any return line, while rows holding NULL there are unrestricted.
const QString kIndexes =
    uR"sql(
CREATE INDEX IF NOT EXISTS idx_supplier_invoices_supplier_status
    ON supplier_invoices(supplier_id, status, due_date);
CREATE INDEX IF NOT EXISTS idx_supplier_invoices_due ON supplier_invoices(status, due_date);
CREATE INDEX IF NOT EXISTS idx_supplier_invoice_receipts_invoice
    ON supplier_invoice_receipts(supplier_invoice_id);
CREATE INDEX IF NOT EXISTS idx_supplier_payments_invoice ON supplier_payments(supplier_invoice_id, paid_at DESC);
CREATE INDEX IF NOT EXISTS idx_supplier_payments_shift ON supplier_payments(shift_id, paid_at DESC);
CREATE UNIQUE INDEX IF NOT EXISTS uq_supplier_external_invoice
    ON supplier_invoices(supplier_id, supplier_invoice_number)
    WHERE supplier_invoice_number IS NOT NULL AND length(trim(supplier_invoice_number)) > 0;
CREATE INDEX IF NOT EXISTS idx_supplier_returns_supplier_status
    ON supplier_returns(supplier_id, status, return_date DESC);
CREATE INDEX IF NOT EXISTS idx_supplier_return_items_receipt
    ON supplier_return_items(purchase_receipt_item_id, supplier_return_id);
CREATE INDEX IF NOT EXISTS idx_supplier_credits_supplier_status
    ON supplier_credits(supplier_id, status, created_at DESC);
CREATE INDEX IF NOT EXISTS idx_supplier_credit_allocations_invoice
    ON supplier_credit_allocations(supplier_invoice_id, allocated_at DESC);
CREATE INDEX IF NOT EXISTS idx_supplier_return_offsets_receipt
    ON supplier_return_offsets(purchase_receipt_id, supplier_invoice_id);
CREATE UNIQUE INDEX IF NOT EXISTS uq_inventory_supplier_return_item
    ON inventory_movements(supplier_return_item_id) WHERE supplier_return_item_id IS NOT NULL;
)sql"_s;

// Recreates the six payables triggers dropped before the swap and adds the same no-update,
// no-delete pair for credit allocations. The invoice guard now also rejects a fall in
// credited_amount, so paid_amount and credited_amount can only grow and outstanding_amount can
// only shrink. status and updated_at stay free for the table CHECK to judge.
const QString kLedgerTriggers =
    uR"sql(
CREATE TRIGGER IF NOT EXISTS prevent_supplier_invoices_delete
BEFORE DELETE ON supplier_invoices
BEGIN
    SELECT RAISE(ABORT, 'Tagihan supplier tidak dapat dihapus');
END;

CREATE TRIGGER IF NOT EXISTS protect_supplier_invoice_update
BEFORE UPDATE ON supplier_invoices
WHEN NEW.internal_invoice_number IS NOT OLD.internal_invoice_number
    OR NEW.supplier_invoice_number IS NOT OLD.supplier_invoice_number
    OR NEW.supplier_id IS NOT OLD.supplier_id
    OR NEW.invoice_date IS NOT OLD.invoice_date
    OR NEW.due_date IS NOT OLD.due_date
    OR NEW.original_amount IS NOT OLD.original_amount
    OR NEW.notes IS NOT OLD.notes
    OR NEW.created_by IS NOT OLD.created_by
    OR NEW.created_at IS NOT OLD.created_at
    OR NEW.paid_amount < OLD.paid_amount
    OR NEW.credited_amount < OLD.credited_amount
    OR NEW.outstanding_amount > OLD.outstanding_amount
BEGIN
    SELECT RAISE(ABORT, 'Tagihan supplier hanya berubah melalui ledger');
END;

CREATE TRIGGER IF NOT EXISTS prevent_supplier_invoice_receipts_update
BEFORE UPDATE ON supplier_invoice_receipts
BEGIN
    SELECT RAISE(ABORT, 'Ledger supplier tidak dapat diubah');
END;

CREATE TRIGGER IF NOT EXISTS prevent_supplier_payments_update
BEFORE UPDATE ON supplier_payments
BEGIN
    SELECT RAISE(ABORT, 'Ledger supplier tidak dapat diubah');
END;

CREATE TRIGGER IF NOT EXISTS prevent_supplier_credit_allocations_update
BEFORE UPDATE ON supplier_credit_allocations
BEGIN
    SELECT RAISE(ABORT, 'Ledger supplier tidak dapat diubah');
END;

CREATE TRIGGER IF NOT EXISTS prevent_supplier_invoice_receipts_delete
BEFORE DELETE ON supplier_invoice_receipts
BEGIN
    SELECT RAISE(ABORT, 'Ledger supplier tidak dapat dihapus');
END;

CREATE TRIGGER IF NOT EXISTS prevent_supplier_payments_delete
BEFORE DELETE ON supplier_payments
BEGIN
    SELECT RAISE(ABORT, 'Ledger supplier tidak dapat dihapus');
END;

CREATE TRIGGER IF NOT EXISTS prevent_supplier_credit_allocations_delete
BEFORE DELETE ON supplier_credit_allocations
BEGIN
    SELECT RAISE(ABORT, 'Ledger supplier tidak dapat dihapus');
END;
)sql"_s;

// Lines belong to their return for good and can be added only while it is a draft. A credit made
// as an unbilled offset stays one: it is used up by billing, never allocated as a free credit.
const QString kReturnTriggers =
    uR"sql(
CREATE TRIGGER IF NOT EXISTS prevent_supplier_returns_delete
BEFORE DELETE ON supplier_returns
BEGIN
    SELECT RAISE(ABORT, 'Retur supplier tidak dapat dihapus');
END;

CREATE TRIGGER IF NOT EXISTS protect_supplier_return_update
BEFORE UPDATE ON supplier_returns
WHEN NOT (
    OLD.status = 'DRAFT' AND NEW.status IN ('COMPLETED', 'CANCELLED')
    AND NEW.return_number IS OLD.return_number
    AND NEW.supplier_id IS OLD.supplier_id
    AND NEW.return_date IS OLD.return_date
    AND NEW.reason IS OLD.reason
    AND NEW.notes IS OLD.notes
    AND NEW.total_return_value IS OLD.total_return_value
    AND NEW.created_by IS OLD.created_by
    AND NEW.created_at IS OLD.created_at
    AND NEW.request_key IS OLD.request_key
)
BEGIN
    SELECT RAISE(ABORT, 'Retur supplier tidak dapat diubah');
END;

CREATE TRIGGER IF NOT EXISTS validate_supplier_return_item_insert
BEFORE INSERT ON supplier_return_items
WHEN NOT EXISTS (SELECT 1 FROM supplier_returns WHERE id = NEW.supplier_return_id AND status = 'DRAFT')
BEGIN
    SELECT RAISE(ABORT, 'Item retur supplier tidak dapat diubah');
END;

CREATE TRIGGER IF NOT EXISTS protect_supplier_return_item_update
BEFORE UPDATE ON supplier_return_items
WHEN NEW.supplier_return_id IS NOT OLD.supplier_return_id
    OR NOT EXISTS (SELECT 1 FROM supplier_returns WHERE id = OLD.supplier_return_id AND status = 'DRAFT')
BEGIN
    SELECT RAISE(ABORT, 'Item retur supplier tidak dapat diubah');
END;

CREATE TRIGGER IF NOT EXISTS protect_supplier_return_item_delete
BEFORE DELETE ON supplier_return_items
WHEN NOT EXISTS (SELECT 1 FROM supplier_returns WHERE id = OLD.supplier_return_id AND status = 'DRAFT')
BEGIN
    SELECT RAISE(ABORT, 'Item retur supplier tidak dapat dihapus');
END;

CREATE TRIGGER IF NOT EXISTS prevent_supplier_credits_delete
BEFORE DELETE ON supplier_credits
BEGIN
    SELECT RAISE(ABORT, 'Nota kredit supplier tidak dapat dihapus');
END;

CREATE TRIGGER IF NOT EXISTS protect_supplier_credit_update
BEFORE UPDATE ON supplier_credits
WHEN NEW.credit_number IS NOT OLD.credit_number
    OR NEW.supplier_return_id IS NOT OLD.supplier_return_id
    OR NEW.supplier_id IS NOT OLD.supplier_id
    OR NEW.amount IS NOT OLD.amount
    OR NEW.created_at IS NOT OLD.created_at
    OR NEW.applied_amount < OLD.applied_amount
    OR NEW.remaining_amount > OLD.remaining_amount
    OR (OLD.status IS 'UNBILLED_OFFSET') <> (NEW.status IS 'UNBILLED_OFFSET')
BEGIN
    SELECT RAISE(ABORT, 'Nota kredit hanya berubah melalui alokasi');
END;

CREATE TRIGGER IF NOT EXISTS prevent_supplier_return_offsets_delete
BEFORE DELETE ON supplier_return_offsets
BEGIN
    SELECT RAISE(ABORT, 'Offset retur tidak dapat dihapus');
END;

CREATE TRIGGER IF NOT EXISTS protect_supplier_return_offset_update
BEFORE UPDATE ON supplier_return_offsets
WHEN NOT (
    OLD.supplier_invoice_id IS NULL AND NEW.supplier_invoice_id IS NOT NULL
    AND NEW.supplier_return_id IS OLD.supplier_return_id
    AND NEW.supplier_credit_id IS OLD.supplier_credit_id
    AND NEW.purchase_receipt_id IS OLD.purchase_receipt_id
    AND NEW.amount IS OLD.amount
    AND NEW.created_at IS OLD.created_at
)
BEGIN
    SELECT RAISE(ABORT, 'Offset retur hanya dapat digunakan sekali');
END;
)sql"_s;

}  // namespace

// kBuildPayablesTables selects from the tables made by m15_create_supplier_payables, so this
// function must run after it.
void m16_create_supplier_returns_and_credits(Cursor& cursor) {
    // The rebuild drops tables that other rows point at and renames replacements into place. With
    // enforcement off, those steps skip foreign-key actions and checks, and the check at the end
    // of this function covers them instead.
    schema::require_foreign_keys_off(cursor,
                                     u"Rebuild tabel hutang supplier memerlukan foreign key nonaktif."_s);
    // Both counters are read before any table is dropped, because dropping an AUTOINCREMENT table
    // deletes its sqlite_sequence row. Copying rows back with explicit ids would only raise the
    // new counter to the largest id present. The receipt link table needs no counter: it is
    // WITHOUT ROWID with a composite key.
    const auto invoices_sequence = schema::autoincrement_sequence(cursor, u"supplier_invoices"_s);
    const auto payments_sequence = schema::autoincrement_sequence(cursor, u"supplier_payments"_s);
    // Triggers and indexes go first because their names are schema-wide and are reused for the
    // rebuilt tables later in this function.
    cursor.executescript(kDropPayablesObjects);
    // After this script the old names refer to the rebuilt tables, which carry no indexes or
    // triggers yet.
    cursor.executescript(kBuildPayablesTables);
    // This must follow the renames, since the counters belong under the final table names, not the
    // __new ones.
    schema::restore_autoincrement_sequence(cursor, u"supplier_invoices"_s, invoices_sequence);
    schema::restore_autoincrement_sequence(cursor, u"supplier_payments"_s, payments_sequence);

    // These tables must exist before kLedgerTriggers and kReturnTriggers, which attach triggers to
    // them, including the one on supplier_credit_allocations.
    cursor.executescript(kReturnTables);
    // This links an inventory movement to a return line. The column is nullable, so existing
    // movements hold NULL there. It must be added before kIndexes, whose unique index on
    // inventory_movements uses it.
    schema::add_column_if_missing(cursor, u"inventory_movements"_s, u"supplier_return_item_id"_s,
                                  u"INTEGER NULL REFERENCES supplier_return_items(id)"_s);
    cursor.executescript(kIndexes);
    // Runs only now that the rebuilt tables carry their final names and
    // supplier_credit_allocations exists.
    cursor.executescript(kLedgerTriggers);
    // The return guard allows one kind of update only: a DRAFT row moving to COMPLETED or
    // CANCELLED, with its number, supplier, date, reason, notes, total, creator, creation time and
    // request key unchanged. Any other update aborts, including an edit to a row that stays DRAFT.
    // The completion or cancellation columns it sets are left for the table CHECK. Lines can be
    // inserted, updated or deleted only while their return is DRAFT, and never moved to another
    // return. An offset may be updated once, from no invoice to an invoice, with its other links,
    // amount and creation time unchanged.
    cursor.executescript(kReturnTriggers);
    // Nothing was checked while enforcement was off, so this check covers the copied payables
    // rows, the new tables and the new inventory_movements column.
    schema::require_no_foreign_key_violations(cursor, u"Foreign key retur supplier tidak valid."_s);
}

}  // namespace talvor::migrations
