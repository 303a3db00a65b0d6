/*
 * Reads cashier shifts, sums a shift's cash book into the cash it should hold, and opens and
 * closes shifts with an audit row each. open_shift and close_shift each run in one write
 * transaction: check the actor, check the shift's state, write, audit, read the row back, then
 * commit. summarize_shift takes the movement totals from cash_movements and the sales by payment
 * method from the transactions' payment allocations; only opening cash, total IN and total OUT
 * form expected_cash. require_owned_open_shift lets other writers demand, on their own cursor, the
 * caller's open shift.
 */
#include "models/shift_model.h"

#include <QJsonObject>
#include <QJsonValue>
#include <cmath>

#include "access/audit_log_service.h"
#include "access/permission_service.h"
#include "database/optional_columns.h"
#include "database/write_transaction.h"
#include "utils/time_utils.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

// A sum read back from the ledgers. Anything that is not whole rupiah stops the summary rather than
// producing an approximate expected cash.
Rupiah shift_money(const QVariant& value) {
    // A SUM over no matching rows comes back NULL and counts as 0.
    if (value.isNull()) return 0;
    const std::optional<Numeric> numeric = read_numeric(value);
    if (!numeric) throw ValueError(u"Data nilai uang shift tidak valid."_s);
    // Integer sums pass through unchanged.
    if (const auto* whole = std::get_if<std::int64_t>(&*numeric)) return *whole;
    const double real = std::get<double>(*numeric);
    if (!std::isfinite(real)) throw ValueError(u"Data nilai uang shift tidak valid."_s);
    // A real sum must be whole and within kMaxRupiahAmount: 1500.0 becomes 1500, while 1500.5 is
    // refused.
    if (real != std::floor(real) || std::fabs(real) > static_cast<double>(kMaxRupiahAmount)) {
        throw ValueError(u"Data nilai uang shift bukan integer rupiah."_s);
    }
    return static_cast<Rupiah>(real);
}

// Accepts only a positive id, a non-blank username and the admin or kasir role; anything else is a
// PermissionError.
NormalizedUser shift_actor(const UserRef& user) {
    NormalizedUser actor = PermissionService::normalize_user(user);
    if (!actor.id || *actor.id <= 0 || actor.username.trimmed().isEmpty() ||
        (actor.role != PermissionService::kRoleAdmin && actor.role != PermissionService::kRoleKasir)) {
        throw PermissionError(SessionRegistry::kInvalidUserMessage);
    }
    return actor;
}

std::optional<Shift> read_shift(Cursor& cursor, std::int64_t shift_id) {
    std::optional<Row> row =
        cursor.execute(u"SELECT * FROM cashier_shifts WHERE id = ?"_s, shift_id).fetchone();
    // Resets after the single fetch so the same cursor can run the caller's next statement.
    cursor.reset();
    if (!row) return std::nullopt;
    return Shift::from_row(*row);
}

QStringList held_cart_labels(Cursor& cursor, std::int64_t shift_id) {
    QStringList labels;
    // Carts of this shift still in HELD status, oldest first, with id breaking ties on created_at.
    for (const Row& row : cursor
                              .execute(u"SELECT label FROM held_carts WHERE shift_id = ? AND status = 'HELD' "
                                       u"ORDER BY created_at, id"_s,
                                       shift_id)
                              .fetchall()) {
        labels << row.text(u"label"_s);
    }
    return labels;
}

QJsonValue json_text(const std::optional<QString>& text) {
    // An absent text becomes JSON null rather than an empty string.
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

}  // namespace

// The nullable columns (closing figures, note, closed_at, closed_by) stay empty optionals until
// the shift is closed.
Shift Shift::from_row(const Row& row) {
    Shift shift;
    shift.id = row.integer(u"id"_s);
    shift.user_id = row.integer(u"user_id"_s);
    shift.username_snapshot = row.text(u"username_snapshot"_s);
    shift.role_snapshot = row.text(u"role_snapshot"_s);
    shift.opening_cash = row.integer(u"opening_cash"_s);
    shift.opened_at = row.text(u"opened_at"_s);
    shift.closed_at = optional_text(row, u"closed_at"_s);
    shift.status = row.text(u"status"_s);
    shift.expected_cash = optional_integer(row, u"expected_cash"_s);
    shift.actual_cash = optional_integer(row, u"actual_cash"_s);
    shift.cash_difference = optional_integer(row, u"cash_difference"_s);
    shift.closing_note = optional_text(row, u"closing_note"_s);
    shift.opened_by = row.integer(u"opened_by"_s);
    shift.closed_by = optional_integer(row, u"closed_by"_s);
    return shift;
}

std::optional<Row> ShiftModel::get_active_shift(std::optional<std::int64_t> user_id) const {
    return get_active_shift(user_id, cursor());
}

std::optional<Row> ShiftModel::get_active_shift(std::optional<std::int64_t> user_id, Cursor& cursor) {
    // With a user, that user's newest open shift; without one, the newest open shift of anyone.
    // The highest id wins if several are open.
    std::optional<Row> shift =
        user_id
            ? cursor
                  .execute(
                      u"SELECT * FROM cashier_shifts WHERE status = 'OPEN' AND user_id = ? "
                      u"ORDER BY id DESC LIMIT 1"_s,
                      *user_id)
                  .fetchone()
            : cursor.execute(u"SELECT * FROM cashier_shifts WHERE status = 'OPEN' ORDER BY id DESC LIMIT 1"_s)
                  .fetchone();
    cursor.reset();
    return shift;
}

std::optional<Shift> ShiftModel::get_by_id(std::int64_t shift_id) const {
    return read_shift(cursor(), shift_id);
}

ShiftSummary ShiftModel::summarize_shift(std::int64_t shift_id) const {
    return summarize_shift(shift_id, cursor());
}

ShiftSummary ShiftModel::summarize_shift(std::int64_t shift_id, Cursor& cursor) {
    // A non-positive id is refused before any query.
    if (shift_id <= 0) throw ValueError(u"Shift ID tidak valid."_s);
    const std::optional<Shift> shift = read_shift(cursor, shift_id);
    if (!shift) throw ValueError(kNotFoundMessage);

    ShiftSummary summary;
    summary.shift_id = shift->id;
    summary.user_id = shift->user_id;
    summary.username_snapshot = shift->username_snapshot;
    summary.role_snapshot = shift->role_snapshot;
    summary.opened_at = shift->opened_at;
    summary.status = shift->status;
    summary.opening_cash = shift->opening_cash;

    // An aggregate without GROUP BY always yields one row, so the dereference has a row; a
    // category without movements gives NULL, which shift_money turns into 0.
    const Row movements = *cursor
                               .execute(
                                   uR"sql(
SELECT SUM(CASE WHEN direction = 'IN' THEN amount END),
       SUM(CASE WHEN direction = 'OUT' THEN amount END),
       SUM(CASE WHEN movement_type = 'SALE_CASH' THEN amount END),
       SUM(CASE WHEN movement_type = 'DEBT_PAYMENT_CASH' THEN amount END),
       SUM(CASE WHEN movement_type = 'RETURN_CASH' THEN amount END),
       SUM(CASE WHEN movement_type = 'CASH_IN_MANUAL' THEN amount END),
       SUM(CASE WHEN movement_type = 'CASH_OUT_MANUAL' THEN amount END),
       SUM(CASE WHEN movement_type = 'CORRECTION_IN' THEN amount END),
       SUM(CASE WHEN movement_type = 'CORRECTION_OUT' THEN amount END),
       SUM(CASE WHEN movement_type = 'OWNER_WITHDRAWAL' THEN amount END),
       SUM(CASE WHEN movement_type = 'EXPENSE_CASH' THEN amount END),
       SUM(CASE WHEN movement_type = 'SUPPLIER_PAYMENT_CASH' THEN amount END),
       SUM(CASE WHEN movement_type = 'OPERATING_EXPENSE_CASH' THEN amount END)
FROM cash_movements WHERE shift_id = ?)sql"_s,
                                   shift_id)
                               .fetchone();
    cursor.reset();
    // Pointer i receives SELECT column i, so a new column needs its field at the same position
    // here.
    Rupiah* const movement_fields[] = {&summary.total_in,
                                       &summary.total_out,
                                       &summary.sale_cash_movement,
                                       &summary.debt_payment_cash,
                                       &summary.return_cash,
                                       &summary.cash_in_manual,
                                       &summary.cash_out_manual,
                                       &summary.correction_in,
                                       &summary.correction_out,
                                       &summary.owner_withdrawal,
                                       &summary.expense_cash,
                                       &summary.supplier_payment_cash,
                                       &summary.operating_expense_cash};
    for (int i = 0; i < static_cast<int>(std::size(movement_fields)); ++i)
        *movement_fields[i] = shift_money(movements.at(i));

    // The LEFT JOIN keeps transactions without allocations; their NULL amounts add nothing. Hutang
    // allocations are the debt this shift created, not cash.
    const Row sales = *cursor
                           .execute(
                               uR"sql(
SELECT SUM(CASE WHEN a.payment_method = 'Cash' THEN a.amount END),
       SUM(CASE WHEN a.payment_method = 'QRIS' THEN a.amount END),
       SUM(CASE WHEN a.payment_method = 'Transfer' THEN a.amount END),
       SUM(CASE WHEN a.payment_method = 'Hutang' THEN a.amount END)
FROM transactions t
LEFT JOIN transaction_payment_allocations a ON a.transaction_id = t.id
WHERE t.shift_id = ?)sql"_s,
                               shift_id)
                           .fetchone();
    cursor.reset();
    summary.sales_cash = shift_money(sales.at(0));
    summary.sales_qris = shift_money(sales.at(1));
    summary.sales_transfer = shift_money(sales.at(2));
    summary.new_debt = shift_money(sales.at(3));

    // Only the cash book counts: opening 200000, IN 350000, OUT 50000 gives 500000 expected,
    // whatever the sales-by-method figures say.
    summary.expected_cash =
        checked_sub(checked_add(summary.opening_cash, summary.total_in), summary.total_out);
    return summary;
}

Shift ShiftModel::open_shift(const UserRef& actor, Rupiah opening_cash) const {
    const NormalizedUser user = shift_actor(actor);
    // Zero opening cash is allowed; only negative is refused.
    if (opening_cash < 0) throw ValueError(kOpeningCashMessage);

    Cursor cursor(connection());
    WriteTransaction transaction(cursor);
    // The check is against any open shift, not only this user's, and runs under the write
    // transaction, so only one shift can be open at a time.
    if (get_active_shift(std::nullopt, cursor)) throw ShiftAlreadyOpenError(kAlreadyOpenMessage);

    try {
        cursor.execute(
            u"INSERT INTO cashier_shifts (user_id, username_snapshot, role_snapshot, opening_cash, "
            u"opened_at, "
            u"status, opened_by) VALUES (?, ?, ?, ?, ?, 'OPEN', ?)"_s,
            *user.id, user.username, user.role, opening_cash, utc_now_string(), *user.id);
    } catch (const IntegrityError&) {
        // Two openings racing past the check above: the unique index on the open status decides.
        throw ShiftAlreadyOpenError(kAlreadyOpenMessage);
    }
    // Read straight after the insert, before the audit write adds rows of its own.
    const std::int64_t shift_id = cursor.lastrowid();

    AuditEntry entry =
        AuditEntry::about(u"SHIFT_OPEN"_s, u"shift"_s, u"cashier_shift"_s, QString::number(shift_id));
    entry.new_value = QJsonObject{{u"opening_cash"_s, static_cast<qint64>(opening_cash)},
                                  {u"role"_s, user.role},
                                  {u"status"_s, u"OPEN"_s},
                                  {u"username"_s, user.username}};
    // The audit row shares the transaction, so it exists only if the shift is committed.
    AuditLogService::record_with_cursor(cursor, entry, actor);

    // Read back so the caller gets the row as stored, including opened_at.
    Shift shift = *read_shift(cursor, shift_id);
    transaction.commit();
    return shift;
}

ClosedShift ShiftModel::close_shift(const UserRef& actor, std::int64_t shift_id, Rupiah actual_cash,
                                    const QString& closing_note) const {
    const NormalizedUser user = shift_actor(actor);
    if (actual_cash < 0) throw ValueError(kActualCashMessage);
    const QString note = closing_note.trimmed();

    Cursor cursor(connection());
    WriteTransaction transaction(cursor);
    const std::optional<Shift> before = read_shift(cursor, shift_id);
    if (!before) throw ValueError(kNotFoundMessage);
    // A closed shift is refused with its own error type, apart from a missing one.
    if (!before->is_open()) throw ShiftAlreadyClosedError(kAlreadyClosedMessage);
    const bool own = before->user_id == *user.id;
    // A cashier may close only their own shift; an admin may close anyone's.
    if (!own && user.role != PermissionService::kRoleAdmin) {
        throw PermissionError(u"Anda tidak berhak menutup shift ini."_s);
    }

    // Any cart still held on the shift blocks the close and is named in the refusal.
    if (const QStringList labels = held_cart_labels(cursor, shift_id); !labels.isEmpty()) {
        throw ActiveHeldCartsError(u"Shift tidak dapat ditutup karena masih ada transaksi ditahan: "_s +
                                   labels.join(u", "_s));
    }

    // Expected cash is read under the same write lock as the update below, so no movement can slip in
    // between the count and the close.
    const ShiftSummary summary = summarize_shift(shift_id, cursor);
    // actual 480000 against expected 500000 gives -20000, which then requires a note.
    const Rupiah difference = checked_sub(actual_cash, summary.expected_cash);
    if (difference != 0 && note.isEmpty()) throw ValueError(kDifferenceNoteMessage);
    // An admin closing another user's shift must write a note even when the cash matches.
    if (!own && note.isEmpty()) throw ValueError(kOtherUserNoteMessage);

    const QString closed_at = utc_now_string();
    // The status condition turns a close that another writer already made into zero changed rows;
    // a blank note is stored as NULL.
    cursor.execute(
        u"UPDATE cashier_shifts SET expected_cash = ?, actual_cash = ?, cash_difference = ?, closing_note = "
        u"?, "
        u"closed_at = ?, closed_by = ?, status = 'CLOSED' WHERE id = ? AND status = 'OPEN'"_s,
        summary.expected_cash, actual_cash, difference, null_if_empty(note), closed_at, *user.id, shift_id);
    if (cursor.rowcount() != 1) throw ShiftAlreadyClosedError(kAlreadyClosedMessage);

    AuditEntry entry =
        AuditEntry::about(u"SHIFT_CLOSE"_s, u"shift"_s, u"cashier_shift"_s, QString::number(shift_id));
    entry.old_value = QJsonObject{{u"status"_s, before->status},
                                  {u"opening_cash"_s, static_cast<qint64>(before->opening_cash)},
                                  {u"opened_at"_s, before->opened_at}};
    // The audit copy of a blank note is JSON null, matching the stored NULL.
    entry.new_value =
        QJsonObject{{u"status"_s, u"CLOSED"_s},
                    {u"expected_cash"_s, static_cast<qint64>(summary.expected_cash)},
                    {u"actual_cash"_s, static_cast<qint64>(actual_cash)},
                    {u"cash_difference"_s, static_cast<qint64>(difference)},
                    {u"closing_note"_s, json_text(note.isEmpty() ? std::nullopt : std::optional(note))},
                    {u"closed_at"_s, closed_at},
                    {u"closed_by"_s, static_cast<qint64>(*user.id)}};
    AuditLogService::record_with_cursor(cursor, entry, actor);

    // The summary was taken before the update, so its status still reads OPEN while the shift
    // reads CLOSED.
    ClosedShift result{*read_shift(cursor, shift_id), summary};
    // Runs inside the same transaction, so whatever the hook writes commits or fails together with
    // the close.
    before_close_commit(cursor);
    transaction.commit();
    return result;
}

void require_valid_shift_session(const UserRef& user) {
    // Only the actor checks run; the result is discarded.
    shift_actor(user);
}

Row require_owned_open_shift(const UserRef& current_user, Cursor& cursor, QStringView permission) {
    // An empty permission skips the permission check; the role and id checks below always run.
    if (!permission.isEmpty()) PermissionService::require(current_user, permission);
    const NormalizedUser user = PermissionService::normalize_user(current_user);
    // Only a present id and the admin or kasir role are required here, without the username check
    // of shift_actor.
    if (!user.id ||
        (user.role != PermissionService::kRoleAdmin && user.role != PermissionService::kRoleKasir)) {
        throw PermissionError(SessionRegistry::kInvalidUserMessage);
    }
    // The caller's own open shift is returned; another user's open shift is a PermissionError, and
    // no open shift at all is a ValueError.
    if (std::optional<Row> own = ShiftModel::get_active_shift(*user.id, cursor)) return *own;
    if (ShiftModel::get_active_shift(std::nullopt, cursor)) {
        throw PermissionError(
            u"Shift aktif dimiliki oleh pengguna lain. Gunakan akun pemilik shift atau selesaikan "
            u"shift tersebut melalui alur yang sah."_s);
    }
    throw ValueError(u"Belum ada shift aktif. Buka shift terlebih dahulu."_s);
}

}  // namespace talvor
