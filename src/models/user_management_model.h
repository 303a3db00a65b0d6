#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "access/user_session.h"
#include "database/base_model.h"

namespace talvor {

// One line of the user administration list.
struct UserListEntry {
    std::int64_t id = 0;
    QString username;
    QString role;  // as stored
    bool must_change_password = false;
    QString created_at;
    QString name;
    bool is_active = true;
    std::optional<QString> last_login;
};

// User administration on users and the profiles in app_settings. Every write is one transaction
// with its audit row; validation failures are ValueErrors with the sentence to show. The caller's
// permission is checked by UserManagementService.
class UserManagementModel : public BaseModel {
  public:
    using BaseModel::BaseModel;

    // Ordered by the lower-cased user name, then id.
    std::vector<UserListEntry> list_users() const;
    // Returns the new id; a taken user name fails on the unique constraint (IntegrityError).
    std::int64_t create_user(const QString& username, const QString& name, const QString& role,
                             const QString& password, bool must_change, const UserRef& acting) const;
    void reset_password(std::int64_t user_id, const QString& password, const UserRef& acting) const;
    void set_active(std::int64_t user_id, bool active, const UserRef& acting) const;

  private:
    // Administrators able to log in: role admin, a profile that is readable and active, and a usable
    // password hash.
    static int count_admins_able_to_log_in(Cursor& cursor);
};

}  // namespace talvor
