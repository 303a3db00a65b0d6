/*
 * Stores and reads audit_logs rows: insert writes one row on a cursor the caller supplies, and
 * last_login_at reads the newest successful login of a user through the model's own cursor.
 */
#include "access/audit_log_model.h"

#include <QVariant>

using namespace Qt::Literals::StringLiterals;

namespace talvor {

std::int64_t AuditLogModel::insert(const AuditLogValues& values, Cursor& cursor) {
    cursor.execute(
        u"INSERT INTO audit_logs (user_id, username_snapshot, role_snapshot, action, module, record_type, "
        u"record_id, old_value, new_value, reason, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
        values.user_id, values.username_snapshot, values.role_snapshot, values.action, values.module,
        values.record_type, values.record_id, values.old_value, values.new_value, values.reason,
        values.created_at);
    return cursor.lastrowid();
}

std::optional<QString> AuditLogModel::last_login_at(std::int64_t user_id) const {
    const QVariant latest = cursor().scalar(
        u"SELECT MAX(created_at) FROM audit_logs WHERE user_id = ? AND action = 'LOGIN_SUCCESS'"_s, user_id);
    // MAX over no matching rows gives NULL, which becomes nullopt; created_at values are compared
    // as stored text.
    if (latest.isNull()) return std::nullopt;
    return latest.toString();
}

}  // namespace talvor
