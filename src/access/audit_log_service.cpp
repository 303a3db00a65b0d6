/*
 * Turns an AuditEntry and an acting user into an AuditLogValues row and inserts it, either in a
 * transaction of its own or inside the caller's. prepare resolves identity through
 * PermissionService, so an inactive session is written as nobody.
 */
#include "access/audit_log_service.h"

#include "access/audit_log_model.h"
#include "access/permission_service.h"
#include "utils/audit_sanitizer.h"
#include "utils/time_utils.h"

namespace talvor {
namespace {

// Absent, null and undefined values store NULL; any other value is sanitised first and then
// written as canonical JSON text.
std::optional<QString> stored_value(const std::optional<QJsonValue>& value) {
    if (!value || value->isNull() || value->isUndefined()) return std::nullopt;
    return canonical_audit_json(sanitize_audit_value(*value));
}

AuditLogValues prepare(const AuditEntry& entry, const UserRef& user) {
    const NormalizedUser actor = PermissionService::normalize_user(user);
    AuditLogValues values;
    // The id always comes from the session, even when the entry supplies explicit username or role
    // snapshots.
    values.user_id = actor.id;
    values.username_snapshot = sanitize_username(entry.username.value_or(actor.username));
    // An explicit role is normalised too, so " Admin " becomes "admin" and any other text becomes
    // "unknown".
    values.role_snapshot = PermissionService::normalize_role(entry.role.value_or(actor.role));
    values.action = entry.action.trimmed();
    values.module = entry.module.trimmed();
    values.record_type = entry.record_type;
    values.record_id = entry.record_id;
    values.old_value = stored_value(entry.old_value);
    values.new_value = stored_value(entry.new_value);
    values.reason = entry.reason;
    values.created_at = utc_now_string();
    return values;
}

}  // namespace

AuditLogService::AuditLogService(std::optional<Database> db) : db_(db ? std::move(*db) : Database()) {}

std::int64_t AuditLogService::record(const AuditEntry& entry, const UserRef& user) const {
    // The row, timestamp included, is prepared before the transaction opens; commit is reached
    // only after the insert returns.
    const AuditLogValues values = prepare(entry, user);
    Cursor cursor(db_.connection());
    WriteTransaction transaction(cursor);
    const std::int64_t id = AuditLogModel::insert(values, cursor);
    transaction.commit();
    return id;
}

std::int64_t AuditLogService::record_with_cursor(Cursor& cursor, const AuditEntry& entry,
                                                 const UserRef& user) {
    // Checked before anything is prepared, so a caller without an open transaction fails without
    // writing.
    require_transaction(cursor, "AuditLogService::record_with_cursor");
    const AuditLogValues values = prepare(entry, user);
    return AuditLogModel::insert(values, cursor);
}

}  // namespace talvor
