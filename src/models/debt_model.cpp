/*
 * Lists customer debts and changes them in two ways: a debt payment and a return's debt reduction.
 * All reads go through one SQL query, wrapped as a subquery so the filters can use its computed
 * columns. `record_payment` checks the request, then inside its own write transaction inserts the
 * payment row, updates the sale, books a cash movement for cash payments, writes the audit row and
 * commits. `reduce_debt_with_cursor` runs on the caller's already open transaction and never
 * commits. Both writers share the sale's `debt_amount` and change it only through
 * `update_sale_debt`, which succeeds only if the debt still holds the value that was read.
 */
#include "models/debt_model.h"

#include <QJsonObject>
#include <QJsonValue>

#include "access/audit_log_service.h"
#include "access/permission_service.h"
#include "database/request_key.h"
#include "database/statement.h"
#include "database/write_transaction.h"
#include "models/cash_movement_model.h"
#include "models/shift_model.h"
#include "utils/errors.h"
#include "utils/time_utils.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

// Permission that `record_payment` requires before it opens any transaction.
constexpr QStringView kManage = u"debt.manage";
// Request-key column of `debt_payments`, used to refuse a second booking of the same payment
// attempt.
const RequestKeyColumn kPaymentKeys{"debt_payments"};

// The cast makes the value go through QJsonValue's qint64 constructor, since std::int64_t need not
// be the same type as qint64.
QJsonValue json_int(std::int64_t value) { return static_cast<qint64>(value); }
// An absent id becomes JSON null, so each audit key is written either way.
QJsonValue json_opt(std::optional<std::int64_t> value) {
    return value ? json_int(*value) : QJsonValue(QJsonValue::Null);
}

// Every sale that ever owed something, with what was paid and returned against its debt. Returns older
// than the stored breakdown count their lines when they went to the debt.
const QString kDebtRows = uR"sql(
WITH candidates AS (
    SELECT id AS transaction_id FROM transactions
    WHERE payment_method = 'Hutang' OR CAST(COALESCE(debt_amount, 0) AS INTEGER) > 0
    UNION SELECT transaction_id FROM transaction_payments WHERE payment_method = 'Hutang'
    UNION SELECT transaction_id FROM debt_payments
    UNION SELECT transaction_id FROM returns
    WHERE debt_reduction_amount > 0 OR refund_method = 'Debt Reduction'),
installments AS (
    SELECT transaction_id, SUM(CAST(amount AS INTEGER)) AS paid, MAX(created_at) AS last_at
    FROM debt_payments GROUP BY transaction_id),
returned AS (
    SELECT r.transaction_id,
           SUM(CASE
               WHEN r.debt_reduction_amount IS NOT NULL THEN r.debt_reduction_amount
               WHEN r.refund_method = 'Debt Reduction' THEN COALESCE((
                   SELECT SUM(CAST(CASE WHEN ri.refund_amount > 0 THEN ri.refund_amount ELSE ri.subtotal END
                                   AS INTEGER))
                   FROM return_items ri WHERE ri.return_id = r.id), 0)
               ELSE 0 END) AS reduced
    FROM returns r WHERE r.transaction_id IN (SELECT transaction_id FROM candidates)
    GROUP BY r.transaction_id),
debt AS (
    SELECT t.id, COALESCE(t.invoice, '') AS invoice,
           COALESCE(NULLIF(t.customer_name, ''), t.member_name, '') AS customer_name,
           CAST(ROUND(t.total) AS INTEGER) AS total,
           CAST(ROUND(COALESCE(t.paid_amount, 0)) AS INTEGER) AS paid_amount,
           CAST(ROUND(COALESCE(t.debt_amount, 0)) AS INTEGER) AS debt_amount,
           COALESCE(t.payment_status, '') AS payment_status, COALESCE(t.created_at, '') AS created_at,
           COALESCE(i.paid, 0) AS installments, COALESCE(i.last_at, '') AS last_payment_at,
           COALESCE(r.reduced, 0) AS returned, t.member_id
    FROM candidates c
    JOIN transactions t ON t.id = c.transaction_id
    LEFT JOIN installments i ON i.transaction_id = t.id
    LEFT JOIN returned r ON r.transaction_id = t.id),
listed AS (
    SELECT *, debt_amount + installments + returned AS initial_debt,
           CASE WHEN debt_amount <= 0 THEN 'LUNAS' WHEN paid_amount > 0 THEN 'SEBAGIAN'
                ELSE 'BELUM_DIBAYAR' END AS debt_status
    FROM debt)
SELECT id, invoice, customer_name, total, paid_amount, debt_amount, payment_status, created_at,
       installments, last_payment_at, returned, initial_debt, debt_status, member_id
FROM listed WHERE initial_debt > 0)sql"_s;

// Maps one row of the debt query's final select. `initial_debt` and `debt_status` are computed in
// SQL, not here, and a null member_id leaves the field absent.
DebtRow debt_row(const Row& row) {
    DebtRow debt;
    debt.id = row.integer(u"id"_s);
    debt.invoice = row.text(u"invoice"_s);
    debt.customer_name = row.text(u"customer_name"_s);
    debt.total = row.integer(u"total"_s);
    debt.paid_amount = row.integer(u"paid_amount"_s);
    debt.debt_amount = row.integer(u"debt_amount"_s);
    debt.payment_status = row.text(u"payment_status"_s);
    debt.created_at = row.text(u"created_at"_s);
    debt.total_installments = row.integer(u"installments"_s);
    debt.last_payment_at = row.text(u"last_payment_at"_s);
    debt.returned_debt = row.integer(u"returned"_s);
    debt.initial_debt = row.integer(u"initial_debt"_s);
    debt.debt_status = row.text(u"debt_status"_s);
    if (!row.is_null(u"member_id"_s)) debt.member_id = row.integer(u"member_id"_s);
    return debt;
}

// The status filter's condition, or none for "all" and anything unknown.
QString status_condition(const QString& filter) {
    // The filter is trimmed and lowercased, so " Aktif " matches. Only these fixed fragments are
    // appended to the SQL, never the filter text itself.
    const QString f = filter.trimmed().toLower();
    if (f == u"active" || f == u"aktif") return u" AND debt_amount > 0"_s;
    if (f == u"unpaid" || f == u"belum_dibayar") return u" AND debt_status = 'BELUM_DIBAYAR'"_s;
    if (f == u"partial" || f == u"sebagian") return u" AND debt_status = 'SEBAGIAN'"_s;
    if (f == u"paid" || f == u"lunas") return u" AND debt_status = 'LUNAS'"_s;
    return {};
}

// Maps a row of `get_payment_history`'s select, whose COALESCEs supply the empty and "Cash"
// defaults. A null shift, user or reference stays absent.
DebtPayment payment_of(const Row& row) {
    DebtPayment p;
    p.id = row.integer(u"id"_s);
    p.transaction_id = row.integer(u"transaction_id"_s);
    p.invoice = row.text(u"invoice"_s);
    p.customer_name = row.text(u"customer_name"_s);
    p.amount = row.money(u"amount"_s);
    p.note = row.text(u"note"_s);
    p.created_at = row.text(u"created_at"_s);
    if (!row.is_null(u"shift_id"_s)) p.shift_id = row.integer(u"shift_id"_s);
    p.payment_method = row.text(u"payment_method"_s);
    if (!row.is_null(u"user_id"_s)) p.user_id = row.integer(u"user_id"_s);
    p.username = row.text(u"username_snapshot"_s);
    if (!row.is_null(u"reference_number"_s)) p.reference_number = row.text(u"reference_number"_s);
    return p;
}

// The sale's figures as a writer reads them inside its transaction. `debt` is later the value the
// update must still find.
struct SaleDebt {
    QString invoice;
    QString customer_name;
    Rupiah paid = 0;
    Rupiah debt = 0;
    QString status;
};

// Returns nullopt when no sale has the id. The cursor is reset after the single fetch so the same
// cursor can run the caller's next statements.
std::optional<SaleDebt> read_sale_debt(Cursor& cursor, std::int64_t transaction_id) {
    std::optional<Row> row =
        cursor
            .execute(u"SELECT COALESCE(invoice, '') AS invoice, COALESCE(customer_name, '') AS customer_name, "
                     u"paid_amount, debt_amount, COALESCE(payment_status, '') AS payment_status "
                     u"FROM transactions WHERE id = ?"_s,
                     {QVariant::fromValue<qint64>(transaction_id)})
            .fetchone();
    cursor.reset();
    if (!row) return std::nullopt;
    return SaleDebt{row->text(u"invoice"_s), row->text(u"customer_name"_s), row->money(u"paid_amount"_s),
                    row->money(u"debt_amount"_s), row->text(u"payment_status"_s)};
}

// Sets the sale's figures only where its debt still holds the value read; anything else is a writer that
// got there first.
bool update_sale_debt(Cursor& cursor, std::int64_t transaction_id, Rupiah debt_read,
                      std::optional<Rupiah> paid_amount, Rupiah debt_amount, const QString& status) {
    // A payment also raises `paid_amount`. A return reduction passes nullopt and leaves
    // `paid_amount` as it was.
    if (paid_amount) {
        cursor.execute(u"UPDATE transactions SET paid_amount = ?, debt_amount = ?, payment_status = ? "
                       u"WHERE id = ? AND CAST(ROUND(COALESCE(debt_amount, 0)) AS INTEGER) = ?"_s,
                       {QVariant::fromValue<qint64>(*paid_amount), QVariant::fromValue<qint64>(debt_amount),
                        status, QVariant::fromValue<qint64>(transaction_id),
                        QVariant::fromValue<qint64>(debt_read)});
    } else {
        cursor.execute(u"UPDATE transactions SET debt_amount = ?, payment_status = ? "
                       u"WHERE id = ? AND CAST(ROUND(COALESCE(debt_amount, 0)) AS INTEGER) = ?"_s,
                       {QVariant::fromValue<qint64>(debt_amount), status,
                        QVariant::fromValue<qint64>(transaction_id), QVariant::fromValue<qint64>(debt_read)});
    }
    // One changed row means the sale exists and its rounded debt still equals `debt_read`. Zero
    // means the sale is gone or another writer changed the debt first, and the callers then throw
    // before committing.
    return cursor.rowcount() == 1;
}

// Only these three exact strings are accepted for a debt payment, compared after `record_payment`
// trims the method. "Hutang" and "Debt Reduction" are refused here.
bool known_method(const QString& method) {
    return method == u"Cash" || method == u"QRIS" || method == u"Transfer";
}

}  // namespace

// Debt 0 gives PAID even when nothing was paid. Debt 5,000 with paid 0 gives UNPAID, and with paid
// 1,000 gives PARTIAL.
QString DebtModel::payment_status_for(Rupiah debt_amount, Rupiah paid_amount) {
    if (debt_amount <= 0) return u"PAID"_s;
    return paid_amount > 0 ? u"PARTIAL"_s : u"UNPAID"_s;
}

std::vector<DebtRow> DebtModel::get_debts(const QString& keyword, const QString& status_filter) const {
    // The wrapping subquery lets the filter and keyword test `debt_status` and `debt_amount` as
    // computed by the debt query. "WHERE 1 = 1" lets every condition start with AND.
    QString sql = u"SELECT * FROM ("_s + kDebtRows + u") WHERE 1 = 1"_s + status_condition(status_filter);
    QVariantList params;
    const QString text = keyword.trimmed();
    if (!text.isEmpty()) {
        // The same pattern is tested against invoice, customer name and the status word. Backslash
        // is the declared escape character, so the keyword matches as literal text.
        sql += u" AND (invoice LIKE ? ESCAPE '\\' OR customer_name LIKE ? ESCAPE '\\' "
               u"OR debt_status LIKE ? ESCAPE '\\')"_s;
        const QString pattern = like_contains(text);
        params = {pattern, pattern, pattern};
    }
    // Sales that still owe come first, then newest first, with id breaking ties between equal
    // timestamps.
    sql += u" ORDER BY (debt_amount > 0) DESC, created_at DESC, id DESC"_s;
    std::vector<DebtRow> rows;
    for (const Row& row : fetch_all(sql, params))
        rows.push_back(debt_row(row));
    return rows;
}

std::optional<DebtRow> DebtModel::get_debt(std::int64_t transaction_id) const {
    // Uses the same query, so a sale whose initial_debt is not above 0 is not found here either.
    const std::optional<Row> row = fetch_one(u"SELECT * FROM ("_s + kDebtRows + u") WHERE id = ?"_s,
                                             {QVariant::fromValue<qint64>(transaction_id)});
    if (!row) return std::nullopt;
    return debt_row(*row);
}

std::vector<DebtPayment> DebtModel::get_payment_history(std::optional<std::int64_t> transaction_id,
                                                        int limit) const {
    const QString columns =
        u"SELECT id, transaction_id, COALESCE(invoice, '') AS invoice, COALESCE(customer_name, '') AS "
        u"customer_name, amount, COALESCE(note, '') AS note, COALESCE(created_at, '') AS created_at, shift_id, "
        u"COALESCE(payment_method, 'Cash') AS payment_method, user_id, "
        u"COALESCE(username_snapshot, '') AS username_snapshot, reference_number FROM debt_payments "_s;
    // With a sale id, every payment of that sale is returned, without a limit. Otherwise the limit
    // is clamped at 0, so a negative limit returns no rows.
    std::vector<Row> rows =
        transaction_id
            ? fetch_all(columns + u"WHERE transaction_id = ? ORDER BY created_at DESC, id DESC"_s,
                        {QVariant::fromValue<qint64>(*transaction_id)})
            : fetch_all(columns + u"ORDER BY created_at DESC, id DESC LIMIT ?"_s, {qMax(0, limit)});
    std::vector<DebtPayment> payments;
    payments.reserve(rows.size());
    for (const Row& row : rows)
        payments.push_back(payment_of(row));
    return payments;
}

DebtPaymentResult DebtModel::record_payment(const DebtPaymentRequest& request,
                                            const UserRef& current_user) const {
    // Amount, method, key and permission are all checked before any database write starts. A
    // refusal here touches nothing.
    if (request.amount <= 0) throw ValueError(kAmountMessage);
    const QString method = request.payment_method.trimmed();
    if (!known_method(method)) throw ValueError(kMethodMessage);
    const QString key = RequestKey::take(request.request_key, kInvalidKeyMessage);
    const QString reference = request.reference_number.value_or(QString()).trimmed();
    PermissionService::require(current_user, kManage);
    const NormalizedUser payer = PermissionService::normalize_user(current_user);
    // The payer's id is stored on the payment and on the cash movement, so a session without a
    // positive id is refused.
    if (!payer.id || *payer.id <= 0) throw PermissionError(SessionRegistry::kInvalidUserMessage);
    const bool cash = method == u"Cash";

    Cursor cursor(connection());
    // Everything from here on belongs to this transaction. It is committed only at the end, after
    // the audit row.
    WriteTransaction transaction(cursor);
    // The replay check runs inside the transaction, so two attempts carrying the same key cannot
    // both pass it before the insert.
    RequestKey::refuse_replay(cursor, kPaymentKeys, key, kReplayMessage);
    std::optional<std::int64_t> shift_id;
    // Only cash needs the current user's own open shift. A QRIS or Transfer payment stores a null
    // shift and books no cash movement.
    if (cash) shift_id = require_owned_open_shift(current_user, cursor).integer(u"id"_s);
    const std::optional<SaleDebt> sale = read_sale_debt(cursor, request.transaction_id);
    if (!sale) throw ValueError(kNotFoundMessage);
    if (sale->debt <= 0) throw ValueError(kSettledMessage);
    // Example: with a debt of 50,000, paying 60,000 is refused. Paying 50,000 leaves a debt of 0
    // and status PAID, while paying 20,000 leaves 30,000 and status PARTIAL.
    if (request.amount > sale->debt) throw ValueError(kOverpaidMessage);

    DebtPaymentResult result;
    // Checked arithmetic guards against overflow. `debt_amount` cannot go below 0 because the
    // amount was checked against the debt above.
    result.paid_amount = checked_add(sale->paid, request.amount);
    result.debt_amount = checked_sub(sale->debt, request.amount);
    // Since the amount is above 0, the new paid figure is too, so the status here is only PAID or
    // PARTIAL, never UNPAID.
    result.payment_status = result.debt_amount <= 0 ? u"PAID"_s : u"PARTIAL"_s;
    result.shift_id = shift_id;

    cursor.execute(
        u"INSERT INTO debt_payments (transaction_id, invoice, customer_name, amount, note, created_at, shift_id, "
        u"payment_method, user_id, username_snapshot, request_key, reference_number) "
        u"VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
        {QVariant::fromValue<qint64>(request.transaction_id), sale->invoice, sale->customer_name,
         QVariant::fromValue<qint64>(request.amount), request.note, utc_now_string(),
         shift_id ? QVariant::fromValue<qint64>(*shift_id) : QVariant(), method,
         QVariant::fromValue<qint64>(*payer.id), payer.username.trimmed(), key,
         reference.isEmpty() ? QVariant() : QVariant(reference)});
    // Taken right after the insert, before later statements could change the cursor's last row id.
    // The update, the cash movement and the audit row all refer to it.
    result.payment_id = cursor.lastrowid();
    // The payment row is already inserted at this point. If another writer changed the debt since
    // the read, the throw leaves the transaction uncommitted.
    if (!update_sale_debt(cursor, request.transaction_id, sale->debt, result.paid_amount, result.debt_amount,
                          result.payment_status)) {
        throw ValueError(kChangedMessage);
    }
    // The cash movement is linked back to the payment through the "debt_payment" record type and
    // the payment id.
    if (cash) {
        result.cash_movement_id = CashMovementModel::record_automatic_with_cursor(
            cursor, *shift_id, *payer.id, u"DEBT_PAYMENT_CASH"_s, request.amount, u"debt_payment"_s,
            result.payment_id, current_user);
    }
    AuditEntry entry = AuditEntry::about(u"DEBT_PAYMENT_COMPLETE"_s, u"debt"_s, u"debt_payment"_s,
                                         QString::number(result.payment_id));
    entry.new_value = QJsonObject{{u"amount"_s, json_int(request.amount)},
                                  {u"cash_movement_id"_s, json_opt(result.cash_movement_id)},
                                  {u"debt_payment_id"_s, json_int(result.payment_id)},
                                  {u"payment_method"_s, method},
                                  {u"new_debt"_s, json_int(result.debt_amount)},
                                  {u"payment_status"_s, result.payment_status},
                                  {u"shift_id"_s, json_opt(shift_id)},
                                  {u"transaction_id"_s, json_int(request.transaction_id)}};
    AuditLogService::record_with_cursor(cursor, entry, current_user);
    transaction.commit();
    return result;
}

DebtReductionResult DebtModel::reduce_debt_with_cursor(Cursor& cursor, const DebtReduction& reduction,
                                                       const UserRef& current_user) {
    // This must run inside the caller's open transaction, so that its read and update sit in the
    // same transaction as the return being booked.
    require_transaction(cursor, "DebtModel::reduce_debt_with_cursor");
    // Example: with `debt_before` 30,000, an amount of 40,000 or 0 is refused before anything is
    // read.
    if (reduction.amount <= 0 || reduction.amount > reduction.debt_before)
        throw ValueError(u"Pengurangan hutang retur tidak valid."_s);
    const std::optional<SaleDebt> sale = read_sale_debt(cursor, reduction.transaction_id);
    if (!sale) throw ValueError(kNotFoundMessage);
    // First check: the debt read now must equal the caller's earlier read. The conditional update
    // below checks the same value once more at write time.
    if (sale->debt != reduction.debt_before) throw ValueError(kReturnChangedMessage);
    DebtReductionResult result;
    result.debt_after = checked_sub(reduction.debt_before, reduction.amount);
    // The paid figure is kept as it was. Example: paid 0 and debt 30,000 reduced by 30,000 gives
    // PAID, and reduced by 10,000 gives UNPAID.
    result.payment_status = payment_status_for(result.debt_after, sale->paid);
    if (!update_sale_debt(cursor, reduction.transaction_id, reduction.debt_before, std::nullopt,
                          result.debt_after, result.payment_status)) {
        throw ValueError(kReturnChangedMessage);
    }
    // The audit row records the debt and status both before and after the change. A reason is
    // attached only when it is not blank.
    AuditEntry entry = AuditEntry::about(u"RETURN_DEBT_REDUCTION"_s, u"debt"_s, u"return"_s,
                                         QString::number(reduction.return_id));
    entry.old_value = QJsonObject{{u"debt_amount"_s, json_int(sale->debt)}, {u"payment_status"_s, sale->status}};
    entry.new_value = QJsonObject{{u"debt_amount"_s, json_int(result.debt_after)},
                                  {u"debt_reduction_amount"_s, json_int(reduction.amount)},
                                  {u"payment_status"_s, result.payment_status},
                                  {u"return_id"_s, json_int(reduction.return_id)},
                                  {u"transaction_id"_s, json_int(reduction.transaction_id)}};
    if (!reduction.reason.trimmed().isEmpty()) entry.reason = reduction.reason.trimmed();
    AuditLogService::record_with_cursor(cursor, entry, current_user);
    // No commit happens here. The caller's return transaction commits or discards this change
    // together with the return itself.
    return result;
}

}  // namespace talvor
