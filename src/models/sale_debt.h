#pragma once

#include <QString>
#include <cstdint>

#include "utils/money.h"

namespace talvor {

class Cursor;

// A sale's debt after a reduction, as written.
struct SaleDebtChange {
    Rupiah debt_before = 0;
    Rupiah debt_after = 0;
    QString status_before;
    QString status_after;  // PAID, PARTIAL or UNPAID
};

// The payment status a sale has with this much debt left: PAID without debt, else PARTIAL when
// something was paid, else UNPAID.
QString sale_payment_status(Rupiah debt_after, Rupiah paid_amount);

// Takes `reduction` off the sale's debt inside the caller's transaction, on the condition that the
// debt still is `debt_before` as the caller read it; otherwise ValueError(changed_message). The paid
// amount is left alone: a debt paid off by returned goods was not paid in money.
SaleDebtChange reduce_sale_debt_with_cursor(Cursor& cursor, std::int64_t transaction_id, Rupiah debt_before,
                                            Rupiah reduction, const QString& changed_message);

}  // namespace talvor
