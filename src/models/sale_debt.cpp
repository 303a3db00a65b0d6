/*
 * Works out a sale's payment status from the debt left and the amount paid, and lowers a sale's
 * debt inside the caller's transaction only while the stored debt still equals what the caller
 * read.
 */
#include "models/sale_debt.h"

#include <QVariant>

#include "database/connection.h"
#include "database/statement.h"
#include "database/write_transaction.h"
#include "utils/errors.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {

QString sale_payment_status(Rupiah debt_after, Rupiah paid_amount) {
    // No debt left means PAID even with nothing paid, so a debt sale cleared entirely by returned
    // goods reads PAID.
    if (debt_after <= 0) return u"PAID"_s;
    return paid_amount > 0 ? u"PARTIAL"_s : u"UNPAID"_s;
}

SaleDebtChange reduce_sale_debt_with_cursor(Cursor& cursor, std::int64_t transaction_id, Rupiah debt_before,
                                            Rupiah reduction, const QString& changed_message) {
    require_transaction(cursor, "reduce_sale_debt_with_cursor");
    // Reduction must be 1..debt_before, so debt_after stays between 0 and debt_before.
    if (reduction <= 0 || reduction > debt_before) throw ValueError(changed_message);
    SaleDebtChange change;
    Rupiah paid = 0;
    {
        Statement row(cursor, u"SELECT paid_amount, payment_status FROM transactions WHERE id = ?1"_s);
        row.bind(1, transaction_id);
        if (!row.step()) throw ValueError(changed_message);
        // A null paid amount counts as 0, which turns a remaining debt into UNPAID rather than
        // PARTIAL.
        paid = row.is_null(0) ? 0 : row.money(0);
        change.status_before = row.text(1);
    }
    change.debt_before = debt_before;
    change.debt_after = debt_before - reduction;
    change.status_after = sale_payment_status(change.debt_after, paid);
    // The debt condition makes this a compare-and-set: debt_before 100000, reduction 40000, paid
    // 20000 writes 60000 and PARTIAL only if the row still holds 100000.
    cursor.execute(u"UPDATE transactions SET debt_amount = ?, payment_status = ? "
                   u"WHERE id = ? AND COALESCE(debt_amount, 0) = ?"_s,
                   {QVariant::fromValue(change.debt_after), change.status_after,
                    QVariant::fromValue(transaction_id), QVariant::fromValue(debt_before)});
    // No row changed means the sale's debt moved since it was read (or the row is gone).
    if (cursor.rowcount() != 1) throw ValueError(changed_message);
    return change;
}

}  // namespace talvor
