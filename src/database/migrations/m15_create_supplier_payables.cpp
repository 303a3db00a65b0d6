/*
 * Creates the supplier payables schema: an invoice table that carries its own running totals, a
 * link table that ties each purchase receipt to at most one invoice with an allocated amount, and
 * a payment table. Table CHECKs keep each invoice's totals and status consistent. For example, an
 * original of 100000 with one payment of 40000 must be stored as paid 40000, outstanding 60000,
 * SEBAGIAN; a further 60000 makes it paid 100000, outstanding 0, LUNAS. Cash payments must name a
 * shift, while QRIS and Transfer must not. The triggers then freeze an invoice's descriptive
 * columns and make receipt links and payments append-only, so the settled amount can only grow.
 */
#include "database/migrations/migrations.h"
#include "database/schema_utils.h"

namespace talvor::migrations {
namespace {
using namespace Qt::Literals::StringLiterals;

// First form of the payables: payments are the only way an invoice is settled. Migration 16
// rebuilds all three tables with credit notes added.
const QString kTables =
    uR"sql(
CREATE TABLE IF NOT EXISTS supplier_invoices (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    internal_invoice_number TEXT NOT NULL UNIQUE CHECK (length(trim(internal_invoice_number)) > 0),
    supplier_invoice_number TEXT NULL,
    supplier_id INTEGER NOT NULL REFERENCES suppliers(id) ON DELETE RESTRICT,
    invoice_date TEXT NOT NULL CHECK (length(trim(invoice_date)) > 0),
    due_date TEXT NULL,
    original_amount INTEGER NOT NULL CHECK (typeof(original_amount) = 'integer' AND original_amount > 0),
    paid_amount INTEGER NOT NULL DEFAULT 0 CHECK (typeof(paid_amount) = 'integer' AND paid_amount >= 0),
    outstanding_amount INTEGER NOT NULL
        CHECK (typeof(outstanding_amount) = 'integer' AND outstanding_amount >= 0
               AND outstanding_amount = original_amount - paid_amount),
    status TEXT NOT NULL DEFAULT 'BELUM_DIBAYAR' CHECK (status IN ('BELUM_DIBAYAR', 'SEBAGIAN', 'LUNAS')),
    notes TEXT NULL,
    created_by INTEGER NOT NULL REFERENCES users(id) ON DELETE RESTRICT,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    CHECK (
        (status = 'BELUM_DIBAYAR' AND paid_amount = 0 AND outstanding_amount = original_amount)
        OR (status = 'SEBAGIAN' AND paid_amount > 0 AND outstanding_amount > 0)
        OR (status = 'LUNAS' AND paid_amount = original_amount AND outstanding_amount = 0)
    )
);

CREATE TABLE IF NOT EXISTS supplier_invoice_receipts (
    supplier_invoice_id INTEGER NOT NULL REFERENCES supplier_invoices(id) ON DELETE RESTRICT,
    purchase_receipt_id INTEGER NOT NULL UNIQUE REFERENCES purchase_receipts(id) ON DELETE RESTRICT,
    allocated_amount INTEGER NOT NULL CHECK (typeof(allocated_amount) = 'integer' AND allocated_amount > 0),
    PRIMARY KEY (supplier_invoice_id, purchase_receipt_id)
) WITHOUT ROWID;

CREATE TABLE IF NOT EXISTS supplier_payments (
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
)sql"_s;

// These are installed after kTables because a trigger can only be created on a table that already
// exists. An invoice update aborts if any listed column differs (IS NOT also catches a change to
// or from NULL), if paid_amount falls, or if outstanding_amount rises. status and updated_at are
// left free, and the table CHECK then decides whether the new status fits the totals. Deletes from
// all three tables abort unconditionally, as do updates to receipt links and payments.
const QString kTriggers =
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
    OR NEW.outstanding_amount > OLD.outstanding_amount
BEGIN
    SELECT RAISE(ABORT, 'Tagihan supplier hanya berubah melalui pembayaran');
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
)sql"_s;

}  // namespace

// The three steps run in a fixed order: tables, then the triggers that name them, then a
// foreign-key check with its own message.
void m15_create_supplier_payables(Cursor& cursor) {
    cursor.executescript(kTables);
    cursor.executescript(kTriggers);
    // The REFERENCES clauses point at suppliers, users, purchase_receipts and cashier_shifts.
    // CREATE TABLE does not verify those references, so the check runs once every object is in
    // place; this matters when IF NOT EXISTS left older tables holding rows.
    schema::require_no_foreign_key_violations(cursor, u"Foreign key hutang supplier tidak valid."_s);
}

}  // namespace talvor::migrations
