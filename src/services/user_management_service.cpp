/*
 * User administration, where every call first requires `user.manage` for the held session.
 * Password pairs are compared before the model is touched, and a password reset or a deactivation
 * revokes the target user's sessions after the model has written the change.
 */
#include "services/user_management_service.h"

#include "access/permission_service.h"
#include "utils/errors.h"

namespace talvor {
namespace {

// The one permission behind every call in this file.
constexpr QStringView kPermission = u"user.manage";

}  // namespace

UserManagementService::UserManagementService(UserRef current_user, std::optional<Database> db)
    : current_user_(std::move(current_user)), model_(std::move(db)) {}

std::vector<UserListEntry> UserManagementService::list_users() const {
    PermissionService::require(current_user_, kPermission);
    return model_.list_users();
}

std::int64_t UserManagementService::create_user(const QString& username, const QString& name,
                                                const QString& role, const QString& password,
                                                const QString& confirm, bool must_change) const {
    PermissionService::require(current_user_, kPermission);
    // Compared exactly, so differing case or spacing is a mismatch, and nothing is written then.
    if (password != confirm) throw ValueError(kConfirmMismatchMessage);
    // The acting session is passed along with the new user's data.
    return model_.create_user(username, name, role, password, must_change, current_user_);
}

void UserManagementService::reset_password(std::int64_t user_id, const QString& password,
                                           const QString& confirm) const {
    PermissionService::require(current_user_, kPermission);
    if (password != confirm) throw ValueError(kConfirmMismatchMessage);
    model_.reset_password(user_id, password, current_user_);
    // Whoever is signed in with the old password must sign in again with the new one.
    SessionRegistry::revoke_user(user_id);
}

void UserManagementService::set_active(std::int64_t user_id, bool active) const {
    PermissionService::require(current_user_, kPermission);
    // Reactivating a user revokes nothing; only deactivation ends the user's sessions.
    model_.set_active(user_id, active, current_user_);
    if (!active) SessionRegistry::revoke_user(user_id);
}

}  // namespace talvor
