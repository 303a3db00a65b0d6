/*
 * Carries an operating expense from a checked draft through posting or cancellation, and reads
 * expenses back for lists and totals. Each writer opens its own cursor and write transaction. It
 * checks the actor and the draft's state, updates the row under a `status = 'DRAFT'` guard, writes
 * audit rows on the same cursor and rereads the row, and commits only once all of these succeed. A
 * cashier's posting needs a supervisor approval whose context must equal the one
 * build_authorization_context produced, rebuilt here by the same context_for. Readers scope rows
 * through selection_for: administrators see every expense, cashiers only their own in their open
 * shift.
 */
#include "models/operating_expense_model.h"

#include <QDate>
#include <QJsonValue>
#include <map>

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

// Passed to RequestKey::refuse_replay together with the operating_expenses table, whose
// request_key column create_draft fills, so a repeated request key can be checked against rows
// already stored.
const RequestKeyColumn kExpenseKeys{"operating_expenses"};

// Shared head of every expense read; callers append a WHERE clause, and the trailing newline keeps
// it apart. The category join is inner, so an expense without a matching category row is not
// returned. The user joins are left joins, and COALESCE turns a missing creator or poster, such as
// a draft's null posted_by, into an empty name instead of dropping the row.
const QString kSelect = uR"sql(
SELECT e.id, e.expense_number, e.category_id, c.code AS category_code, c.name AS category_name, e.expense_date,
       e.description, e.payee, e.amount, e.payment_method, e.reference_number, e.status, e.shift_id,
       e.created_by, COALESCE(cu.username, '') AS created_by_name, e.posted_by,
       COALESCE(pu.username, '') AS posted_by_name, e.created_at, e.posted_at, e.cancelled_at,
       e.cancellation_reason
FROM operating_expenses e
JOIN expense_categories c ON c.id = e.category_id
LEFT JOIN users cu ON cu.id = e.created_by
LEFT JOIN users pu ON pu.id = e.posted_by
)sql"_s;

// Holds ids as qint64 so the bound QVariant keeps the full 64-bit value.
QVariant id_value(std::int64_t id) { return QVariant::fromValue<qint64>(id); }
// An absent optional becomes a null QVariant, which the inserts and updates bind for a missing
// payee or reference.
QVariant optional_text(const std::optional<QString>& text) { return text ? QVariant(*text) : QVariant(); }
QJsonValue json_int(std::int64_t value) { return static_cast<qint64>(value); }
// Absent values appear as JSON null, so the key is always present. Two contexts then compare equal
// only when both lack the value or both hold the same one.
QJsonValue json_opt(const std::optional<std::int64_t>& value) {
    return value ? json_int(*value) : QJsonValue(QJsonValue::Null);
}
QJsonValue json_opt(const std::optional<QString>& value) {
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}
// A NULL column maps to nullopt; an empty string stays a present, empty value.
std::optional<QString> optional_of(const Row& row, const QString& column) {
    if (row.is_null(column)) return std::nullopt;
    return row.text(column);
}

// Builds a record from a row selected with kSelect, so the names read here must match its aliases.
// Nullable integer columns are tested with is_null first, so a NULL shift or poster stays nullopt.
OperatingExpense expense_of(const Row& row) {
    OperatingExpense e;
    e.id = row.integer(u"id"_s);
    e.expense_number = row.text(u"expense_number"_s);
    e.category_id = row.integer(u"category_id"_s);
    e.category_code = row.text(u"category_code"_s);
    e.category_name = row.text(u"category_name"_s);
    e.expense_date = row.text(u"expense_date"_s);
    e.description = row.text(u"description"_s);
    e.payee = optional_of(row, u"payee"_s);
    e.amount = row.integer(u"amount"_s);
    e.payment_method = row.text(u"payment_method"_s);
    e.reference_number = optional_of(row, u"reference_number"_s);
    e.status = row.text(u"status"_s);
    if (!row.is_null(u"shift_id"_s)) e.shift_id = row.integer(u"shift_id"_s);
    e.created_by = row.integer(u"created_by"_s);
    e.created_by_name = row.text(u"created_by_name"_s);
    if (!row.is_null(u"posted_by"_s)) e.posted_by = row.integer(u"posted_by"_s);
    e.posted_by_name = row.text(u"posted_by_name"_s);
    e.created_at = row.text(u"created_at"_s);
    e.posted_at = optional_of(row, u"posted_at"_s);
    e.cancelled_at = optional_of(row, u"cancelled_at"_s);
    e.cancellation_reason = optional_of(row, u"cancellation_reason"_s);
    return e;
}

// Returns nullopt when no row matches. The cursor is reset before returning so the caller can run
// its next statement on it inside the same transaction.
std::optional<OperatingExpense> read_expense(Cursor& cursor, std::int64_t id) {
    std::optional<Row> row = cursor.execute(kSelect + u"WHERE e.id = ?"_s, {id_value(id)}).fetchone();
    cursor.reset();
    if (!row) return std::nullopt;
    return expense_of(*row);
}

// Who may touch expenses at all: an administrator or a cashier with a user id.
struct ExpenseActor {
    // Always positive once require_actor has returned it.
    std::int64_t id = 0;
    // True for kRoleKasir; false means administrator, the only other role require_actor lets
    // through.
    bool cashier = false;
};

// Every public method calls this first, before any transaction opens. It throws PermissionError
// with kSessionMessage unless the normalized user has a positive id and is an administrator or a
// cashier.
ExpenseActor require_actor(const UserRef& current_user) {
    const NormalizedUser user = PermissionService::normalize_user(current_user);
    if (!user.id || *user.id <= 0 ||
        (user.role != PermissionService::kRoleAdmin && user.role != PermissionService::kRoleKasir)) {
        throw PermissionError(OperatingExpenseModel::kSessionMessage);
    }
    return ExpenseActor{*user.id, user.role == PermissionService::kRoleKasir};
}

// Exact, case-sensitive match on the trimmed value, so "cash" in lower case is refused.
bool known_method(const QString& method) {
    return method == u"Cash" || method == u"QRIS" || method == u"Transfer";
}

// The draft's fields as stored, with the category they name.
struct CheckedFields {
    std::int64_t category_id = 0;
    // Read from the active category row at check time for the audit value; the expense row itself
    // stores only category_id.
    QString category_code;
    QString category_name;
    QString expense_date;
    QString description;
    // nullopt when the trimmed payee is empty, so blank input is stored as NULL.
    std::optional<QString> payee;
    Rupiah amount = 0;
    QString payment_method;
    std::optional<QString> reference_number;

    // Snapshot of the checked fields that becomes an audit entry's new value, with ids and amount
    // as JSON integers.
    QJsonObject audit_value() const {
        return QJsonObject{{u"category_id"_s, json_int(category_id)},
                           {u"category_code"_s, category_code},
                           {u"category_name"_s, category_name},
                           {u"expense_date"_s, expense_date},
                           {u"description"_s, description},
                           {u"payee"_s, json_opt(payee)},
                           {u"amount"_s, json_int(amount)},
                           {u"payment_method"_s, payment_method},
                           {u"reference_number"_s, json_opt(reference_number)}};
    }
};

// Trims and checks the form's fields, throwing on the first failure. Local checks run before the
// category query, and the cashier cash rule runs after it, so an inactive category is reported
// ahead of a wrong method. Example: a cashier sending Transfer with reference "  TRX1 " and an
// active category passes every check up to the last and gets PermissionError. The same input from
// an administrator returns reference "TRX1".
CheckedFields check_fields(Cursor& cursor, const ExpenseFields& fields, const ExpenseActor& actor) {
    if (fields.category_id <= 0) throw ValueError(u"Kategori harus integer rupiah lebih dari nol."_s);
    if (fields.amount <= 0) throw ValueError(u"Nominal harus integer rupiah lebih dari nol."_s);
    const QString date = fields.expense_date.trimmed();
    // The ten-character length on top of QDate's parse keeps only the padded YYYY-MM-DD form. The
    // text comparisons in list_filtered and summary rely on that form to order like dates.
    if (date.size() != 10 || !QDate::fromString(date, u"yyyy-MM-dd"_s).isValid())
        throw ValueError(u"Tanggal pengeluaran harus berformat YYYY-MM-DD."_s);
    CheckedFields checked;
    checked.category_id = fields.category_id;
    checked.expense_date = date;
    checked.amount = fields.amount;
    checked.description = fields.description.trimmed();
    if (checked.description.isEmpty()) throw ValueError(u"Deskripsi pengeluaran wajib diisi."_s);
    checked.payment_method = fields.payment_method.trimmed();
    if (!known_method(checked.payment_method))
        throw ValueError(u"Metode pembayaran pengeluaran tidak valid."_s);
    // A reference that is absent or only whitespace counts as missing. For Cash it is simply left
    // out; for QRIS or Transfer the next check rejects it.
    const QString reference = fields.reference_number.value_or(QString()).trimmed();
    if (!reference.isEmpty()) checked.reference_number = reference;
    if (checked.payment_method != u"Cash" && !checked.reference_number)
        throw ValueError(u"Nomor referensi wajib untuk QRIS atau Transfer."_s);
    // Only an active category is accepted, so a draft cannot be saved or re-saved against a
    // deactivated one.
    std::optional<Row> category =
        cursor.execute(u"SELECT code, name FROM expense_categories WHERE id = ? AND is_active = 1"_s,
                       {id_value(fields.category_id)})
            .fetchone();
    cursor.reset();
    if (!category) throw ValueError(u"Kategori pengeluaran aktif tidak ditemukan."_s);
    checked.category_code = category->text(u"code"_s);
    checked.category_name = category->text(u"name"_s);
    if (actor.cashier && checked.payment_method != u"Cash")
        throw PermissionError(u"Kasir hanya dapat mencatat pengeluaran tunai."_s);
    const QString payee = fields.payee.trimmed();
    if (!payee.isEmpty()) checked.payee = payee;
    return checked;
}

// The draft as the supervisor sees it; the same function rebuilds it at posting, so any change in
// between shows.
QJsonObject context_for(const OperatingExpense& e, std::optional<std::int64_t> shift_id, std::int64_t operator_id) {
    // shift_id is forced to null for non-cash methods, so QRIS and Transfer contexts do not depend
    // on a shift. operator_id is the user asking, so an approval built for one operator does not
    // match another operator's post. The description also fills the reason field.
    return QJsonObject{{u"action"_s, u"OPERATING_EXPENSE_POST"_s},
                       {u"module"_s, u"finance"_s},
                       {u"record_type"_s, u"operating_expense"_s},
                       {u"record_id"_s, json_int(e.id)},
                       {u"category_id"_s, json_int(e.category_id)},
                       {u"category_code"_s, e.category_code},
                       {u"description"_s, e.description},
                       {u"amount"_s, json_int(e.amount)},
                       {u"payment_method"_s, e.payment_method},
                       {u"shift_id"_s, e.payment_method == u"Cash" ? json_opt(shift_id) : QJsonValue::Null},
                       {u"operator_id"_s, json_int(operator_id)},
                       {u"payee"_s, json_opt(e.payee)},
                       {u"reference_number"_s, json_opt(e.reference_number)},
                       {u"reason"_s, e.description}};
}

// Reads the draft inside the caller's transaction and throws the caller's messages: not_draft when
// the row is missing or not DRAFT, not_own when a cashier is not its creator. Administrators may
// act on any draft.
OperatingExpense require_draft(Cursor& cursor, std::int64_t id, const ExpenseActor& actor,
                               const QString& not_draft, const QString& not_own) {
    std::optional<OperatingExpense> expense = read_expense(cursor, id);
    if (!expense || !expense->is_draft()) throw ValueError(not_draft);
    if (actor.cashier && expense->created_by != actor.id) throw PermissionError(not_own);
    return *expense;
}

// The shift whose expenses a user sees: a cashier's own open one; every expense for an administrator.
struct Selection {
    // True for an administrator: no creator or shift restriction applies.
    bool everything = false;
    // The cashier's open shift; nullopt when none is open, and then the cashier sees nothing.
    std::optional<std::int64_t> shift_id;
    std::int64_t user_id = 0;
};

// Only for a cashier does this look up the active shift; an administrator's selection needs no
// query.
Selection selection_for(Cursor& cursor, const UserRef& current_user) {
    const ExpenseActor actor = require_actor(current_user);
    if (!actor.cashier) return Selection{true, std::nullopt, actor.id};
    std::optional<Row> shift = ShiftModel::get_active_shift(actor.id, cursor);
    return Selection{false, shift ? std::optional<std::int64_t>(shift->integer(u"id"_s)) : std::nullopt, actor.id};
}

// Written on the caller's cursor so the entry commits together with the change it records; the
// record id is the expense id as text.
void audit(Cursor& cursor, const QString& action, std::int64_t id, const QJsonObject& value,
           const UserRef& current_user, const std::optional<QString>& reason = std::nullopt) {
    AuditEntry entry = AuditEntry::about(action, u"finance"_s, u"operating_expense"_s, QString::number(id));
    entry.new_value = value;
    entry.reason = reason;
    AuditLogService::record_with_cursor(cursor, entry, current_user);
}

}  // namespace

// Takes the request key, opens the transaction, refuses a replayed key and checks the fields. For
// a cashier it then needs an owned open shift, whose id is stored on the draft; an administrator's
// draft gets a NULL shift.
OperatingExpense OperatingExpenseModel::create_draft(const ExpenseFields& fields,
                                                     const std::optional<QString>& request_key,
                                                     const UserRef& current_user) const {
    const ExpenseActor actor = require_actor(current_user);
    const QString key = RequestKey::take(request_key, u"Identitas pengeluaran tidak valid."_s);
    Cursor cursor(connection());
    WriteTransaction transaction(cursor);
    RequestKey::refuse_replay(cursor, kExpenseKeys, key, kReplayMessage);
    const CheckedFields checked = check_fields(cursor, fields, actor);
    std::optional<std::int64_t> shift_id;
    if (actor.cashier)
        shift_id = require_owned_open_shift(current_user, cursor, u"operating_expense.post").integer(u"id"_s);
    // Numbers run per expense date: prefix EXP-YYYYMMDD- plus a four-digit sequence taken from the
    // count of numbers already carrying that prefix. Example: three existing numbers give a count
    // of 3, so the new one ends in -0004. rightJustified only pads, so past 9999 a fifth digit
    // appears.
    const QString prefix = u"EXP-"_s + QString(checked.expense_date).remove(u'-') + u"-"_s;
    // substr takes exactly the prefix's length, so the prefix is compared literally rather than as
    // a LIKE pattern.
    const std::int64_t taken =
        cursor
            .scalar(u"SELECT COUNT(*) FROM operating_expenses WHERE substr(expense_number, 1, ?) = ?"_s,
                    {prefix.size(), prefix})
            .toLongLong();
    const QString number = prefix + QString::number(taken + 1).rightJustified(4, u'0');
    cursor.execute(
        u"INSERT INTO operating_expenses (expense_number, category_id, expense_date, description, payee, amount, "
        u"payment_method, reference_number, status, shift_id, created_by, created_at, request_key) "
        u"VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'DRAFT', ?, ?, ?, ?)"_s,
        {number, id_value(checked.category_id), checked.expense_date, checked.description,
         optional_text(checked.payee), QVariant::fromValue<qint64>(checked.amount), checked.payment_method,
         optional_text(checked.reference_number), shift_id ? id_value(*shift_id) : QVariant(), id_value(actor.id),
         utc_now_string(), key});
    // Read straight after the INSERT, before the audit write runs another statement on this
    // cursor.
    const std::int64_t id = cursor.lastrowid();
    QJsonObject value = checked.audit_value();
    value.insert(u"expense_number"_s, number);
    value.insert(u"shift_id"_s, json_opt(shift_id));
    audit(cursor, u"OPERATING_EXPENSE_CREATE"_s, id, value, current_user);
    // Dereferenced without a check because the row was inserted in this same transaction.
    OperatingExpense created = *read_expense(cursor, id);
    transaction.commit();
    return created;
}

// Rechecks every field as create_draft does and overwrites the draft in place. The expense number
// and request key stay as first stored, even when the date changes.
OperatingExpense OperatingExpenseModel::update_draft(std::int64_t expense_id, const ExpenseFields& fields,
                                                     const UserRef& current_user) const {
    const ExpenseActor actor = require_actor(current_user);
    Cursor cursor(connection());
    WriteTransaction transaction(cursor);
    const OperatingExpense draft = require_draft(cursor, expense_id, actor, u"Hanya pengeluaran Draft yang dapat diubah."_s,
                                                 u"Kasir hanya dapat mengubah Draft miliknya."_s);
    const CheckedFields checked = check_fields(cursor, fields, actor);
    // A cashier's draft follows the cashier into the shift now open; an administrator's keeps its own.
    std::optional<std::int64_t> shift_id = draft.shift_id;
    // So a cashier with no open shift cannot edit, and a draft saved in an earlier shift moves to
    // the current one, which post then accepts.
    if (actor.cashier)
        shift_id = require_owned_open_shift(current_user, cursor, u"operating_expense.post").integer(u"id"_s);
    cursor.execute(
        u"UPDATE operating_expenses SET category_id = ?, expense_date = ?, description = ?, payee = ?, amount = ?, "
        u"payment_method = ?, reference_number = ?, shift_id = ? WHERE id = ? AND status = 'DRAFT'"_s,
        {id_value(checked.category_id), checked.expense_date, checked.description, optional_text(checked.payee),
         QVariant::fromValue<qint64>(checked.amount), checked.payment_method,
         optional_text(checked.reference_number), shift_id ? id_value(*shift_id) : QVariant(), id_value(expense_id)});
    // The status guard plus this rowcount check fails the edit if the row stopped being a draft
    // after require_draft read it.
    if (cursor.rowcount() != 1) throw ValueError(u"Hanya pengeluaran Draft yang dapat diubah."_s);
    audit(cursor, u"OPERATING_EXPENSE_UPDATE_DRAFT"_s, expense_id, checked.audit_value(), current_user);
    OperatingExpense updated = *read_expense(cursor, expense_id);
    transaction.commit();
    return updated;
}

// Read-only, on the model's shared cursor with no transaction. It repeats require_draft's checks
// with its own messages and uses the draft's stored shift. post requires a cashier's cash draft to
// carry the open shift, so both contexts agree as long as nothing changes.
QJsonObject OperatingExpenseModel::build_authorization_context(std::int64_t expense_id,
                                                               const UserRef& current_user) const {
    const ExpenseActor actor = require_actor(current_user);
    const std::optional<OperatingExpense> expense = read_expense(cursor(), expense_id);
    if (!expense || !expense->is_draft()) throw ValueError(u"Pengeluaran Draft tidak ditemukan."_s);
    if (actor.cashier && expense->created_by != actor.id)
        throw PermissionError(u"Kasir hanya dapat memposting Draft miliknya."_s);
    return context_for(*expense, expense->shift_id, actor.id);
}

// Order: approval presence is checked before any transaction, then the draft, the shift, the
// approval match, the guarded status change, the cash movement and the audit rows, all committed
// together. Only Cash posts need the poster's open shift and create a movement; QRIS and Transfer
// posts store a NULL shift_id.
OperatingExpense OperatingExpenseModel::post(std::int64_t expense_id, const UserRef& current_user,
                                             const std::optional<ExpenseApproval>& approval) const {
    const ExpenseActor actor = require_actor(current_user);
    if (actor.cashier && !approval)
        throw PermissionError(u"Pengeluaran kasir memerlukan otorisasi supervisor."_s);
    Cursor cursor(connection());
    WriteTransaction transaction(cursor);
    const OperatingExpense draft =
        require_draft(cursor, expense_id, actor, u"Hanya pengeluaran Draft yang dapat diposting."_s,
                      u"Kasir hanya dapat memposting Draft miliknya."_s);
    const bool cash = draft.payment_method == u"Cash";
    std::optional<std::int64_t> shift_id;
    if (cash) {
        shift_id = require_owned_open_shift(current_user, cursor).integer(u"id"_s);
        // A cashier's cash draft must already sit in the shift now open, which update_draft
        // arranges. An administrator's draft simply takes the poster's open shift.
        if (actor.cashier && draft.shift_id != shift_id) throw ValueError(u"Draft bukan milik shift aktif ini."_s);
    }
    // An edit after approval, a different operator or, for cash, a different shift changes the
    // rebuilt context, and the approval is refused. QJsonObject equality needs the same keys with
    // the same values.
    if (approval && approval->context != context_for(draft, shift_id, actor.id))
        throw PermissionError(kChangedMessage);
    const QString now = utc_now_string();
    cursor.execute(u"UPDATE operating_expenses SET status = 'POSTED', shift_id = ?, posted_by = ?, posted_at = ? "
                   u"WHERE id = ? AND status = 'DRAFT'"_s,
                   {shift_id ? id_value(*shift_id) : QVariant(), id_value(actor.id), now, id_value(expense_id)});
    // Catches a post or cancel that changed the row between the read and this update.
    if (cursor.rowcount() != 1) throw ValueError(kProcessedMessage);
    std::optional<std::int64_t> movement_id;
    if (cash) {
        // The amount and expense id go to the drawer movement, and its id is then written into
        // both audit entries.
        movement_id = CashMovementModel::record_automatic_with_cursor(cursor, *shift_id, actor.id,
                                                                      u"OPERATING_EXPENSE_CASH"_s, draft.amount,
                                                                      u"operating_expense"_s, expense_id, current_user);
    }
    audit(cursor, u"OPERATING_EXPENSE_POST"_s, expense_id,
          QJsonObject{{u"expense_number"_s, draft.expense_number},
                      {u"category"_s, draft.category_code},
                      {u"amount"_s, json_int(draft.amount)},
                      {u"payment_method"_s, draft.payment_method},
                      {u"shift_id"_s, json_opt(shift_id)},
                      {u"cash_movement_id"_s, json_opt(movement_id)},
                      {u"description"_s, draft.description}},
          current_user);
    // Written after the posting audit so it can carry the movement id. The supervisor's fields are
    // extended with the operator and action, not replaced.
    if (approval) {
        QJsonObject value = approval->success_audit_value;
        value.insert(u"operator_user_id"_s, json_int(actor.id));
        value.insert(u"supervisor_user_id"_s, json_int(approval->supervisor_user_id));
        value.insert(u"supervisor_username"_s, approval->supervisor_username);
        value.insert(u"approved_action"_s, u"OPERATING_EXPENSE_POST"_s);
        value.insert(u"cash_movement_id"_s, json_opt(movement_id));
        AuditEntry entry = AuditEntry::about(u"SUPERVISOR_AUTH_SUCCESS"_s, u"finance"_s, u"operating_expense"_s,
                                             QString::number(expense_id));
        entry.new_value = value;
        entry.reason = draft.description;
        AuditLogService::record_with_cursor(cursor, entry, current_user);
    }
    OperatingExpense posted = *read_expense(cursor, expense_id);
    transaction.commit();
    return posted;
}

// The trimmed reason is required before any transaction opens. Only the row changes, since create
// and update never record cash movements for a draft. The reason is stored in the column and also
// used as the audit entry's reason.
OperatingExpense OperatingExpenseModel::cancel(std::int64_t expense_id, const QString& reason,
                                               const UserRef& current_user) const {
    const ExpenseActor actor = require_actor(current_user);
    const QString clean = reason.trimmed();
    if (clean.isEmpty()) throw ValueError(u"Alasan pembatalan wajib diisi."_s);
    Cursor cursor(connection());
    WriteTransaction transaction(cursor);
    // Called only for its checks; the returned draft is not needed.
    require_draft(cursor, expense_id, actor, u"Hanya pengeluaran Draft yang dapat dibatalkan."_s,
                  u"Kasir hanya dapat membatalkan Draft miliknya."_s);
    cursor.execute(u"UPDATE operating_expenses SET status = 'CANCELLED', cancelled_at = ?, cancellation_reason = ? "
                   u"WHERE id = ? AND status = 'DRAFT'"_s,
                   {utc_now_string(), clean, id_value(expense_id)});
    if (cursor.rowcount() != 1) throw ValueError(u"Hanya pengeluaran Draft yang dapat dibatalkan."_s);
    audit(cursor, u"OPERATING_EXPENSE_CANCEL"_s, expense_id, QJsonObject{{u"status"_s, u"CANCELLED"_s}},
          current_user, clean);
    OperatingExpense cancelled = *read_expense(cursor, expense_id);
    transaction.commit();
    return cancelled;
}

// The row is read before access is checked, so a missing id returns nullopt to anyone, while an
// existing row outside a cashier's selection throws. A cashier without an open shift is refused
// every existing expense.
std::optional<OperatingExpense> OperatingExpenseModel::get(std::int64_t expense_id,
                                                           const UserRef& current_user) const {
    const Selection selection = selection_for(cursor(), current_user);
    std::optional<OperatingExpense> expense = read_expense(cursor(), expense_id);
    if (expense && !selection.everything &&
        (!selection.shift_id || expense->created_by != selection.user_id || expense->shift_id != selection.shift_id))
        throw PermissionError(u"Pengeluaran tidak dapat diakses."_s);
    return expense;
}

std::vector<OperatingExpense> OperatingExpenseModel::list_filtered(const UserRef& current_user,
                                                                   const ExpenseFilter& filter) const {
    const Selection selection = selection_for(cursor(), current_user);
    // A cashier without an open shift gets an empty list without any query.
    if (!selection.everything && !selection.shift_id) return {};
    // `1 = 1` lets every filter be appended with a leading AND.
    QString sql = kSelect + u"WHERE 1 = 1"_s;
    QVariantList params;
    // An optional holding only whitespace counts as not given; given values are trimmed before
    // binding.
    const auto given = [](const std::optional<QString>& text) { return text && !text->trimmed().isEmpty(); };
    if (!selection.everything) {
        sql += u" AND e.created_by = ? AND e.shift_id = ?"_s;
        params << id_value(selection.user_id) << id_value(*selection.shift_id);
    }
    // Text comparison on YYYY-MM-DD strings orders like the dates; both bounds are inclusive.
    if (given(filter.date_from)) {
        sql += u" AND e.expense_date >= ?"_s;
        params << filter.date_from->trimmed();
    }
    if (given(filter.date_to)) {
        sql += u" AND e.expense_date <= ?"_s;
        params << filter.date_to->trimmed();
    }
    // Applies whenever present, even for zero, unlike the text filters.
    if (filter.category_id) {
        sql += u" AND e.category_id = ?"_s;
        params << id_value(*filter.category_id);
    }
    if (given(filter.payment_method)) {
        sql += u" AND e.payment_method = ?"_s;
        params << filter.payment_method->trimmed();
    }
    if (given(filter.status)) {
        sql += u" AND e.status = ?"_s;
        params << filter.status->trimmed();
    }
    // The ESCAPE clause makes backslash the LIKE escape character for the pattern like_contains
    // builds. COALESCE lets a row with a NULL payee still match on its number or description.
    if (given(filter.search)) {
        sql += u" AND (e.expense_number LIKE ? ESCAPE '\\' OR e.description LIKE ? ESCAPE '\\' "
               u"OR COALESCE(e.payee, '') LIKE ? ESCAPE '\\')"_s;
        const QString pattern = like_contains(filter.search->trimmed());
        params << pattern << pattern << pattern;
    }
    // Newest date first; within one date, the higher id first.
    sql += u" ORDER BY e.expense_date DESC, e.id DESC"_s;
    std::vector<OperatingExpense> expenses;
    for (const Row& row : fetch_all(sql, params))
        expenses.push_back(expense_of(row));
    return expenses;
}

// Totals come from list_filtered with status POSTED, so a cashier's totals cover only the
// cashier's own expenses in the open shift. Every sum goes through checked_add. The maps key by
// category name and method, so the pairs come out sorted by those strings, and two categories
// sharing a name are merged.
ExpenseSummary OperatingExpenseModel::summary(const UserRef& current_user, const std::optional<QString>& date_from,
                                              const std::optional<QString>& date_to) const {
    ExpenseFilter filter;
    filter.date_from = date_from;
    filter.date_to = date_to;
    filter.status = u"POSTED"_s;
    const std::vector<OperatingExpense> posted = list_filtered(current_user, filter);
    // The local calendar date of the current UTC time, compared as text with expense_date.
    const QString today = local_date_of(utc_now()).toString(u"yyyy-MM-dd"_s);
    ExpenseSummary summary;
    std::map<QString, Rupiah> by_category;
    std::map<QString, Rupiah> by_method;
    for (const OperatingExpense& e : posted) {
        summary.total_period = checked_add(summary.total_period, e.amount);
        if (e.expense_date == today) summary.total_today = checked_add(summary.total_today, e.amount);
        by_category[e.category_name] = checked_add(by_category[e.category_name], e.amount);
        by_method[e.payment_method] = checked_add(by_method[e.payment_method], e.amount);
    }
    summary.by_category.assign(by_category.begin(), by_category.end());
    summary.by_method.assign(by_method.begin(), by_method.end());
    // cash_shift ignores the date bounds and sums the posted Cash expenses of one shift. For an
    // administrator that is the shift get_active_shift returns with no user given; with no open
    // shift it stays zero.
    const Selection selection = selection_for(cursor(), current_user);
    std::optional<std::int64_t> shift_id = selection.shift_id;
    if (selection.everything) {
        if (std::optional<Row> open = ShiftModel::get_active_shift(std::nullopt, cursor()))
            shift_id = open->integer(u"id"_s);
    }
    if (shift_id) {
        summary.cash_shift =
            cursor()
                .scalar(u"SELECT COALESCE(SUM(amount), 0) FROM operating_expenses WHERE shift_id = ? "
                        u"AND status = 'POSTED' AND payment_method = 'Cash'"_s,
                        {id_value(*shift_id)})
                .toLongLong();
    }
    return summary;
}

}  // namespace talvor
