/*
 * Administers user accounts, whose profiles are stored in app_settings. It lists accounts for
 * display and creates, resets and activates or deactivates them. Each write opens its own cursor
 * and write transaction, re-reads the target user inside it, and writes the change and its audit
 * entry through that cursor. It commits only at the end, so a throw before commit leaves nothing
 * written. Whether an account can log in combines its profile with whether its stored hash is
 * usable.
 */
#include "models/user_management_model.h"

#include <QJsonObject>
#include <QVariant>
#include <algorithm>

#include "access/audit_log_model.h"
#include "access/audit_log_service.h"
#include "access/permission_service.h"
#include "models/user_model.h"
#include "utils/errors.h"
#include "utils/time_utils.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

const QString kModule = u"user_management"_s;
const QString kRecordType = u"user"_s;

// Every audit entry written here shares the module and record type. The record id is the user id
// as text.
AuditEntry audit_entry(const QString& action, std::optional<QString> record_id = {}) {
    return AuditEntry::about(action, kModule, kRecordType, std::move(record_id));
}

struct UserWithProfile {
    std::int64_t id = 0;
    QString username;
    QString role;
    bool must_change_password = false;
    QString created_at;
    UserProfile profile;
    // Set from UserModel::is_usable_password_hash on the stored hash. A false value blocks login
    // whatever the profile says.
    bool usable_hash = false;

    // Able to log in: a profile that allows it and a password hash some password can verify.
    bool can_log_in() const { return profile.can_log_in() && usable_hash; }
};

// Users joined with their profile rows, all of them or the one with `only_id`.
std::vector<UserWithProfile> read_users(Cursor& cursor, std::optional<std::int64_t> only_id = std::nullopt) {
    // The profile row's key is 'user.profile.' followed by the id. The LEFT JOIN keeps users with
    // no profile row, and for them profile_key is NULL.
    QString sql =
        u"SELECT u.id, u.username, u.password_hash, u.role, u.must_change_password, u.created_at, "
        u"s.key AS profile_key, s.value AS profile_value "
        u"FROM users u LEFT JOIN app_settings s ON s.key = 'user.profile.' || u.id"_s;
    if (only_id) sql += u" WHERE u.id = ?"_s;
    const std::vector<Row> rows =
        only_id ? cursor.execute(sql, *only_id).fetchall() : cursor.execute(sql).fetchall();
    std::vector<UserWithProfile> users;
    for (const Row& row : rows) {
        const QString username = row.text(u"username"_s);
        std::optional<QString> raw;
        // A missing profile row is passed as absent, so parse_profile can tell a user with no
        // profile from one whose profile is present.
        if (!row.is_null(u"profile_key"_s)) raw = row.text(u"profile_value"_s);
        users.push_back({row.integer(u"id"_s), username, row.text(u"role"_s),
                         row.integer(u"must_change_password"_s) != 0, row.text(u"created_at"_s),
                         UserModel::parse_profile(raw, username),
                         UserModel::is_usable_password_hash(row.text(u"password_hash"_s))});
    }
    return users;
}

UserWithProfile require_user(Cursor& cursor, std::int64_t user_id) {
    std::vector<UserWithProfile> users = read_users(cursor, user_id);
    // The not-found ValueError is thrown here, so callers inside a transaction abort before
    // writing anything.
    if (users.empty()) throw ValueError(u"Pengguna tidak ditemukan."_s);
    return std::move(users.front());
}

}  // namespace

std::vector<UserListEntry> UserManagementModel::list_users() const {
    // last_login_at is looked up once per listed user through the audit log.
    const AuditLogModel audit(db());
    std::vector<UserListEntry> entries;
    for (const UserWithProfile& user : read_users(cursor())) {
        entries.push_back({user.id, user.username, user.role, user.must_change_password, user.created_at,
                           user.profile.name, user.profile.is_active, audit.last_login_at(user.id)});
    }
    // Sorting ignores case and breaks ties by id. Example: 'Admin' and 'admin' compare equal and
    // keep a fixed order by id.
    std::stable_sort(entries.begin(), entries.end(), [](const UserListEntry& a, const UserListEntry& b) {
        const int order = a.username.toLower().compare(b.username.toLower());
        return order != 0 ? order < 0 : a.id < b.id;
    });
    return entries;
}

std::int64_t UserManagementModel::create_user(const QString& username, const QString& name,
                                              const QString& role, const QString& password, bool must_change,
                                              const UserRef& acting) const {
    // Surrounding whitespace is trimmed. Any whitespace left inside, as in 'ana b', refuses the
    // username.
    const QString clean_username = username.trimmed();
    if (clean_username.isEmpty() ||
        std::any_of(clean_username.begin(), clean_username.end(), [](QChar ch) { return ch.isSpace(); })) {
        throw ValueError(u"Username wajib diisi tanpa spasi."_s);
    }
    const QString clean_name = name.trimmed();
    if (clean_name.isEmpty()) throw ValueError(u"Nama wajib diisi."_s);
    const QString clean_role = PermissionService::normalize_role(role);
    if (clean_role == PermissionService::kRoleUnknown) throw ValueError(u"Peran harus Admin atau Kasir."_s);
    // Hashing runs before the transaction opens, so the slow derivation does not happen inside it.
    // hash_password throws the rule's ValueError for a password that fails validation.
    const QString password_hash = UserModel::hash_password(password);

    Cursor cursor(connection());
    WriteTransaction transaction(cursor);
    const std::int64_t user_id =
        UserModel::insert_with_cursor(cursor, clean_username, password_hash, clean_role, must_change);
    // The new account's profile is written as active, with the trimmed name.
    UserModel::write_profile(cursor, user_id, clean_name, true);
    AuditEntry entry = audit_entry(u"USER_CREATE"_s, QString::number(user_id));
    entry.new_value = QJsonObject{
        {u"username"_s, clean_username}, {u"role"_s, clean_role}, {u"must_change_password"_s, must_change}};
    AuditLogService::record_with_cursor(cursor, entry, acting);
    transaction.commit();
    return user_id;
}

void UserManagementModel::reset_password(std::int64_t user_id, const QString& password,
                                         const UserRef& acting) const {
    const QString password_hash = UserModel::hash_password(password);
    Cursor cursor(connection());
    WriteTransaction transaction(cursor);
    const UserWithProfile user = require_user(cursor, user_id);
    // A reset always sets must_change_password, so the user must choose a new password at the next
    // login.
    cursor.execute(u"UPDATE users SET password_hash = ?, must_change_password = 1 WHERE id = ?"_s,
                   password_hash, user_id);
    AuditEntry entry = audit_entry(u"USER_PASSWORD_RESET"_s, QString::number(user_id));
    entry.new_value = QJsonObject{{u"username"_s, user.username}, {u"must_change_password"_s, true}};
    AuditLogService::record_with_cursor(cursor, entry, acting);
    transaction.commit();
}

void UserManagementModel::set_active(std::int64_t user_id, bool active, const UserRef& acting) const {
    Cursor cursor(connection());
    WriteTransaction transaction(cursor);
    const UserWithProfile user = require_user(cursor, user_id);
    // This becomes the audit row's old value. It reflects the profile's login ability, not only
    // its stored flag.
    const bool was_active = user.profile.can_log_in();
    if (!active) {
        // Deactivating the acting account is refused. Reactivation skips both checks.
        if (PermissionService::normalize_user(acting).id == user_id) {
            throw ValueError(u"Akun yang sedang digunakan tidak dapat dinonaktifkan."_s);
        }
        // Only administrators able to log in count: one with an unreadable profile or a broken password
        // hash neither shields the last administrator nor counts as one.
        if (PermissionService::normalize_role(user.role) == PermissionService::kRoleAdmin &&
            user.can_log_in() && count_admins_able_to_log_in(cursor) <= 1) {
            // The count includes the target, which passed can_log_in, so a count of 1 means no
            // other administrator could log in after this change.
            throw ValueError(u"Satu-satunya Admin aktif tidak dapat dinonaktifkan."_s);
        }
    }
    // The name is rewritten unchanged and only the active flag varies. Setting the flag a user
    // already has still writes a profile and an audit row.
    UserModel::write_profile(cursor, user_id, user.profile.name, active);
    AuditEntry entry =
        audit_entry(active ? u"USER_REACTIVATE"_s : u"USER_DEACTIVATE"_s, QString::number(user_id));
    entry.old_value = QJsonObject{{u"is_active"_s, was_active}};
    entry.new_value = QJsonObject{{u"is_active"_s, active}};
    AuditLogService::record_with_cursor(cursor, entry, acting);
    transaction.commit();
}

// Every user is read with its profile and counted in memory, on the caller's cursor and inside its
// transaction.
int UserManagementModel::count_admins_able_to_log_in(Cursor& cursor) {
    const std::vector<UserWithProfile> users = read_users(cursor);
    return static_cast<int>(std::count_if(users.begin(), users.end(), [](const UserWithProfile& user) {
        return PermissionService::normalize_role(user.role) == PermissionService::kRoleAdmin &&
               user.can_log_in();
    }));
}

}  // namespace talvor
