#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "access/audit_log_service.h"
#include "access/user_session.h"
#include "models/user_model.h"

namespace talvor {

// Login, logout and the user's own password change. The audit rows of login and logout never
// block them: a failure to write one is logged and the action goes on.
class AuthService {
  public:
    explicit AuthService(std::optional<Database> db = std::nullopt);

    // A new registered session, or null for a wrong name or password, an account that cannot log
    // in, or a role that cannot hold a session; all of these look the same to the caller.
    UserRef login(const QString& username, const QString& password) const;
    // True when an active session was ended.
    bool logout(const UserRef& session) const;
    Outcome change_password(std::int64_t user_id, const QString& current_password,
                            const QString& new_password, const QString& confirm_password) const;

  private:
    void record_quietly(const AuditEntry& entry, const UserRef& user) const;

    Database db_;
    UserModel users_;
};

}  // namespace talvor
