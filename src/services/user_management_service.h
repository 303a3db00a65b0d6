#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "access/user_session.h"
#include "models/refusals.h"
#include "models/user_management_model.h"

namespace talvor {

// User administration for the session that owns the service. Every operation first requires an
// active session holding "user.manage".
class UserManagementService {
  public:
    static inline const QString kConfirmMismatchMessage = refusals::kPasswordConfirmation;

    explicit UserManagementService(UserRef current_user, std::optional<Database> db = std::nullopt);

    const UserRef& current_user() const { return current_user_; }

    std::vector<UserListEntry> list_users() const;
    std::int64_t create_user(const QString& username, const QString& name, const QString& role,
                             const QString& password, const QString& confirm, bool must_change = true) const;
    // A reset or a deactivation ends the user's sessions at once, so their open windows fail the next
    // service call.
    void reset_password(std::int64_t user_id, const QString& password, const QString& confirm) const;
    void set_active(std::int64_t user_id, bool active) const;

  private:
    UserRef current_user_;
    UserManagementModel model_;
};

}  // namespace talvor
