/*
 * Decides whether a database still needs its first administrator, and creates that account after
 * checking the chosen username and password. needs_setup counts the users and, when some exist,
 * insists on an administrator among them through has_admin. create_admin validates and hashes,
 * then hands off to UserModel::create_first_admin, which is given kUnavailableMessage for use when
 * setup is no longer open.
 */
#include "services/first_run_service.h"

#include <QJsonObject>
#include <QRegularExpression>

#include "access/audit_log_service.h"
#include "models/user_model.h"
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
    // The match runs on the trimmed name, so surrounding blanks are dropped rather than refused.
    // For example, "a.b" passes, while "ab" (too short) and "ann smith" (space) fail.
    static const QRegularExpression allowed(u"^[A-Za-z0-9._-]{3,50}$"_s);
    const QString clean_username = username.trimmed();
    if (!allowed.match(clean_username).hasMatch()) throw ValueError(kUsernameMessage);
    const Outcome rules = UserModel::validate_password(password);
    if (!rules.ok) throw ValueError(rules.message.value_or(UserModel::kEmptyPasswordMessage));
    if (password != confirmation) throw ValueError(kConfirmationMessage);
    // scrypt takes a moment; it runs before the write lock is taken.
    const QString password_hash = UserModel::hash_password(password);

    return UserModel(db_).create_first_admin(clean_username, password_hash, kUnavailableMessage);
}

}  // namespace talvor
