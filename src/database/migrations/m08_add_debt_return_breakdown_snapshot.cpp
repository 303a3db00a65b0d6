/*
 * Adds a six-column breakdown to returns: total returned, the part taken off the debt, the part
 * refunded, the refund method, and the debt before and after. An index covers lookups by
 * transaction, and an insert trigger aborts any row whose filled breakdown does not add up.
 */
#include <QString>

#include "database/migrations/migrations.h"
#include "database/schema_utils.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::migrations {

void m08_add_debt_return_breakdown_snapshot(Cursor& cursor) {
    // The trigger requires each amount to be an integer: total above 0, reduction and refund at
    // least 0, and reduction plus refund equal to the total, e.g. 50000 returned as 30000 off the
    // debt and 20000 paid back.
    for (const QString& column :
         {u"total_return_amount"_s, u"debt_reduction_amount"_s, u"actual_refund_amount"_s}) {
        schema::add_column_if_missing(cursor, u"returns"_s, column, u"INTEGER NULL"_s);
    }
    // The method must be null when nothing is refunded, and one of Cash, QRIS or Transfer when the
    // refund is above 0.
    schema::add_column_if_missing(cursor, u"returns"_s, u"actual_refund_method"_s, u"TEXT NULL"_s);
    schema::add_column_if_missing(cursor, u"returns"_s, u"debt_before"_s, u"INTEGER NULL"_s);
    // debt_after must equal debt_before minus the reduction, and both must be non-negative
    // integers: 80000 before with 30000 reduced must give 50000, so a reduction larger than the
    // debt fails.
    schema::add_column_if_missing(cursor, u"returns"_s, u"debt_after"_s, u"INTEGER NULL"_s);

    // Returns written before the breakdown existed leave all six columns null and are not
    // checked. A row that fills only some of them is refused: without its total it would
    // otherwise escape every rule below.
    cursor.executescript(
        uR"sql(
CREATE INDEX IF NOT EXISTS idx_returns_debt_breakdown
    ON returns(transaction_id, debt_reduction_amount, actual_refund_amount);

CREATE TRIGGER IF NOT EXISTS validate_return_breakdown_insert
BEFORE INSERT ON returns
WHEN (NEW.total_return_amount IS NULL
      AND (NEW.debt_reduction_amount IS NOT NULL OR NEW.actual_refund_amount IS NOT NULL
           OR NEW.actual_refund_method IS NOT NULL OR NEW.debt_before IS NOT NULL
           OR NEW.debt_after IS NOT NULL))
  OR (NEW.total_return_amount IS NOT NULL AND NOT (
          typeof(NEW.total_return_amount) = 'integer' AND NEW.total_return_amount > 0
      AND typeof(NEW.debt_reduction_amount) = 'integer' AND NEW.debt_reduction_amount >= 0
      AND typeof(NEW.actual_refund_amount) = 'integer' AND NEW.actual_refund_amount >= 0
      AND NEW.debt_reduction_amount + NEW.actual_refund_amount = NEW.total_return_amount
      AND typeof(NEW.debt_before) = 'integer' AND NEW.debt_before >= 0
      AND typeof(NEW.debt_after) = 'integer' AND NEW.debt_after >= 0
      AND NEW.debt_after = NEW.debt_before - NEW.debt_reduction_amount
      AND ((NEW.actual_refund_amount = 0 AND NEW.actual_refund_method IS NULL)
           OR (NEW.actual_refund_amount > 0
               AND NEW.actual_refund_method IS NOT NULL
               AND NEW.actual_refund_method IN ('Cash', 'QRIS', 'Transfer')))))
BEGIN
    SELECT RAISE(ABORT, 'Breakdown retur hutang tidak valid');
END;
)sql"_s);

    schema::require_no_foreign_key_violations(
        cursor, u"Foreign key tidak valid setelah migration breakdown retur."_s);
}

}  // namespace talvor::migrations
