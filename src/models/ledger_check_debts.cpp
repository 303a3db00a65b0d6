#include "models/ledger_check_model.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {

// Every cash debt payment taken in a shift put exactly its amount into that drawer, and nothing else
// put debt payment cash there. Payments older than the shift link carry no shift and are left alone.
std::vector<LedgerDisagreement> LedgerCheckModel::check_debt_payments(const Cursor& cursor) {
    return collect_rows(cursor, u"DEBT_PAYMENT_CASH"_s,
                        uR"sql(
SELECT d.id,
       CASE WHEN d.payment_method = 'Cash' THEN CAST(d.amount AS INTEGER) ELSE 0 END AS expected,
       COALESCE((SELECT SUM(m.amount) FROM cash_movements m
                 WHERE m.reference_type = 'debt_payment' AND m.reference_id = d.id), 0) AS actual
FROM debt_payments d
WHERE (d.payment_method <> 'Cash' OR d.shift_id IS NOT NULL) AND expected <> actual
ORDER BY d.id)sql"_s,
                        u"Pembayaran hutang %1: tunai %2, buku kas %3"_s);
}

// A posted cash expense left the drawer once, for its amount; drafts, cancelled and non-cash expenses
// never touched it.
std::vector<LedgerDisagreement> LedgerCheckModel::check_expenses(const Cursor& cursor) {
    return collect_rows(cursor, u"EXPENSE_CASH"_s,
                        uR"sql(
SELECT e.id,
       CASE WHEN e.status = 'POSTED' AND e.payment_method = 'Cash' THEN e.amount ELSE 0 END AS expected,
       COALESCE((SELECT SUM(m.amount) FROM cash_movements m
                 WHERE m.reference_type = 'operating_expense' AND m.reference_id = e.id), 0) AS actual
FROM operating_expenses e
WHERE expected <> actual
ORDER BY e.id)sql"_s,
                        u"Pengeluaran %1: tunai %2, buku kas %3"_s);
}

}  // namespace talvor
