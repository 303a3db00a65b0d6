/*
 * Adds a nullable shift_id reference to cashier_shifts and a nullable text method column to both
 * returns and debt_payments, indexes both shift_id columns, then checks foreign keys.
 */
#include <QString>

#include "database/migrations/migrations.h"
#include "database/schema_utils.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::migrations {

void m04_link_returns_and_debt_payments_to_cash(Cursor& cursor) {
    // Both tables use one declaration. Because it is nullable, rows already present simply get no
    // shift and still pass the foreign key check.
    const QString shift_reference = u"INTEGER NULL REFERENCES cashier_shifts(id)"_s;
    schema::add_column_if_missing(cursor, u"returns"_s, u"shift_id"_s, shift_reference);
    schema::add_column_if_missing(cursor, u"returns"_s, u"refund_method"_s, u"TEXT NULL"_s);
    schema::add_column_if_missing(cursor, u"debt_payments"_s, u"shift_id"_s, shift_reference);
    schema::add_column_if_missing(cursor, u"debt_payments"_s, u"payment_method"_s, u"TEXT NULL"_s);

    cursor.execute(u"CREATE INDEX idx_returns_shift_id ON returns(shift_id)"_s);
    cursor.execute(u"CREATE INDEX idx_debt_payments_shift_id ON debt_payments(shift_id)"_s);

    schema::require_no_foreign_key_violations(cursor,
                                              u"Foreign key sumber kas tidak valid setelah migration."_s);
}

}  // namespace talvor::migrations
