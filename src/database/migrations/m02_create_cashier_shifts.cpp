/*
 * Creates the cashier_shifts table, whose checks tie its columns to the status: an open row has no
 * closing fields, and a closed row has all of them plus a cash_difference equal to actual minus
 * expected cash. Partial unique indexes allow at most one open shift per user and one open shift
 * overall, and triggers forbid deleting shifts and inserting over an existing id or beside an open
 * shift. It then adds a nullable shift_id to transactions, indexes it and checks foreign keys.
 */
#include <QString>

#include "database/migrations/migrations.h"
#include "database/schema_utils.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::migrations {

// For example, expected 500000 and actual 480000 must be stored with cash_difference -20000.
// Expected cash and the difference may be negative, but opening and actual cash may not. Under
// INTEGER affinity a value like 15000.0 is stored as an integer and passes the typeof checks,
// while 15000.5 stays real and fails.
void m02_create_cashier_shifts(Cursor& cursor) {
    // Named checks so that a refused row says which rule it broke.
    cursor.executescript(
        uR"sql(
CREATE TABLE cashier_shifts (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE RESTRICT,
    username_snapshot TEXT NOT NULL,
    role_snapshot TEXT NOT NULL,
    opening_cash INTEGER NOT NULL
        CONSTRAINT ck_cashier_shifts_opening_cash
        CHECK (typeof(opening_cash) = 'integer' AND opening_cash >= 0),
    opened_at TEXT NOT NULL,
    closed_at TEXT,
    status TEXT NOT NULL DEFAULT 'OPEN'
        CONSTRAINT ck_cashier_shifts_status CHECK (status IN ('OPEN', 'CLOSED')),
    expected_cash INTEGER
        CONSTRAINT ck_cashier_shifts_expected_cash
        CHECK (expected_cash IS NULL OR typeof(expected_cash) = 'integer'),
    actual_cash INTEGER
        CONSTRAINT ck_cashier_shifts_actual_cash
        CHECK (actual_cash IS NULL OR (typeof(actual_cash) = 'integer' AND actual_cash >= 0)),
    cash_difference INTEGER
        CONSTRAINT ck_cashier_shifts_cash_difference
        CHECK (cash_difference IS NULL OR typeof(cash_difference) = 'integer'),
    closing_note TEXT,
    opened_by INTEGER NOT NULL REFERENCES users(id) ON DELETE RESTRICT,
    closed_by INTEGER REFERENCES users(id) ON DELETE RESTRICT,
    -- The shift is always opened by its owner.
    CONSTRAINT ck_cashier_shifts_opened_by_owner CHECK (opened_by = user_id),
    CONSTRAINT ck_cashier_shifts_open_row CHECK (
        status <> 'OPEN'
        OR (closed_at IS NULL AND expected_cash IS NULL AND actual_cash IS NULL
            AND cash_difference IS NULL AND closed_by IS NULL)
    ),
    CONSTRAINT ck_cashier_shifts_closed_row CHECK (
        status <> 'CLOSED'
        OR (closed_at IS NOT NULL AND expected_cash IS NOT NULL AND actual_cash IS NOT NULL
            AND cash_difference IS NOT NULL AND closed_by IS NOT NULL
            AND cash_difference = actual_cash - expected_cash)
    )
);
CREATE INDEX idx_cashier_shifts_user_opened ON cashier_shifts(user_id, opened_at DESC);
CREATE INDEX idx_cashier_shifts_status_opened ON cashier_shifts(status, opened_at DESC);
CREATE UNIQUE INDEX uq_cashier_shift_user_open ON cashier_shifts(user_id) WHERE status = 'OPEN';
CREATE UNIQUE INDEX uq_cashier_shift_global_open ON cashier_shifts(status) WHERE status = 'OPEN';

CREATE TRIGGER prevent_cashier_shifts_delete
BEFORE DELETE ON cashier_shifts
BEGIN
    SELECT RAISE(ABORT, 'Shift kasir tidak dapat dihapus');
END;

-- INSERT OR REPLACE would silently delete the row it collides with (an existing id, or the
-- open shift through the unique open-shift indexes) without firing the delete trigger.
CREATE TRIGGER prevent_cashier_shifts_replace
BEFORE INSERT ON cashier_shifts
BEGIN
    SELECT RAISE(ABORT, 'Shift kasir tidak dapat dihapus')
    WHERE EXISTS (SELECT 1 FROM cashier_shifts WHERE id = NEW.id);
    SELECT RAISE(ABORT, 'Masih ada shift aktif pada laci kas ini.')
    WHERE NEW.status = 'OPEN' AND EXISTS (SELECT 1 FROM cashier_shifts WHERE status = 'OPEN');
END;
)sql"_s);

    // shift_id stays nullable, so sales already in the table remain valid with no shift; if the
    // column already exists, it is left as it is.
    schema::add_column_if_missing(cursor, u"transactions"_s, u"shift_id"_s,
                                  u"INTEGER NULL REFERENCES cashier_shifts(id)"_s);
    // A plain CREATE INDEX fails when the index already exists, and that aborts the migration.
    cursor.execute(u"CREATE INDEX idx_transactions_shift ON transactions(shift_id)"_s);

    // The check runs while still inside the migration's transaction, before the runner records the
    // version.
    schema::require_no_foreign_key_violations(cursor,
                                              u"Foreign key database tidak valid setelah migration shift."_s);
}

}  // namespace talvor::migrations
