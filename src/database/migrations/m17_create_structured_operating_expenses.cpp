/*
 * Builds the operating-expense schema in four ordered steps: it creates the category and expense
 * tables with their indexes, adds triggers, seeds the standard categories, then checks foreign
 * keys. Every statement is guarded by IF NOT EXISTS or a WHERE NOT EXISTS, so running the
 * migration again adds nothing twice. The triggers fire only on delete and update, so they do not
 * affect the seed inserts. An expense leaves DRAFT for POSTED or CANCELLED through one update of
 * the draft row, and after that the row accepts no further change.
 */
#include <utility>

#include "database/migrations/migrations.h"
#include "database/schema_utils.h"

namespace talvor::migrations {
namespace {
using namespace Qt::Literals::StringLiterals;

// The table-level CHECK binds each status to its stamps. A DRAFT row carries no posting or
// cancellation data. A POSTED row needs posted_by and posted_at, and it needs a shift_id exactly
// when payment_method is Cash, so a posted Cash expense without a shift is rejected, and so is a
// posted Transfer expense with one. A CANCELLED row needs cancelled_at and a non-blank reason, and
// no posting stamps. The last index is built on cash_movements and allows at most one movement per
// operating expense id, so that table must already exist.
const QString kTables =
    uR"sql(
CREATE TABLE IF NOT EXISTS expense_categories (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    code TEXT NOT NULL UNIQUE CHECK (length(trim(code)) > 0),
    name TEXT NOT NULL CHECK (length(trim(name)) > 0),
    description TEXT NULL,
    is_active INTEGER NOT NULL DEFAULT 1 CHECK (is_active IN (0, 1)),
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS operating_expenses (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    expense_number TEXT NOT NULL UNIQUE CHECK (length(trim(expense_number)) > 0),
    category_id INTEGER NOT NULL REFERENCES expense_categories(id) ON DELETE RESTRICT,
    expense_date TEXT NOT NULL CHECK (length(trim(expense_date)) > 0),
    description TEXT NOT NULL CHECK (length(trim(description)) > 0),
    payee TEXT NULL,
    amount INTEGER NOT NULL CHECK (typeof(amount) = 'integer' AND amount > 0),
    payment_method TEXT NOT NULL CHECK (payment_method IN ('Cash', 'QRIS', 'Transfer')),
    reference_number TEXT NULL,
    status TEXT NOT NULL DEFAULT 'DRAFT' CHECK (status IN ('DRAFT', 'POSTED', 'CANCELLED')),
    shift_id INTEGER NULL REFERENCES cashier_shifts(id) ON DELETE RESTRICT,
    created_by INTEGER NOT NULL REFERENCES users(id) ON DELETE RESTRICT,
    posted_by INTEGER NULL REFERENCES users(id) ON DELETE RESTRICT,
    created_at TEXT NOT NULL,
    posted_at TEXT NULL,
    cancelled_at TEXT NULL,
    cancellation_reason TEXT NULL,
    request_key TEXT NOT NULL UNIQUE CHECK (length(trim(request_key)) > 0),
    CHECK (
        (status = 'DRAFT' AND posted_by IS NULL AND posted_at IS NULL AND cancelled_at IS NULL
            AND cancellation_reason IS NULL)
        OR (status = 'POSTED' AND posted_by IS NOT NULL AND posted_at IS NOT NULL AND cancelled_at IS NULL
            AND ((payment_method = 'Cash' AND shift_id IS NOT NULL)
                 OR (payment_method IN ('QRIS', 'Transfer') AND shift_id IS NULL)))
        OR (status = 'CANCELLED' AND posted_by IS NULL AND posted_at IS NULL AND cancelled_at IS NOT NULL
            AND cancellation_reason IS NOT NULL AND length(trim(cancellation_reason)) > 0)
    )
);

CREATE INDEX IF NOT EXISTS idx_expense_categories_active ON expense_categories(is_active, name);
CREATE INDEX IF NOT EXISTS idx_operating_expenses_date ON operating_expenses(expense_date, status);
CREATE INDEX IF NOT EXISTS idx_operating_expenses_category
    ON operating_expenses(category_id, status, expense_date);
CREATE INDEX IF NOT EXISTS idx_operating_expenses_shift ON operating_expenses(shift_id, status);
CREATE INDEX IF NOT EXISTS idx_operating_expenses_creator ON operating_expenses(created_by, status, shift_id);
CREATE UNIQUE INDEX IF NOT EXISTS uq_cash_operating_expense
    ON cash_movements(reference_type, reference_id) WHERE reference_type = 'operating_expense';
)sql"_s;

// Deletes on either table always abort. The update guard aborts any update of a row whose old
// status is not DRAFT, so posting or cancelling is the last write a row accepts. While the row is
// still a draft, its id, expense_number, creator, created_at and request_key cannot change.
const QString kTriggers =
    uR"sql(
CREATE TRIGGER IF NOT EXISTS prevent_expense_categories_delete
BEFORE DELETE ON expense_categories
BEGIN
    SELECT RAISE(ABORT, 'Kategori pengeluaran tidak dapat dihapus');
END;

CREATE TRIGGER IF NOT EXISTS prevent_operating_expenses_delete
BEFORE DELETE ON operating_expenses
BEGIN
    SELECT RAISE(ABORT, 'Pengeluaran operasional tidak dapat dihapus');
END;

CREATE TRIGGER IF NOT EXISTS protect_operating_expense_update
BEFORE UPDATE ON operating_expenses
WHEN OLD.status IS NOT 'DRAFT'
    OR NEW.id IS NOT OLD.id
    OR NEW.expense_number IS NOT OLD.expense_number
    OR NEW.created_by IS NOT OLD.created_by
    OR NEW.created_at IS NOT OLD.created_at
    OR NEW.request_key IS NOT OLD.request_key
    OR NEW.status NOT IN ('DRAFT', 'POSTED', 'CANCELLED')
BEGIN
    SELECT RAISE(ABORT, 'Pengeluaran yang selesai tidak dapat diubah');
END;
)sql"_s;

// Fixed creation time so every database carries identical standard rows.
const QString kSeedTime = u"2026-07-16 00:00:00"_s;

// The seed looks each code up before inserting, so codes must stay unique. The second value is the
// display name.
const std::pair<QString, QString> kStandardCategories[] = {
    {u"LISTRIK"_s, u"Listrik"_s},     {u"AIR"_s, u"Air"_s},
    {u"INTERNET"_s, u"Internet"_s},   {u"TRANSPORTASI"_s, u"Transportasi"_s},
    {u"PERAWATAN"_s, u"Perawatan"_s}, {u"KEBERSIHAN"_s, u"Kebersihan"_s},
    {u"KONSUMSI"_s, u"Konsumsi"_s},   {u"ATK"_s, u"ATK"_s},
    {u"SEWA"_s, u"Sewa"_s},           {u"PAJAK_DAN_RETRIBUSI"_s, u"Pajak dan Retribusi"_s},
    {u"LAINNYA"_s, u"Lainnya"_s},
};

}  // namespace

void m17_create_structured_operating_expenses(Cursor& cursor) {
    cursor.executescript(kTables);
    cursor.executescript(kTriggers);
    // A row that already has the same code is left as it is, whether it came from an earlier run
    // or was entered by hand, so the UNIQUE constraint is never hit. Both timestamps take
    // kSeedTime.
    for (const auto& [code, name] : kStandardCategories) {
        cursor.execute(
            u"INSERT INTO expense_categories (code, name, description, is_active, created_at, updated_at) "
            u"SELECT ?, ?, NULL, 1, ?, ? "
            u"WHERE NOT EXISTS (SELECT 1 FROM expense_categories WHERE code = ?)"_s,
            {code, name, kSeedTime, kSeedTime, code});
    }
    // Runs last, once every table, trigger and seed row exists.
    schema::require_no_foreign_key_violations(cursor, u"Foreign key pengeluaran operasional tidak valid."_s);
}

}  // namespace talvor::migrations
