#include <QString>

#include "database/migrations/migrations.h"
#include "database/schema_utils.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::migrations {

void m06_stabilize_returns_debts_and_cash_book(Cursor& cursor) {
    schema::add_column_if_missing(cursor, u"returns"_s, u"return_number"_s, u"TEXT NULL"_s);
    schema::add_column_if_missing(cursor, u"returns"_s, u"user_id"_s, u"INTEGER NULL REFERENCES users(id)"_s);
    schema::add_column_if_missing(cursor, u"returns"_s, u"username_snapshot"_s, u"TEXT NULL"_s);
    schema::add_column_if_missing(cursor, u"debt_payments"_s, u"user_id"_s,
                                  u"INTEGER NULL REFERENCES users(id)"_s);
    schema::add_column_if_missing(cursor, u"debt_payments"_s, u"username_snapshot"_s, u"TEXT NULL"_s);

    // A reason of only blanks (tabs and line breaks included) counts as no reason. A null
    // refund method or amount must fail too, which a bare NOT IN would let through.
    // `amount` is a REAL column: whole rupiah arrive as 5000.0, text stays text.
    cursor.executescript(
        uR"sql(
CREATE UNIQUE INDEX uq_returns_return_number ON returns(return_number) WHERE return_number IS NOT NULL;
CREATE INDEX idx_returns_user_id ON returns(user_id);
CREATE INDEX idx_debt_payments_user_id ON debt_payments(user_id);

CREATE TRIGGER validate_return_snapshot_insert
BEFORE INSERT ON returns
WHEN COALESCE(trim(NEW.reason, ' ' || char(9, 10, 11, 12, 13)), '') = ''
  OR NEW.refund_method IS NULL
  OR NEW.refund_method NOT IN ('Cash', 'QRIS', 'Transfer', 'Debt Reduction')
BEGIN
    SELECT RAISE(ABORT, 'Alasan dan metode refund wajib valid');
END;

CREATE TRIGGER validate_debt_payment_snapshot_insert
BEFORE INSERT ON debt_payments
WHEN NEW.amount IS NULL
  OR typeof(NEW.amount) NOT IN ('integer', 'real')
  OR NEW.amount <= 0
  OR NEW.amount <> CAST(NEW.amount AS INTEGER)
  OR NEW.payment_method IS NULL
  OR NEW.payment_method NOT IN ('Cash', 'QRIS', 'Transfer')
BEGIN
    SELECT RAISE(ABORT, 'Pembayaran hutang tidak valid');
END;
)sql"_s);

    schema::require_no_foreign_key_violations(cursor,
                                              u"Foreign key retur/hutang tidak valid setelah migration."_s);
}

}  // namespace talvor::migrations
