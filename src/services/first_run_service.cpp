#include "services/first_run_service.h"

#include <QJsonObject>
#include <QRegularExpression>

#include "database/models/user_model.h"
#include "services/audit_log_service.h"
#include "utils/errors.h"
#include "utils/time_utils.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {

FirstRunService::FirstRunService(std::optional<Database> db) : db_(db ? std::move(*db) : Database()) {}

bool FirstRunService::has_admin() const {
    // The users table stays small; trimming and folding in C++ also catches blanks SQLite's trim() keeps.
    for (const Row& row : db_.cursor().execute(u"SELECT role FROM users"_s).fetchall()) {
        if (row.at(0).toString().trimmed().toLower() == u"admin") return true;
    }
    return false;
}

bool FirstRunService::needs_setup() const {
    const qlonglong users = db_.cursor().scalar(u"SELECT COUNT(*) FROM users"_s).toLongLong();
    if (users == 0) return true;
    if (!has_admin()) throw RuntimeError(kNoAdminMessage);
    return false;
}

std::int64_t FirstRunService::create_admin(const QString& username, const QString& password,
                                           const QString& confirmation) const {
    static const QRegularExpression allowed(u"^[A-Za-z0-9._-]{3,50}$"_s);
    const QString clean_username = username.trimmed();
    if (!allowed.match(clean_username).hasMatch()) throw ValueError(kUsernameMessage);
    const PasswordResult rules = UserModel::validate_password(password);
    if (!rules.ok) throw ValueError(rules.message.value_or(UserModel::kEmptyPasswordMessage));
    if (password != confirmation) throw ValueError(kConfirmationMessage);
    // scrypt takes a moment; it runs before the write lock is taken.
    const QString password_hash = UserModel::hash_password(password);

    Cursor& cursor = db_.cursor();
    WriteTransaction tx(cursor);
    if (cursor.scalar(u"SELECT COUNT(*) FROM users"_s).toLongLong() > 0)
        throw ValueError(kUnavailableMessage);
    cursor.execute(
        u"INSERT INTO users (username, password_hash, role, must_change_password, created_at) "
        u"VALUES (?, ?, 'admin', 0, ?)"_s,
        {clean_username, password_hash, utc_now_string()});
    const std::int64_t user_id = cursor.lastrowid();
    AuditEntry entry =
        AuditEntry::about(u"ADMIN_BOOTSTRAP_CREATE"_s, u"auth"_s, u"user"_s, QString::number(user_id));
    // Nobody is logged in yet: the new administrator is named explicitly.
    entry.username = clean_username;
    entry.role = u"admin"_s;
    entry.new_value = QJsonObject{{u"username"_s, clean_username}, {u"role"_s, u"admin"_s}};
    entry.reason = u"First-run secure administrator setup"_s;
    AuditLogService::record_with_cursor(cursor, entry);
    tx.commit();
    return user_id;
}

}  // namespace talvor
