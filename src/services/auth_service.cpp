/*
 * Turns the credential check of UserModel into a registered session and writes an audit row for
 * every login attempt and every logout. login asks users_.authenticate and then
 * SessionRegistry::issue; a failure at either step ends in the same LOGIN_FAILED row with role
 * "unknown" and a null result. logout writes its row before revoking. record_quietly catches any
 * std::exception from the audit write and logs a warning, so audit trouble never changes what
 * login or logout return.
 */
#include "services/auth_service.h"

#include <QJsonObject>

#include "access/audit_log_service.h"
#include "utils/errors.h"
#include "utils/logging.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

const QString kModule = u"auth"_s;
const QString kRecordType = u"user"_s;

AuditEntry audit_entry(const QString& action, std::optional<QString> record_id = {}) {
    return AuditEntry::about(action, kModule, kRecordType, std::move(record_id));
}

}  // namespace

// The header declares db_ before users_, so db_ is initialised first and users_ is built over the
// chosen Database. With no argument, a default-constructed Database is used.
AuthService::AuthService(std::optional<Database> db) : db_(db ? std::move(*db) : Database()), users_(db_) {}

UserRef AuthService::login(const QString& username, const QString& password) const {
    UserRef session;
    if (const std::optional<UserRecord> user = users_.authenticate(username, password)) {
        try {
            session = SessionRegistry::issue(*user);
        } catch (const PermissionError&) {
            // A stored role outside admin/kasir: refused exactly like a wrong password.
        }
    }
    // session is still null in two cases: authentication failed, or issue threw PermissionError.
    // Both cases reach this one failed row and return null.
    if (!session) {
        AuditEntry entry = audit_entry(u"LOGIN_FAILED"_s);
        entry.username = username;
        entry.role = u"unknown"_s;
        entry.new_value = QJsonObject{{u"result"_s, u"failed"_s}, {u"username"_s, username}};
        // No user is passed because no session exists. The typed name is kept in username and in
        // new_value.
        record_quietly(entry, nullptr);
        return nullptr;
    }
    AuditEntry entry = audit_entry(u"LOGIN_SUCCESS"_s, QString::number(session->id));
    entry.new_value = QJsonObject{
        {u"result"_s, u"success"_s}, {u"username"_s, session->username}, {u"role"_s, session->role}};
    record_quietly(entry, session);
    return session;
}

bool AuthService::logout(const UserRef& session) const {
    // An inactive or already revoked session returns false and writes nothing, so a second logout
    // of the same session adds no audit row.
    if (!SessionRegistry::is_active(session)) return false;
    AuditEntry entry = audit_entry(u"LOGOUT"_s, QString::number(session->id));
    entry.old_value = QJsonObject{{u"session"_s, u"active"_s}};
    entry.new_value = QJsonObject{{u"session"_s, u"closed"_s}};
    // Written while the session is still active, so the row carries its user.
    record_quietly(entry, session);
    SessionRegistry::revoke(session);
    return true;
}

Outcome AuthService::change_password(std::int64_t user_id, const QString& current_password,
                                     const QString& new_password, const QString& confirm_password) const {
    return users_.change_password(user_id, current_password, new_password, confirm_password);
}

void AuthService::record_quietly(const AuditEntry& entry, const UserRef& user) const {
    try {
        AuditLogService(db_).record(entry, user);
    } catch (const std::exception& error) {
        get_logger(u"talvor"_s).warning(u"auth audit not written action=%1"_s.arg(entry.action), error);
    }
}

}  // namespace talvor
