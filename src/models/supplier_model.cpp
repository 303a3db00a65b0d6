/*
 * Supplier maintenance. create, update and deactivate each check for an administrator and open a
 * WriteTransaction on a fresh Cursor. Each writes the row and an audit entry on that cursor,
 * commits, and re-reads the row with read_with_cursor to return it. Checks that need no database,
 * such as the name and a given code, run before the transaction opens. Every read maps rows
 * through supplier_from from one shared column list. list_filtered appends optional conditions
 * with numbered placeholders.
 */
#include "models/supplier_model.h"

#include <QJsonObject>

#include "access/audit_log_service.h"
#include "database/statement.h"
#include "database/write_transaction.h"
#include "models/purchasing_rules.h"
#include "utils/errors.h"
#include "utils/time_utils.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

// Has no WHERE clause; each caller appends its own.
const QString kSelect =
    u"SELECT id, supplier_code, name, phone, address, notes, is_active, created_at, updated_at "
    u"FROM suppliers"_s;

Supplier supplier_from(const Row& row) {
    Supplier supplier;
    supplier.id = row.integer(u"id"_s);
    supplier.supplier_code = row.text(u"supplier_code"_s);
    supplier.name = row.text(u"name"_s);
    supplier.phone = row.text(u"phone"_s);
    supplier.address = row.text(u"address"_s);
    supplier.notes = row.text(u"notes"_s);
    // Any nonzero stored value counts as active.
    supplier.is_active = row.integer(u"is_active"_s, 1) != 0;
    supplier.created_at = row.text(u"created_at"_s);
    supplier.updated_at = row.text(u"updated_at"_s);
    return supplier;
}

// A name of only blanks throws, and the trimmed text is what gets stored.
QString required_name(const SupplierFields& fields) {
    const QString name = fields.name.trimmed();
    if (name.isEmpty()) throw ValueError(u"Nama supplier wajib diisi."_s);
    return name;
}

// A null value becomes JSON null instead of an empty string, so a cleared field shows as null in
// the audit.
QJsonValue json_text(const QVariant& value) {
    return value.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(value.toString());
}

// An exact match on the stored code. Both the given-code path and the generated-code path use it.
bool code_taken(Cursor& cursor, const QString& code) {
    return cursor.scalar(u"SELECT COUNT(*) FROM suppliers WHERE supplier_code = ?"_s, {code}).toLongLong() > 0;
}

}  // namespace

// Example: 42 gives "SUP-000042". rightJustified does not truncate, so numbers above 999999 simply
// get more digits.
QString SupplierModel::code_for(std::int64_t number) {
    return u"SUP-"_s + QString::number(number).rightJustified(6, u'0');
}

// Resets the cursor after fetching, so the same cursor can run further statements. Returns nullopt
// for an unknown id.
std::optional<Supplier> SupplierModel::read_with_cursor(Cursor& cursor, std::int64_t supplier_id) {
    std::optional<Row> row = cursor.execute(kSelect + u" WHERE id = ?"_s, {QVariant::fromValue(supplier_id)}).fetchone();
    cursor.reset();
    if (!row) return std::nullopt;
    return supplier_from(*row);
}

Supplier SupplierModel::create(const SupplierFields& fields, const std::optional<QString>& code,
                               const UserRef& current_user) const {
    purchasing::require_admin(current_user, kAdminOnlyMessage);
    const QString name = required_name(fields);
    std::optional<QString> given;
    if (code) {
        // "  abc " becomes "ABC". A code that is blank after trimming throws, while an absent code
        // generates one.
        given = code->trimmed().toUpper();
        if (given->isEmpty()) throw ValueError(u"Kode supplier wajib diisi."_s);
    }

    Cursor cursor(connection());
    WriteTransaction transaction(cursor);
    QString supplier_code;
    if (given) {
        // Checked after the transaction opens, so the check and the insert see the same table
        // state.
        if (code_taken(cursor, *given)) throw ValueError(u"Kode supplier sudah digunakan."_s);
        supplier_code = *given;
    } else {
        // The next number after the highest id, or the first after it that nobody typed by hand.
        std::int64_t number = cursor.scalar(u"SELECT COALESCE(MAX(id), 0) + 1 FROM suppliers"_s).toLongLong();
        while (code_taken(cursor, code_for(number))) ++number;
        supplier_code = code_for(number);
    }
    // One timestamp serves as both created_at and updated_at.
    const QString now = utc_now_string();
    cursor.execute(
        u"INSERT INTO suppliers (supplier_code, name, phone, address, notes, is_active, created_at, updated_at) "
        u"VALUES (?, ?, ?, ?, ?, 1, ?, ?)"_s,
        {supplier_code, name, purchasing::optional_text(fields.phone), purchasing::optional_text(fields.address),
         purchasing::optional_text(fields.notes), now, now});
    // Captured before the audit insert, which would replace lastrowid.
    const std::int64_t id = cursor.lastrowid();

    AuditEntry entry = AuditEntry::about(u"SUPPLIER_CREATE"_s, u"purchasing"_s, u"supplier"_s, QString::number(id));
    entry.new_value =
        QJsonObject{{u"supplier_code"_s, supplier_code}, {u"name"_s, name}, {u"is_active"_s, true}};
    AuditLogService::record_with_cursor(cursor, entry, current_user);
    transaction.commit();
    // The row was inserted in the committed transaction, so value() has a row to return.
    return read_with_cursor(cursor, id).value();
}

Supplier SupplierModel::update(std::int64_t supplier_id, const SupplierFields& fields,
                               const UserRef& current_user) const {
    purchasing::require_admin(current_user, kAdminOnlyMessage);
    const QString name = required_name(fields);

    Cursor cursor(connection());
    WriteTransaction transaction(cursor);
    // Read inside the transaction, so the audit's old values are the ones this update replaces.
    const std::optional<Supplier> before = read_with_cursor(cursor, supplier_id);
    if (!before) throw ValueError(kNotFoundMessage);
    const QVariant phone = purchasing::optional_text(fields.phone);
    const QVariant address = purchasing::optional_text(fields.address);
    const QVariant notes = purchasing::optional_text(fields.notes);
    cursor.execute(
        u"UPDATE suppliers SET name = ?, phone = ?, address = ?, notes = ?, updated_at = ? WHERE id = ?"_s,
        {name, phone, address, notes, utc_now_string(), QVariant::fromValue(supplier_id)});

    AuditEntry entry =
        AuditEntry::about(u"SUPPLIER_UPDATE"_s, u"purchasing"_s, u"supplier"_s, QString::number(supplier_id));
    // Maps an empty old text to JSON null, the same form json_text gives a null new value.
    const auto stored = [](const QString& text) { return text.isEmpty() ? QJsonValue() : QJsonValue(text); };
    entry.old_value = QJsonObject{{u"name"_s, before->name},
                                  {u"phone"_s, stored(before->phone)},
                                  {u"address"_s, stored(before->address)},
                                  {u"notes"_s, stored(before->notes)}};
    entry.new_value = QJsonObject{
        {u"name"_s, name}, {u"phone"_s, json_text(phone)}, {u"address"_s, json_text(address)}, {u"notes"_s, json_text(notes)}};
    AuditLogService::record_with_cursor(cursor, entry, current_user);
    transaction.commit();
    return read_with_cursor(cursor, supplier_id).value();
}

Supplier SupplierModel::deactivate(std::int64_t supplier_id, const UserRef& current_user) const {
    purchasing::require_admin(current_user, kAdminOnlyMessage);
    Cursor cursor(connection());
    WriteTransaction transaction(cursor);
    const std::optional<Supplier> before = read_with_cursor(cursor, supplier_id);
    if (!before) throw ValueError(kNotFoundMessage);
    // An already inactive supplier is refused rather than audited again. The UPDATE below repeats
    // the is_active = 1 condition.
    if (!before->is_active) throw ValueError(u"Supplier sudah nonaktif."_s);
    cursor.execute(u"UPDATE suppliers SET is_active = 0, updated_at = ? WHERE id = ? AND is_active = 1"_s,
                   {utc_now_string(), QVariant::fromValue(supplier_id)});
    AuditEntry entry = AuditEntry::about(u"SUPPLIER_DEACTIVATE"_s, u"purchasing"_s, u"supplier"_s,
                                         QString::number(supplier_id));
    entry.old_value = QJsonObject{{u"is_active"_s, true}};
    entry.new_value = QJsonObject{{u"is_active"_s, false}};
    entry.reason = u"Supplier dinonaktifkan"_s;
    AuditLogService::record_with_cursor(cursor, entry, current_user);
    transaction.commit();
    return read_with_cursor(cursor, supplier_id).value();
}

std::optional<Supplier> SupplierModel::get_by_id(std::int64_t supplier_id) const {
    return read_with_cursor(cursor(), supplier_id);
}

// The keyword placeholder ?1 is bound once and used three times. The active flag takes the next
// number: ?2 with a keyword, ?1 without.
std::vector<Supplier> SupplierModel::list_filtered(const QString& keyword, std::optional<bool> active) const {
    QString sql = kSelect + u" WHERE 1 = 1"_s;
    QVariantList params;
    const QString text = keyword.trimmed();
    if (!text.isEmpty()) {
        // The ESCAPE clause makes a backslash the escape character inside the pattern that
        // like_contains builds.
        sql += u" AND (supplier_code LIKE ?1 ESCAPE '\\' OR name LIKE ?1 ESCAPE '\\' OR phone LIKE ?1 ESCAPE '\\')"_s;
        params << like_contains(text);
    }
    if (active) {
        sql += u" AND is_active = ?%1"_s.arg(params.size() + 1);
        params << (*active ? 1 : 0);
    }
    // Active suppliers come first, then names compared in lower case, with id breaking ties.
    sql += u" ORDER BY is_active DESC, lower(name), id"_s;
    std::vector<Supplier> suppliers;
    for (const Row& row : fetch_all(sql, params)) suppliers.push_back(supplier_from(row));
    return suppliers;
}

}  // namespace talvor
