/*
 * Keeps the cash book, in which each row is cash moving into or out of a shift's drawer. A fixed
 * type table sets each type's direction and whether it is automatic (tied to a source record) or
 * manual (carrying a reason). create is the one writer that runs the INSERT, and every other
 * writer narrows the type and then hands off to it. The record_* writers add a
 * CASH_MOVEMENT_CREATE audit row on the same cursor. Only record_manual opens and commits a
 * transaction of its own; the others need the caller's. The readers build a filtered cash-book
 * query and list shifts and the types in use.
 */
#include "models/cash_movement_model.h"

#include <QJsonObject>
#include <QJsonValue>

#include "access/audit_log_service.h"
#include "database/statement.h"
#include "database/write_transaction.h"
#include "models/shift_model.h"
#include "utils/errors.h"
#include "utils/time_utils.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

// Zero and negative values both fail, and the message starts with the label, as in "Shift ID harus
// ...".
void require_positive(std::int64_t value, const QString& label) {
    if (value <= 0) throw ValueError(label + u" harus bilangan bulat lebih dari 0."_s);
}

// The audit row of a new movement, manual (a reason, no reference) or automatic (a reference, no reason).
void audit_movement(Cursor& cursor, std::int64_t id, std::int64_t shift_id, std::int64_t user_id,
                    const QString& movement_type, Rupiah amount, const QJsonValue& reason,
                    const QJsonValue& reference_type, const QJsonValue& reference_id, const UserRef& actor) {
    AuditEntry entry =
        AuditEntry::about(u"CASH_MOVEMENT_CREATE"_s, u"cash"_s, u"cash_movement"_s, QString::number(id));
    // The type has already passed create's check, so this lookup finds it. Direction is derived
    // from the type, just as create stores it.
    entry.new_value = QJsonObject{
        {u"amount"_s, static_cast<qint64>(amount)},
        {u"direction"_s, cash_direction_code(find_cash_movement_type(movement_type)->direction)},
        {u"movement_type"_s, movement_type},
        {u"reason"_s, reason},
        {u"reference_id"_s, reference_id},
        {u"reference_type"_s, reference_type},
        {u"shift_id"_s, static_cast<qint64>(shift_id)},
        {u"user_id"_s, static_cast<qint64>(user_id)},
    };
    // The audit row is written on the movement's cursor, so it commits or rolls back together with
    // the movement.
    AuditLogService::record_with_cursor(cursor, entry, actor);
}

}  // namespace

// Any direction other than In is written as OUT.
QString cash_direction_code(CashDirection direction) {
    return direction == CashDirection::In ? u"IN"_s : u"OUT"_s;
}

// The table is built once, on the first call. The third field marks the automatic types: the first
// six are automatic and the last five are manual.
const std::vector<CashMovementType>& cash_movement_types() {
    static const std::vector<CashMovementType> types{
        {u"SALE_CASH"_s, CashDirection::In, true},
        {u"DEBT_PAYMENT_CASH"_s, CashDirection::In, true},
        {u"RETURN_CASH"_s, CashDirection::Out, true},
        {u"EXPENSE_CASH"_s, CashDirection::Out, true},
        {u"SUPPLIER_PAYMENT_CASH"_s, CashDirection::Out, true},
        {u"OPERATING_EXPENSE_CASH"_s, CashDirection::Out, true},
        {u"CASH_IN_MANUAL"_s, CashDirection::In, false},
        {u"CASH_OUT_MANUAL"_s, CashDirection::Out, false},
        {u"OWNER_WITHDRAWAL"_s, CashDirection::Out, false},
        {u"CORRECTION_IN"_s, CashDirection::In, false},
        {u"CORRECTION_OUT"_s, CashDirection::Out, false},
    };
    return types;
}

// A linear scan with an exact, case-sensitive match on the code; an unknown code gives nullopt.
std::optional<CashMovementType> find_cash_movement_type(const QString& code) {
    for (const CashMovementType& type : cash_movement_types()) {
        if (type.code == code) return type;
    }
    return std::nullopt;
}

std::int64_t CashMovementModel::create(Cursor& cursor, std::int64_t shift_id, std::int64_t user_id,
                                       const QString& movement_type, Rupiah amount,
                                       const std::optional<QString>& reference_type,
                                       std::optional<std::int64_t> reference_id,
                                       const std::optional<QString>& reason) {
    // Before any validation, the call fails with logic_error if no transaction is open on the
    // cursor.
    require_transaction(cursor, "CashMovementModel::create");
    const std::optional<CashMovementType> type = find_cash_movement_type(movement_type);
    if (!type) throw ValueError(u"Jenis cash movement tidak valid."_s);
    require_positive(shift_id, u"Shift ID"_s);
    require_positive(user_id, u"User ID"_s);
    require_positive(amount, u"Nominal cash movement"_s);

    std::optional<QString> stored_reference_type;
    std::optional<std::int64_t> stored_reference_id;
    // An absent reference_id counts as 0 and is rejected. The reference type is trimmed before it
    // is checked and stored, so "  return " is stored as "return".
    if (type->automatic) {
        require_positive(reference_id.value_or(0), u"Reference ID"_s);
        const QString kind = reference_type.value_or(QString()).trimmed();
        if (kind.isEmpty()) throw ValueError(u"Reference cash movement wajib diisi."_s);
        stored_reference_type = kind;
        stored_reference_id = reference_id;
    } else if (reference_type || reference_id) {
        throw ValueError(u"Movement manual tidak memakai reference sumber."_s);
    }

    // Direction is stored as derived from the type, so it cannot disagree with it. An automatic
    // movement's reason is dropped to NULL whatever the caller passed.
    cursor.execute(
        u"INSERT INTO cash_movements (shift_id, user_id, movement_type, direction, amount, reference_type, "
        u"reference_id, reason, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
        shift_id, user_id, type->code, cash_direction_code(type->direction), amount, stored_reference_type,
        stored_reference_id, type->automatic ? std::nullopt : reason, utc_now_string());
    // The rowid of the INSERT just run on this cursor, which is the new movement's id.
    return cursor.lastrowid();
}

std::int64_t CashMovementModel::create_sale_cash(Cursor& cursor, std::int64_t shift_id, std::int64_t user_id,
                                                 Rupiah amount, std::int64_t transaction_id) {
    require_transaction(cursor, "CashMovementModel::create_sale_cash");
    require_positive(shift_id, u"Shift ID"_s);
    require_positive(user_id, u"User ID"_s);
    require_positive(amount, u"Nominal cash movement"_s);
    // Checked here so that a bad id is reported as "Transaction ID" instead of create's "Reference
    // ID".
    require_positive(transaction_id, u"Transaction ID"_s);
    return create(cursor, shift_id, user_id, u"SALE_CASH"_s, amount, u"transaction"_s, transaction_id);
}

std::int64_t CashMovementModel::create_automatic(Cursor& cursor, std::int64_t shift_id, std::int64_t user_id,
                                                 const QString& movement_type, Rupiah amount,
                                                 const QString& reference_type, std::int64_t reference_id) {
    require_transaction(cursor, "CashMovementModel::create_automatic");
    const std::optional<CashMovementType> type = find_cash_movement_type(movement_type);
    // A manual type is refused here with a message about automatic types, instead of reaching
    // create and failing on the reference.
    if (!type || !type->automatic) throw ValueError(u"Jenis cash movement otomatis tidak valid."_s);
    return create(cursor, shift_id, user_id, movement_type, amount, reference_type, reference_id);
}

std::int64_t CashMovementModel::record_automatic_with_cursor(Cursor& cursor, std::int64_t shift_id,
                                                             std::int64_t user_id, const QString& movement_type,
                                                             Rupiah amount, const QString& reference_type,
                                                             std::int64_t reference_id,
                                                             const UserRef& current_user) {
    const std::int64_t id =
        create_automatic(cursor, shift_id, user_id, movement_type, amount, reference_type, reference_id);
    // The reference type is trimmed in the audit to match the stored value, and the reason is null
    // as it is in the row.
    audit_movement(cursor, id, shift_id, user_id, movement_type, amount, QJsonValue::Null, reference_type.trimmed(),
                   static_cast<qint64>(reference_id), current_user);
    return id;
}

std::int64_t CashMovementModel::create_manual(Cursor& cursor, std::int64_t shift_id, std::int64_t user_id,
                                              const QString& movement_type, Rupiah amount,
                                              const QString& reason) {
    require_transaction(cursor, "CashMovementModel::create_manual");
    const std::optional<CashMovementType> type = find_cash_movement_type(movement_type);
    // Automatic types are refused. The reason must be non-empty once trimmed, and the trimmed text
    // is what gets stored.
    if (!type || type->automatic) throw ValueError(u"Jenis cash movement manual tidak valid."_s);
    const QString trimmed = reason.trimmed();
    if (trimmed.isEmpty()) throw ValueError(u"Alasan cash movement wajib diisi."_s);
    return create(cursor, shift_id, user_id, movement_type, amount, std::nullopt, std::nullopt, trimmed);
}

std::int64_t CashMovementModel::record_manual(const UserRef& actor, const QString& movement_type,
                                              Rupiah amount, const QString& reason) const {
    // The transaction is Immediate by default, so the write lock is held before the shift is read.
    Cursor cursor(connection());
    WriteTransaction transaction(cursor);
    // The shift is read again under the write lock: it may have been closed since the caller looked.
    const Row shift = require_owned_open_shift(actor, cursor, u"cash_movement.manual.basic");
    const std::int64_t shift_id = shift.integer(u"id"_s);
    // The movement is credited to the acting user, whatever user owns the shift row.
    const std::int64_t user_id = actor->id;
    const std::int64_t id = create_manual(cursor, shift_id, user_id, movement_type, amount, reason);
    audit_movement(cursor, id, shift_id, user_id, movement_type, amount, reason.trimmed(), QJsonValue::Null,
                   QJsonValue::Null, actor);
    // The commit comes after both inserts. If either throws, the transaction's destructor rolls
    // them both back.
    transaction.commit();
    return id;
}

CashTotals CashMovementModel::summarize_shift(std::int64_t shift_id) const {
    const ShiftSummary summary = ShiftModel::summarize_shift(shift_id, cursor());
    // net is total_in minus total_out by checked_sub: 500000 in and 120000 out give 380000.
    return {summary.total_in, summary.total_out, checked_sub(summary.total_in, summary.total_out)};
}

std::vector<CashBookRow> CashMovementModel::list_movements(const CashBookQuery& query) const {
    // Each LEFT JOIN is gated on reference_type, so a reference_id is only matched against its own
    // table. A `||` with a NULL part yields NULL, so a missing source row leaves the label NULL. A
    // deleted user shows as "User #7".
    QString sql =
        uR"sql(
SELECT m.id, m.created_at, m.movement_type, m.direction, m.amount, m.reference_type, m.reference_id,
       m.user_id, m.shift_id,
       COALESCE(m.reason, CASE WHEN m.reference_type = 'operating_expense' AND oe.id IS NOT NULL
                               THEN ec.name || ' - ' || oe.description END),
       CASE m.reference_type
           WHEN 'transaction' THEN t.invoice
           WHEN 'return' THEN COALESCE(NULLIF(r.return_number, ''), r.invoice)
           WHEN 'debt_payment' THEN dp.invoice
           WHEN 'supplier_payment' THEN sp.payment_number || ' · ' || si.internal_invoice_number
           WHEN 'operating_expense' THEN oe.expense_number || ' · ' || ec.name
       END,
       COALESCE(u.username, 'User #' || m.user_id),
       s.username_snapshot, s.opened_at, s.status
FROM cash_movements m
JOIN cashier_shifts s ON s.id = m.shift_id
LEFT JOIN users u ON u.id = m.user_id
LEFT JOIN transactions t ON m.reference_type = 'transaction' AND t.id = m.reference_id
LEFT JOIN returns r ON m.reference_type = 'return' AND r.id = m.reference_id
LEFT JOIN debt_payments dp ON m.reference_type = 'debt_payment' AND dp.id = m.reference_id
LEFT JOIN supplier_payments sp ON m.reference_type = 'supplier_payment' AND sp.id = m.reference_id
LEFT JOIN supplier_invoices si ON si.id = sp.supplier_invoice_id
LEFT JOIN operating_expenses oe ON m.reference_type = 'operating_expense' AND oe.id = m.reference_id
LEFT JOIN expense_categories ec ON ec.id = oe.category_id
WHERE 1 = 1)sql"_s;
    // The "WHERE 1 = 1" lets every filter be appended in the same way as " AND ...".
    if (query.shift_id) sql += u" AND m.shift_id = ?"_s;
    if (query.movement_type) sql += u" AND m.movement_type = ?"_s;
    if (query.direction) sql += u" AND m.direction = ?"_s;
    if (query.created_from) sql += u" AND m.created_at >= ?"_s;
    if (query.created_until) sql += u" AND m.created_at < ?"_s;
    if (query.owner_id) sql += u" AND s.user_id = ?"_s;
    // Newest first; id breaks ties between rows with the same created_at.
    sql += u" ORDER BY m.created_at DESC, m.id DESC"_s;

    Statement statement(cursor(), sql);
    // Parameters are bound in exactly the order their clauses were appended, starting from index
    // 1. Reordering one list without the other binds values to the wrong filters.
    int index = 1;
    if (query.shift_id) statement.bind(index++, *query.shift_id);
    if (query.movement_type) statement.bind(index++, *query.movement_type);
    if (query.direction) statement.bind(index++, *query.direction);
    if (query.created_from) statement.bind(index++, *query.created_from);
    if (query.created_until) statement.bind(index++, *query.created_until);
    if (query.owner_id) statement.bind(index++, *query.owner_id);

    std::vector<CashBookRow> rows;
    while (statement.step()) {
        CashBookRow row;
        // Column indexes follow the order of the SELECT list, so adding or moving a selected
        // column shifts every index after it.
        row.id = statement.integer(0);
        row.created_at = statement.text(1);
        row.movement_type = statement.text(2);
        row.direction = statement.text(3);
        row.amount = statement.integer(4);
        row.reference_type = statement.optional_text(5);
        row.reference_id = statement.optional_integer(6);
        row.user_id = statement.integer(7);
        row.shift_id = statement.integer(8);
        row.reason = statement.optional_text(9);
        row.reference_label = statement.optional_text(10);
        row.username = statement.text(11);
        row.shift_username = statement.text(12);
        row.opened_at = statement.text(13);
        row.shift_status = statement.text(14);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<Shift> CashMovementModel::list_shifts(std::optional<std::int64_t> user_id) const {
    // The two fixed SQL texts keep the optional owner filter out of the string building.
    const std::vector<Row> rows =
        user_id
            ? fetch_all(u"SELECT * FROM cashier_shifts WHERE user_id = ? ORDER BY opened_at DESC, id DESC"_s,
                        *user_id)
            : fetch_all(u"SELECT * FROM cashier_shifts ORDER BY opened_at DESC, id DESC"_s);
    std::vector<Shift> shifts;
    shifts.reserve(rows.size());
    for (const Row& row : rows)
        shifts.push_back(Shift::from_row(row));
    return shifts;
}

QStringList CashMovementModel::list_movement_types() const {
    QStringList types;
    // DISTINCT over the stored rows lists only the types that occur, not the whole type table.
    for (const Row& row :
         fetch_all(u"SELECT DISTINCT movement_type FROM cash_movements ORDER BY movement_type"_s))
        types << row.text(u"movement_type"_s);
    return types;
}

}  // namespace talvor
