/*
 * Creates the append-only cash_movements ledger of drawer cash per shift: positive whole amounts,
 * a direction of IN or OUT, and an optional source reference that is given either in full or not
 * at all. A check fixes the direction of the known movement types. A partial unique index gives
 * each source document at most one movement per type, and triggers refuse updates, deletes and
 * inserts that collide with an existing id or an existing type and reference. Foreign keys are
 * checked at the end.
 */
#include <QString>

#include "database/migrations/migrations.h"
#include "database/schema_utils.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::migrations {

// For example, a SALE_CASH row must be IN and a RETURN_CASH row must be OUT, while a type outside
// both lists may take either direction. A reference_id of 0 or 12.5 fails the reference check.
// Rows without a reference fall outside the unique index, so manual movements are not limited in
// number.
void m03_create_cash_movements(Cursor& cursor) {
    // Expected drawer cash is summed by direction, so a known type may never carry the other
    // direction; types outside the known list are left to the writers.
    cursor.executescript(
        uR"sql(
CREATE TABLE cash_movements (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    shift_id INTEGER NOT NULL REFERENCES cashier_shifts(id) ON DELETE RESTRICT,
    user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE RESTRICT,
    movement_type TEXT NOT NULL
        CONSTRAINT ck_cash_movements_type CHECK (trim(movement_type) <> ''),
    direction TEXT NOT NULL
        CONSTRAINT ck_cash_movements_direction CHECK (direction IN ('IN', 'OUT')),
    amount INTEGER NOT NULL
        CONSTRAINT ck_cash_movements_amount CHECK (typeof(amount) = 'integer' AND amount > 0),
    reference_type TEXT,
    reference_id INTEGER,
    reason TEXT,
    created_at TEXT NOT NULL,
    CONSTRAINT ck_cash_movements_reference CHECK (
        (reference_type IS NULL AND reference_id IS NULL)
        OR (reference_type IS NOT NULL AND trim(reference_type) <> ''
            AND reference_id IS NOT NULL AND typeof(reference_id) = 'integer' AND reference_id > 0)
    ),
    CONSTRAINT ck_cash_movements_type_direction CHECK (
        (movement_type NOT IN ('SALE_CASH', 'DEBT_PAYMENT_CASH', 'CASH_IN_MANUAL', 'CORRECTION_IN')
            OR direction = 'IN')
        AND (movement_type NOT IN ('RETURN_CASH', 'EXPENSE_CASH', 'SUPPLIER_PAYMENT_CASH',
                                   'OPERATING_EXPENSE_CASH', 'CASH_OUT_MANUAL', 'OWNER_WITHDRAWAL',
                                   'CORRECTION_OUT')
            OR direction = 'OUT')
    )
);
CREATE INDEX idx_cash_movements_shift_id ON cash_movements(shift_id);
CREATE INDEX idx_cash_movements_user_id ON cash_movements(user_id);
CREATE INDEX idx_cash_movements_movement_type ON cash_movements(movement_type);
CREATE INDEX idx_cash_movements_created_at ON cash_movements(created_at);
CREATE INDEX idx_cash_movements_reference ON cash_movements(reference_type, reference_id);
CREATE UNIQUE INDEX uq_cash_movements_auto_reference
    ON cash_movements(movement_type, reference_type, reference_id)
    WHERE reference_type IS NOT NULL AND reference_id IS NOT NULL;

CREATE TRIGGER prevent_cash_movements_update
BEFORE UPDATE ON cash_movements
BEGIN
    SELECT RAISE(ABORT, 'Cash movement tidak dapat diubah');
END;

CREATE TRIGGER prevent_cash_movements_delete
BEFORE DELETE ON cash_movements
BEGIN
    SELECT RAISE(ABORT, 'Cash movement tidak dapat dihapus');
END;

-- INSERT OR REPLACE would silently overwrite the movement it collides with (an existing id, or
-- the automatic movement of the same source document) without firing the delete trigger.
CREATE TRIGGER prevent_cash_movements_replace
BEFORE INSERT ON cash_movements
WHEN EXISTS (SELECT 1 FROM cash_movements WHERE id = NEW.id)
  OR (NEW.reference_type IS NOT NULL AND NEW.reference_id IS NOT NULL
      AND EXISTS (SELECT 1 FROM cash_movements
                  WHERE movement_type = NEW.movement_type
                    AND reference_type = NEW.reference_type
                    AND reference_id = NEW.reference_id))
BEGIN
    SELECT RAISE(ABORT, 'Cash movement tidak dapat diubah');
END;
)sql"_s);

    // As in the shift migration, foreign keys are checked before the runner records this version.
    schema::require_no_foreign_key_violations(cursor,
                                              u"Foreign key database tidak valid setelah migration kas."_s);
}

}  // namespace talvor::migrations
