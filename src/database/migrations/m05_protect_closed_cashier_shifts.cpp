#include <QString>

#include "database/migrations/migrations.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::migrations {

void m05_protect_closed_cashier_shifts(Cursor& cursor) {
    // An open shift changes only by being closed: what it was opened with (owner, opening cash,
    // time) feeds the expected cash and may not be rewritten while it runs.
    cursor.executescript(
        uR"sql(
CREATE TRIGGER prevent_closed_cashier_shift_update
BEFORE UPDATE ON cashier_shifts
WHEN OLD.status = 'CLOSED'
BEGIN
    SELECT RAISE(ABORT, 'Shift tertutup tidak dapat diubah');
END;

CREATE TRIGGER protect_open_cashier_shift_update
BEFORE UPDATE ON cashier_shifts
WHEN OLD.status = 'OPEN'
 AND (NEW.id IS NOT OLD.id
      OR NEW.user_id IS NOT OLD.user_id
      OR NEW.username_snapshot IS NOT OLD.username_snapshot
      OR NEW.role_snapshot IS NOT OLD.role_snapshot
      OR NEW.opening_cash IS NOT OLD.opening_cash
      OR NEW.opened_at IS NOT OLD.opened_at
      OR NEW.opened_by IS NOT OLD.opened_by)
BEGIN
    SELECT RAISE(ABORT, 'Data pembukaan shift tidak dapat diubah');
END;

CREATE TRIGGER require_open_shift_for_cash_movement
BEFORE INSERT ON cash_movements
WHEN NOT EXISTS (SELECT 1 FROM cashier_shifts WHERE id = NEW.shift_id AND status = 'OPEN')
BEGIN
    SELECT RAISE(ABORT, 'Cash movement memerlukan shift aktif');
END;

CREATE TRIGGER require_open_shift_for_transaction
BEFORE INSERT ON transactions
WHEN NEW.shift_id IS NOT NULL
 AND NOT EXISTS (SELECT 1 FROM cashier_shifts WHERE id = NEW.shift_id AND status = 'OPEN')
BEGIN
    SELECT RAISE(ABORT, 'Transaksi memerlukan shift aktif');
END;
)sql"_s);
}

}  // namespace talvor::migrations
