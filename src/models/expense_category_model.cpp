/*
 * Stores expense categories in SQL through the model's connection. save and deactivate first
 * require the caller to normalize to an admin. They then open a write transaction, change the row,
 * append an audit entry through the same cursor and re-read the row before committing, so the
 * returned category and its audit row are committed together. get and list_all read through the
 * model's own cursor with no transaction and no role check. Every read goes through one column
 * list and one row converter.
 */
#include "models/expense_category_model.h"

#include <QJsonObject>

#include "access/audit_log_service.h"
#include "access/permission_service.h"
#include "database/write_transaction.h"
#include "utils/errors.h"
#include "utils/time_utils.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

// Ends in a space so a WHERE or ORDER BY clause can be appended directly; category_of reads
// exactly these column names.
const QString kColumns =
    u"SELECT id, code, name, description, is_active, created_at, updated_at FROM expense_categories "_s;

ExpenseCategory category_of(const Row& row) {
    ExpenseCategory category;
    category.id = row.integer(u"id"_s);
    category.code = row.text(u"code"_s);
    category.name = row.text(u"name"_s);
    // A NULL description stays unset rather than becoming an empty string; save writes a blank
    // description as NULL, so the two never mix.
    if (!row.is_null(u"description"_s)) category.description = row.text(u"description"_s);
    // Any nonzero value counts as active.
    category.is_active = row.integer(u"is_active"_s) != 0;
    category.created_at = row.text(u"created_at"_s);
    category.updated_at = row.text(u"updated_at"_s);
    return category;
}

void require_admin(const UserRef& current_user) {
    const NormalizedUser user = PermissionService::normalize_user(current_user);
    // A user with no id, or with any role other than admin, is refused before the database is
    // touched.
    if (!user.id || user.role != PermissionService::kRoleAdmin)
        throw PermissionError(ExpenseCategoryModel::kAdminOnlyMessage);
}

std::optional<ExpenseCategory> read_category(Cursor& cursor, std::int64_t id) {
    std::optional<Row> row =
        cursor.execute(kColumns + u"WHERE id = ?"_s, {QVariant::fromValue<qint64>(id)}).fetchone();
    // The cursor is reset after the single fetch so the caller can run its next statement on it.
    cursor.reset();
    if (!row) return std::nullopt;
    return category_of(*row);
}

}  // namespace

ExpenseCategory ExpenseCategoryModel::save(const QString& code, const QString& name, const QString& description,
                                           std::optional<std::int64_t> category_id,
                                           const UserRef& current_user) const {
    require_admin(current_user);
    // Codes are compared after trimming and upper-casing, so " fuel " and "FUEL" are the same code
    // for the duplicate check and the stored value.
    const QString clean_code = code.trimmed().toUpper();
    const QString clean_name = name.trimmed();
    if (clean_code.isEmpty() || clean_name.isEmpty()) throw ValueError(kRequiredMessage);
    const QString clean_description = description.trimmed();
    // A blank or whitespace-only description is stored as SQL NULL.
    const QVariant stored_description = clean_description.isEmpty() ? QVariant() : QVariant(clean_description);
    // An absent id means create; a present id of zero or less is refused, not treated as create.
    if (category_id && *category_id <= 0) throw ValueError(u"Kategori tidak valid."_s);

    Cursor cursor(connection());
    // Commit is reached only at the end, so any throw below leaves nothing committed.
    WriteTransaction transaction(cursor);
    // A code already taken is the user's mistake, said in words before the unique index would refuse it.
    const QVariant taken = cursor.scalar(u"SELECT id FROM expense_categories WHERE code = ? AND id IS NOT ?"_s,
                                         {clean_code, category_id ? QVariant::fromValue<qint64>(*category_id)
                                                                  : QVariant()});
    // On create the bound id is NULL, and "id IS NOT NULL" is true for every row, so any row
    // holding the code counts; on update the category's own row is excluded.
    if (!taken.isNull()) throw ValueError(kDuplicateCodeMessage);
    const QString now = utc_now_string();
    std::int64_t id = 0;
    if (!category_id) {
        cursor.execute(u"INSERT INTO expense_categories (code, name, description, is_active, created_at, "
                       u"updated_at) VALUES (?, ?, ?, 1, ?, ?)"_s,
                       {clean_code, clean_name, stored_description, now, now});
        // The new row's id becomes the audit entity id and the key for the read-back.
        id = cursor.lastrowid();
    } else {
        id = *category_id;
        cursor.execute(
            u"UPDATE expense_categories SET code = ?, name = ?, description = ?, updated_at = ? WHERE id = ?"_s,
            {clean_code, clean_name, stored_description, now, QVariant::fromValue<qint64>(id)});
        // A row count other than one means no category has that id; the throw happens before
        // commit.
        if (cursor.rowcount() != 1) throw ValueError(u"Kategori tidak ditemukan."_s);
    }
    // The action is chosen by whether an id was passed, not by what the statement did.
    AuditEntry entry = AuditEntry::about(category_id ? u"EXPENSE_CATEGORY_UPDATE"_s : u"EXPENSE_CATEGORY_CREATE"_s,
                                         u"finance"_s, u"expense_category"_s, QString::number(id));
    entry.new_value = QJsonObject{{u"code"_s, clean_code}, {u"name"_s, clean_name}};
    AuditLogService::record_with_cursor(cursor, entry, current_user);
    // Dereferenced because the row was just written in this transaction; the returned value is
    // what was actually stored.
    const ExpenseCategory saved = *read_category(cursor, id);
    transaction.commit();
    return saved;
}

ExpenseCategory ExpenseCategoryModel::deactivate(std::int64_t category_id, const UserRef& current_user) const {
    require_admin(current_user);
    Cursor cursor(connection());
    WriteTransaction transaction(cursor);
    // The is_active = 1 condition makes both an unknown id and an already inactive category fail
    // the row-count check below, so a second deactivation throws instead of writing a second audit
    // row.
    cursor.execute(u"UPDATE expense_categories SET is_active = 0, updated_at = ? WHERE id = ? AND is_active = 1"_s,
                   {utc_now_string(), QVariant::fromValue<qint64>(category_id)});
    if (cursor.rowcount() != 1) throw ValueError(u"Kategori aktif tidak ditemukan."_s);
    AuditEntry entry = AuditEntry::about(u"EXPENSE_CATEGORY_DEACTIVATE"_s, u"finance"_s, u"expense_category"_s,
                                         QString::number(category_id));
    entry.new_value = QJsonObject{{u"is_active"_s, false}};
    AuditLogService::record_with_cursor(cursor, entry, current_user);
    // The returned category shows is_active false and the new updated_at.
    const ExpenseCategory saved = *read_category(cursor, category_id);
    transaction.commit();
    return saved;
}

std::optional<ExpenseCategory> ExpenseCategoryModel::get(std::int64_t category_id) const {
    // No role check and no active filter: inactive categories are returned too.
    return read_category(cursor(), category_id);
}

std::vector<ExpenseCategory> ExpenseCategoryModel::list_all(bool active_only) const {
    std::vector<ExpenseCategory> categories;
    // With active_only the WHERE clause is inserted before ORDER BY; ordering by id after name
    // keeps categories with equal names in a stable order.
    for (const Row& row : fetch_all(kColumns + (active_only ? u"WHERE is_active = 1 "_s : QString()) +
                                    u"ORDER BY name, id"_s))
        categories.push_back(category_of(row));
    return categories;
}

}  // namespace talvor
