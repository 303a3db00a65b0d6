/*
 * Lists sale history rows a page at a time, newest first, filtered by keyword, time range, payment
 * method, return status and payment status. kRows works out, for each sale, its joined payment
 * methods and its return and payment statuses in an inner query. list_filtered adds the conditions
 * on raw sale columns inside that query, closes it as h, then filters on the computed statuses.
 * Values are bound in the order their conditions were added. search is the keyword-only form of
 * the same query.
 */
#include <algorithm>

#include "database/statement.h"
#include "models/transaction_history_model.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

// The history row of a sale `t`; its statuses are columns the filters can test. The returned quantity
// counts a line's display quantity where it has one, as the returns do.
const QString kRows = uR"sql(
SELECT * FROM (
SELECT t.id, t.invoice, t.total, t.total_item, t.created_at, t.customer_name,
       COALESCE((SELECT group_concat(payment_method, ' + ') FROM (
                    SELECT a.payment_method FROM transaction_payment_allocations a WHERE a.transaction_id = t.id
                    ORDER BY CASE a.payment_method WHEN 'Cash' THEN 0 WHEN 'QRIS' THEN 1 WHEN 'Transfer' THEN 2
                             ELSE 3 END, a.payment_method)),
                t.payment_method) AS payment_method,
       CASE WHEN NOT EXISTS (SELECT 1 FROM returns r0 WHERE r0.transaction_id = t.id) THEN 'COMPLETED'
            WHEN (SELECT COALESCE(SUM(CASE WHEN ri.qty_display > 0 THEN ri.qty_display ELSE ri.qty END), 0)
                  FROM returns r JOIN return_items ri ON ri.return_id = r.id WHERE r.transaction_id = t.id)
                 >= COALESCE((SELECT SUM(ti.qty) FROM transaction_items ti WHERE ti.transaction_id = t.id),
                             t.total_item) THEN 'FULL_RETURN'
            ELSE 'PARTIAL_RETURN' END AS transaction_status,
       CASE WHEN COALESCE(t.debt_amount, 0) > 0 AND COALESCE(t.paid_amount, 0) > 0 THEN 'PARTIAL'
            WHEN COALESCE(t.debt_amount, 0) > 0 THEN 'UNPAID'
            ELSE 'PAID' END AS payment_status
FROM transactions t
WHERE 1 = 1)sql"_s;

}  // namespace

std::vector<SaleHistoryRow> TransactionHistoryModel::list_filtered(const SaleHistoryFilter& filter) const {
    // Only the filters given become conditions, so the time range can walk the created_at index.
    QString sql = kRows;
    QStringList binds;
    const QString keyword = filter.keyword.trimmed();
    // Each value is appended before its condition is formatted, so the placeholder number matches
    // the bind position. With a keyword and a payment method, the keyword is ?1 and the method ?2,
    // and limit and offset then take ?3 and ?4.
    const auto add = [&](const QString& condition, const QString& value) {
        binds.append(value);
        sql += condition.arg(binds.size());
    };
    // The three LIKE tests share one placeholder, so the keyword is bound only once. Backslash is
    // the escape character for the pattern. The total is matched as its whole-number text, so a
    // keyword of 150 finds a total of 15000.
    if (!keyword.isEmpty())
        add(u" AND (t.invoice LIKE ?%1 ESCAPE '\\' OR t.customer_name LIKE ?%1 ESCAPE '\\' "
            u"OR CAST(CAST(t.total AS INTEGER) AS TEXT) LIKE ?%1 ESCAPE '\\')"_s,
            like_contains(keyword));
    if (filter.created_from) add(u" AND t.created_at >= ?%1"_s, *filter.created_from);
    if (filter.created_until) add(u" AND t.created_at < ?%1"_s, *filter.created_until);
    // This matches only sales that have an allocation row for that method. The t.payment_method
    // fallback shown in the row is not tested here.
    if (filter.payment_method && !filter.payment_method->isEmpty())
        add(u" AND EXISTS (SELECT 1 FROM transaction_payment_allocations pa WHERE pa.transaction_id = t.id "
            u"AND pa.payment_method = ?%1)"_s,
            *filter.payment_method);
    // The status filters must come after the subquery closes, because transaction_status and
    // payment_status exist only as columns of h.
    sql += u") h WHERE 1 = 1"_s;
    if (filter.transaction_status && !filter.transaction_status->isEmpty())
        add(u" AND h.transaction_status = ?%1"_s, *filter.transaction_status);
    if (filter.payment_status && !filter.payment_status->isEmpty())
        add(u" AND h.payment_status = ?%1"_s, *filter.payment_status);
    sql += u" ORDER BY h.created_at DESC, h.id DESC LIMIT ?%1 OFFSET ?%2"_s.arg(binds.size() + 1).arg(binds.size() + 2);

    Statement row(cursor(), sql);
    for (int i = 0; i < binds.size(); ++i)
        row.bind(i + 1, binds[i]);
    // A limit below 1 is raised to 1 and a negative offset is raised to 0, so a limit of 0 still
    // returns one row.
    row.bind(static_cast<int>(binds.size()) + 1, std::max<std::int64_t>(filter.limit, 1));
    row.bind(static_cast<int>(binds.size()) + 2, std::max<std::int64_t>(filter.offset, 0));
    std::vector<SaleHistoryRow> rows;
    while (row.step()) {
        SaleHistoryRow entry;
        entry.id = row.integer(0);
        entry.invoice = row.text(1);
        entry.total = row.money(2);
        // A NULL item count reads as 0.
        entry.total_item = row.optional_integer(3).value_or(0);
        entry.created_at = row.text(4);
        entry.customer_name = row.text(5);
        entry.payment_method = row.text(6);
        entry.transaction_status = row.text(7);
        entry.payment_status = row.text(8);
        rows.push_back(std::move(entry));
    }
    return rows;
}

std::vector<SaleHistoryRow> TransactionHistoryModel::search(const QString& keyword) const {
    SaleHistoryFilter filter;
    filter.keyword = keyword;
    return list_filtered(filter);
}

}  // namespace talvor
