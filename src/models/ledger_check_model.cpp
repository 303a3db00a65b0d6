/*
 * Runs every ledger cross-check and holds the stock, points, sale and shift checks, plus the
 * shared helpers that turn a query into disagreements. Each check is SQL whose rows are (id,
 * expected, actual), returned only where the two differ. collect steps through those rows with a
 * Statement and formats each row's text. run calls the checks in a fixed order and concatenates
 * their results, so the list is grouped by check in that order.
 */
#include "models/ledger_check_model.h"

#include "database/statement.h"
#include "models/ledger_check_rows.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace ledger_check {

// Each query answers rows of (id, expected, actual) where the two differ.
std::vector<LedgerDisagreement> collect(const Cursor& cursor, const QString& kind, const QString& sql,
                                        const QString& text) {
    // The text's arg calls fill %1, %2 and %3 in turn. Example: "Stok produk %1: mutasi %2, stok
    // %3" with id 7, expected 10 and actual 8 gives "Stok produk 7: mutasi 10, stok 8".
    std::vector<LedgerDisagreement> found;
    Statement statement(cursor, sql);
    while (statement.step()) {
        LedgerDisagreement row;
        row.kind = kind;
        row.id = statement.integer(0);
        row.expected = statement.integer(1);
        row.actual = statement.integer(2);
        row.text = text.arg(row.id).arg(row.expected).arg(row.actual);
        found.push_back(std::move(row));
    }
    return found;
}

// `more` is taken by value and its elements are moved onto the end, so each check's own ordering
// is kept.
void append(std::vector<LedgerDisagreement>& to, std::vector<LedgerDisagreement> more) {
    to.insert(to.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

}  // namespace ledger_check

using ledger_check::append;
using ledger_check::collect;

// The order here is stock, points, sales, shifts, returns, debt payments, expenses, then
// purchasing. An empty result means no check found a difference.
std::vector<LedgerDisagreement> LedgerCheckModel::run(const Cursor& cursor) {
    std::vector<LedgerDisagreement> all = check_stock(cursor);
    append(all, check_points(cursor));
    append(all, check_sales(cursor));
    append(all, check_shifts(cursor));
    append(all, check_returns(cursor));
    append(all, check_debt_payments(cursor));
    append(all, check_expenses(cursor));
    append(all, check_purchase_receipts(cursor));
    return all;
}

// Gives checks written in other files access to collect through the class.
std::vector<LedgerDisagreement> LedgerCheckModel::collect_rows(const Cursor& cursor, const QString& kind,
                                                               const QString& sql, const QString& text) {
    return collect(cursor, kind, sql, text);
}

// A row's change is qty_after - qty_before where its writer recorded both; customer returns and rows of
// older versions record neither and follow their type's sign convention instead.
std::vector<LedgerDisagreement> LedgerCheckModel::check_stock(const Cursor& cursor) {
    // Example: a row with qty_before 4 and qty_after 10 counts +6. A SALE_OUT row lacking either
    // value, with qty_base 3 or -3, counts -3. Any other row adds its qty_base. A product with no
    // movements, or with a null stock, is compared as 0.
    return collect(cursor, u"PRODUCT_STOCK"_s,
                   uR"sql(
SELECT p.id, COALESCE(m.moved, 0), CAST(COALESCE(p.stock, 0) AS INTEGER)
FROM products p
LEFT JOIN (
    SELECT product_id, SUM(CASE
        WHEN qty_before IS NOT NULL AND qty_after IS NOT NULL THEN qty_after - qty_before
        WHEN movement_type IN ('SALE_OUT', 'OUT') THEN -ABS(CAST(qty_base AS INTEGER))
        ELSE CAST(qty_base AS INTEGER) END) AS moved
    FROM inventory_movements GROUP BY product_id) m ON m.product_id = p.id
WHERE COALESCE(m.moved, 0) <> COALESCE(p.stock, 0)
ORDER BY p.id)sql"_s,
                   u"Stok produk %1: mutasi %2, stok %3"_s);
}

// The ledger must hold exactly what the opening balances, the sales' point summaries and the returns'
// point summaries say moved.
std::vector<LedgerDisagreement> LedgerCheckModel::check_points(const Cursor& cursor) {
    // Example: an opening balance of 100, a sale earning 20 and redeeming 5, and a return
    // restoring 5 and reversing 20 give an expected 100. actual sums every ledger row of the
    // member, whatever its event type.
    return collect(cursor, u"MEMBER_POINTS"_s,
                   uR"sql(
SELECT m.id,
       COALESCE((SELECT SUM(points_delta) FROM member_point_ledger
                 WHERE member_id = m.id AND event_type = 'OPENING_BALANCE'), 0)
     + COALESCE((SELECT SUM(earned_points - redeemed_points) FROM transaction_point_summaries
                 WHERE member_id = m.id), 0)
     + COALESCE((SELECT SUM(restored_redeemed_points - reversed_earned_points) FROM return_point_summaries
                 WHERE member_id = m.id), 0) AS expected,
       COALESCE((SELECT SUM(points_delta) FROM member_point_ledger WHERE member_id = m.id), 0) AS actual
FROM members m
WHERE expected <> actual
ORDER BY m.id)sql"_s,
                   u"Poin member %1: ringkasan %2, ledger %3"_s);
}

// Sales with payment rows (every sale this version writes; nothing due means no rows): the rows add up
// to the amount due, the debt left is the debt row less what debt payments and returns took off it, and
// the paid amount is the rows not on debt plus the debt payments.
std::vector<LedgerDisagreement> LedgerCheckModel::check_sales(const Cursor& cursor) {
    // due is the total less the redeemed points. Example: a total of 50000 with 2000 redeemed
    // gives due 48000. Payment rows of Cash 30000 and Hutang 18000, plus a later debt payment of
    // 10000, give total_rows 48000, debt_rows 18000, a debt left of 8000 and paid 40000. Sales
    // without payment rows are kept only when nothing was due.
    const QString sales =
        uR"sql(
WITH rows AS (
    SELECT transaction_id, SUM(amount) AS total_rows,
           SUM(CASE WHEN payment_method = 'Hutang' THEN amount ELSE 0 END) AS debt_rows
    FROM transaction_payments GROUP BY transaction_id),
sale AS (
    SELECT t.id,
           CAST(t.total AS INTEGER) - COALESCE(s.redeemed_points, 0) AS due,
           COALESCE(r.total_rows, 0) AS total_rows,
           COALESCE(r.debt_rows, 0) AS debt_rows,
           COALESCE((SELECT SUM(CAST(amount AS INTEGER)) FROM debt_payments d WHERE d.transaction_id = t.id), 0)
               AS debt_paid,
           COALESCE((SELECT SUM(debt_reduction_amount) FROM returns x WHERE x.transaction_id = t.id), 0)
               AS debt_returned,
           CAST(COALESCE(t.paid_amount, 0) AS INTEGER) AS paid_amount,
           CAST(COALESCE(t.debt_amount, 0) AS INTEGER) AS debt_amount
    FROM transactions t
    LEFT JOIN rows r ON r.transaction_id = t.id
    LEFT JOIN transaction_point_summaries s ON s.transaction_id = t.id
    WHERE r.transaction_id IS NOT NULL OR CAST(t.total AS INTEGER) - COALESCE(s.redeemed_points, 0) = 0)
)sql"_s;
    // The CTE text is prepended to each final SELECT, so each of the three queries evaluates it on
    // its own.
    std::vector<LedgerDisagreement> found = collect(
        cursor, u"SALE_PAYMENTS"_s, sales + u"SELECT id, due, total_rows FROM sale WHERE due <> total_rows"_s,
        u"Transaksi %1: jumlah tagihan %2, baris pembayaran %3"_s);
    // Debt left is the Hutang rows less the debt payments and the returns' debt reductions,
    // compared with the recorded debt_amount.
    append(found, collect(cursor, u"SALE_DEBT"_s,
                          sales + u"SELECT id, debt_rows - debt_paid - debt_returned, debt_amount FROM sale "
                                  u"WHERE debt_rows - debt_paid - debt_returned <> debt_amount"_s,
                          u"Transaksi %1: sisa hutang menurut pembayaran %2, tercatat %3"_s));
    // Paid is the non-debt rows plus the debt payments, compared with the recorded paid_amount.
    append(found, collect(cursor, u"SALE_PAID"_s,
                          sales + u"SELECT id, total_rows - debt_rows + debt_paid, paid_amount FROM sale "
                                  u"WHERE total_rows - debt_rows + debt_paid <> paid_amount"_s,
                          u"Transaksi %1: dibayar menurut pembayaran %2, tercatat %3"_s));
    return found;
}

// Only CLOSED shifts are compared. Cash movements with direction IN add to the total, and any
// other direction subtracts. Example: opening cash 100000 with 50000 in and 20000 out expects
// 130000.
std::vector<LedgerDisagreement> LedgerCheckModel::check_shifts(const Cursor& cursor) {
    return collect(cursor, u"SHIFT_CASH"_s,
                   uR"sql(
SELECT s.id,
       s.opening_cash + COALESCE((SELECT SUM(CASE WHEN direction = 'IN' THEN amount ELSE -amount END)
                                  FROM cash_movements WHERE shift_id = s.id), 0) AS expected,
       s.expected_cash
FROM cashier_shifts s
WHERE s.status = 'CLOSED' AND expected <> s.expected_cash
ORDER BY s.id)sql"_s,
                   u"Shift %1: modal dan kas %2, kas seharusnya %3"_s);
}

}  // namespace talvor
