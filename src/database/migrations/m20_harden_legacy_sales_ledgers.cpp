/*
 * Locks the legacy sales tables at the database level. It adds request_key and reference_number to
 * debt_payments, creates a partial unique index and two lookup indexes, installs the triggers, and
 * finally checks foreign keys. Deletes of sales, sale lines, returns, return lines and debt
 * payments always abort. Returns and debt payments also refuse every update, while sales and their
 * lines refuse only updates that change a listed column. Each comparison is NEW IS NOT OLD, so an
 * update that writes back the same value passes; SET total = total, for example, is accepted.
 */
#include "database/migrations/migrations.h"
#include "database/schema_utils.h"

namespace talvor::migrations {

using namespace Qt::Literals::StringLiterals;

namespace {

// "Absent and a value count as different": every comparison uses IS NOT.
const QString kTriggers =
    uR"sql(
CREATE TRIGGER IF NOT EXISTS prevent_transactions_delete
BEFORE DELETE ON transactions
BEGIN
    SELECT RAISE(ABORT, 'Transaksi final tidak dapat dihapus');
END;

CREATE TRIGGER IF NOT EXISTS protect_transaction_business_fields
BEFORE UPDATE ON transactions
WHEN NEW.id IS NOT OLD.id
  OR NEW.invoice IS NOT OLD.invoice
  OR NEW.total IS NOT OLD.total
  OR NEW.cash IS NOT OLD.cash
  OR NEW.change_amount IS NOT OLD.change_amount
  OR NEW.payment_method IS NOT OLD.payment_method
  OR NEW.customer_name IS NOT OLD.customer_name
  OR NEW.member_id IS NOT OLD.member_id
  OR NEW.member_name IS NOT OLD.member_name
  OR NEW.member_points_before IS NOT OLD.member_points_before
  OR NEW.member_points_earned IS NOT OLD.member_points_earned
  OR NEW.member_points_after IS NOT OLD.member_points_after
  OR NEW.gross_profit IS NOT OLD.gross_profit
  OR NEW.total_item IS NOT OLD.total_item
  OR NEW.created_at IS NOT OLD.created_at
  OR NEW.shift_id IS NOT OLD.shift_id
BEGIN
    SELECT RAISE(ABORT, 'Data historis transaksi tidak dapat diubah');
END;

CREATE TRIGGER IF NOT EXISTS prevent_transaction_items_update
BEFORE UPDATE ON transaction_items
WHEN NEW.id IS NOT OLD.id
  OR NEW.transaction_id IS NOT OLD.transaction_id
  OR NEW.product_id IS NOT OLD.product_id
  OR NEW.product_name IS NOT OLD.product_name
  OR NEW.cost_price IS NOT OLD.cost_price
  OR NEW.price IS NOT OLD.price
  OR NEW.qty IS NOT OLD.qty
  OR NEW.sale_unit IS NOT OLD.sale_unit
  OR NEW.qty_base IS NOT OLD.qty_base
  OR NEW.unit_price IS NOT OLD.unit_price
  OR NEW.purchase_price_base_snapshot IS NOT OLD.purchase_price_base_snapshot
  OR NEW.subtotal IS NOT OLD.subtotal
  OR NEW.profit IS NOT OLD.profit
BEGIN
    SELECT RAISE(ABORT, 'Item transaksi final tidak dapat diubah');
END;

CREATE TRIGGER IF NOT EXISTS prevent_transaction_items_delete
BEFORE DELETE ON transaction_items
BEGIN
    SELECT RAISE(ABORT, 'Item transaksi final tidak dapat dihapus');
END;

CREATE TRIGGER IF NOT EXISTS prevent_returns_update
BEFORE UPDATE ON returns
BEGIN
    SELECT RAISE(ABORT, 'Retur final tidak dapat diubah');
END;

CREATE TRIGGER IF NOT EXISTS prevent_returns_delete
BEFORE DELETE ON returns
BEGIN
    SELECT RAISE(ABORT, 'Retur final tidak dapat dihapus');
END;

-- The line id is guarded too: moving a line to another id would detach its discount and promotion
-- allocations from it.
CREATE TRIGGER IF NOT EXISTS prevent_return_items_update
BEFORE UPDATE ON return_items
WHEN NEW.id IS NOT OLD.id
  OR NEW.return_id IS NOT OLD.return_id
  OR NEW.product_id IS NOT OLD.product_id
  OR NEW.transaction_item_id IS NOT OLD.transaction_item_id
  OR NEW.product_name IS NOT OLD.product_name
  OR NEW.qty IS NOT OLD.qty
  OR NEW.qty_display IS NOT OLD.qty_display
  OR NEW.unit IS NOT OLD.unit
  OR NEW.qty_base IS NOT OLD.qty_base
  OR NEW.subtotal IS NOT OLD.subtotal
  OR NEW.refund_amount IS NOT OLD.refund_amount
  OR NEW.reason IS NOT OLD.reason
  OR NEW.restock IS NOT OLD.restock
  OR NEW.created_at IS NOT OLD.created_at
  OR NEW.unit_cost_snapshot IS NOT OLD.unit_cost_snapshot
BEGIN
    SELECT RAISE(ABORT, 'Item retur final tidak dapat diubah');
END;

CREATE TRIGGER IF NOT EXISTS prevent_return_items_delete
BEFORE DELETE ON return_items
BEGIN
    SELECT RAISE(ABORT, 'Item retur final tidak dapat dihapus');
END;

CREATE TRIGGER IF NOT EXISTS prevent_debt_payments_update
BEFORE UPDATE ON debt_payments
BEGIN
    SELECT RAISE(ABORT, 'Pembayaran hutang tidak dapat diubah');
END;

CREATE TRIGGER IF NOT EXISTS prevent_debt_payments_delete
BEFORE DELETE ON debt_payments
BEGIN
    SELECT RAISE(ABORT, 'Pembayaran hutang tidak dapat dihapus');
END;

CREATE TRIGGER IF NOT EXISTS validate_debt_payment_request_key
BEFORE INSERT ON debt_payments
WHEN NEW.request_key IS NULL OR TRIM(NEW.request_key, ' ' || char(9, 10, 11, 12, 13)) = ''
BEGIN
    SELECT RAISE(ABORT, 'Identitas pembayaran hutang wajib diisi');
END;
)sql"_s;

}  // namespace

// Sales, their lines, returns and debt payments become append-only; of a sale only paid_amount,
// debt_amount and payment_status stay writable, for debt payments and returns.
void m20_harden_legacy_sales_ledgers(Cursor& cursor) {
    // Both columns are nullable so existing payments stay valid. The insert trigger then requires
    // each new payment to carry a request_key that is neither empty nor whitespace only, while old
    // rows keep their null.
    schema::add_column_if_missing(cursor, u"debt_payments"_s, u"request_key"_s, u"TEXT NULL"_s);
    schema::add_column_if_missing(cursor, u"debt_payments"_s, u"reference_number"_s, u"TEXT NULL"_s);

    // The unique index skips nulls, so any number of legacy rows may lack a key, but two new
    // payments with the same key conflict. A retried payment therefore aborts instead of being
    // booked twice. The other two indexes serve lookups of payments by sale, method and time, and
    // of return lines by sale line.
    cursor.executescript(
        uR"sql(
CREATE UNIQUE INDEX IF NOT EXISTS uq_debt_payments_request_key
    ON debt_payments(request_key) WHERE request_key IS NOT NULL;
CREATE INDEX IF NOT EXISTS idx_debt_payments_reconcile
    ON debt_payments(transaction_id, payment_method, created_at);
CREATE INDEX IF NOT EXISTS idx_return_items_reconcile
    ON return_items(transaction_item_id, return_id);
)sql"_s);
    // Installed after the columns and indexes are in place. transactions, transaction_items and
    // return_items guard field by field, so a column missing from their lists stays writable.
    // returns and debt_payments have no WHEN clause and reject any update.
    cursor.executescript(kTriggers);

    // Runs last, after every trigger is installed.
    schema::require_no_foreign_key_violations(cursor, u"Foreign key ledger transaksi lama tidak valid."_s);
}

}  // namespace talvor::migrations
