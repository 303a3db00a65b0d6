/*
 * Creates an append-only payment table that allows at most one row per method per sale. It then
 * builds a view that reads payments the same way for old and new sales. Rows from
 * transaction_payments pass through as they are, with is_legacy 0. A sale with no payment rows
 * gets one derived row, flagged is_legacy 1.
 */
#include "database/migrations/migrations.h"
#include "database/schema_utils.h"

namespace talvor::migrations {
namespace {
using namespace Qt::Literals::StringLiterals;

// Amounts must be positive integers, and methods come from a fixed set that includes Hutang. The
// unique pair stores a split payment as one row per method, e.g. 20000 Cash plus 30000 QRIS for a
// 50000 sale.
const QString kTable =
    uR"sql(
CREATE TABLE IF NOT EXISTS transaction_payments (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    transaction_id INTEGER NOT NULL REFERENCES transactions(id) ON DELETE RESTRICT,
    payment_method TEXT NOT NULL CHECK (payment_method IN ('Cash', 'QRIS', 'Transfer', 'Hutang')),
    amount INTEGER NOT NULL CHECK (typeof(amount) = 'integer' AND amount > 0),
    reference_number TEXT NULL,
    created_at TEXT NOT NULL,
    UNIQUE (transaction_id, payment_method)
);

CREATE INDEX IF NOT EXISTS idx_transaction_payments_method
    ON transaction_payments(payment_method, transaction_id);

CREATE TRIGGER IF NOT EXISTS prevent_transaction_payments_update
BEFORE UPDATE ON transaction_payments
BEGIN
    SELECT RAISE(ABORT, 'Pembayaran transaksi tidak dapat diubah');
END;

CREATE TRIGGER IF NOT EXISTS prevent_transaction_payments_delete
BEFORE DELETE ON transaction_payments
BEGIN
    SELECT RAISE(ABORT, 'Pembayaran transaksi tidak dapat dihapus');
END;
)sql"_s;

// Sales written before payment rows existed get one derived row: the whole total for a single
// non-debt method, or for a debt sale the debt it started with (what is still open, plus what
// payments and returns have taken off it since).
const QString kView =
    uR"sql(
DROP VIEW IF EXISTS transaction_payment_allocations;

CREATE VIEW transaction_payment_allocations AS
SELECT tp.transaction_id AS transaction_id,
       tp.payment_method AS payment_method,
       tp.amount AS amount,
       tp.reference_number AS reference_number,
       0 AS is_legacy
FROM transaction_payments tp
UNION ALL
SELECT t.id, t.payment_method, t.total, NULL, 1
FROM transactions t
WHERE t.payment_method IN ('Cash', 'QRIS', 'Transfer')
  AND NOT EXISTS (SELECT 1 FROM transaction_payments p WHERE p.transaction_id = t.id)
UNION ALL
SELECT debt.transaction_id, 'Hutang', debt.original_debt, NULL, 1
FROM (
    SELECT t.id AS transaction_id,
           COALESCE(t.debt_amount, 0)
             + COALESCE((SELECT SUM(dp.amount) FROM debt_payments dp WHERE dp.transaction_id = t.id), 0)
             + COALESCE((SELECT SUM(r.debt_reduction_amount) FROM returns r WHERE r.transaction_id = t.id), 0)
             AS original_debt
    FROM transactions t
    WHERE t.payment_method = 'Hutang'
      AND NOT EXISTS (SELECT 1 FROM transaction_payments p WHERE p.transaction_id = t.id)
) debt
WHERE debt.original_debt > 0;
)sql"_s;

}  // namespace

void m11_create_transaction_payments(Cursor& cursor) {
    cursor.executescript(kTable);
    // Worked case for a legacy debt sale: 10000 still open, 15000 paid since and 5000 removed by
    // returns give an allocation of 30000. A null debt_amount or sum counts as 0, and a sale whose
    // total is 0 yields no row. The view is dropped and created again on each run, so its
    // definition always matches this text.
    cursor.executescript(kView);
    schema::require_no_foreign_key_violations(cursor, u"Foreign key pembayaran tidak valid."_s);
}

}  // namespace talvor::migrations
