#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace talvor {

// The user a successful authentication produced; the input of SessionRegistry::issue.
struct UserRecord {
    std::int64_t id = 0;
    QString username;
    QString role;
    bool must_change_password = false;
};

// What login hands to the interface. Every field is const: a session never changes after issue.
// Services accept it only while this very object is registered in SessionRegistry.
struct UserSession {
    const QString session_id;  // 32 random bytes, URL-safe Base64 without padding (43 characters)
    const std::int64_t id = 0;
    const std::int64_t user_id = 0;  // the same as id
    const QString username;
    const QString role;  // "admin" or "kasir"
    const bool must_change_password = false;
    const QString login_time;  // ISO 8601 UTC with offset, e.g. 2025-05-05T07:30:00.123000+00:00
};

// The acting user passed to services and the audit log; null means nobody.
using UserRef = std::shared_ptr<const UserSession>;

// The process-wide table of live sessions. Identity decides: a session is active only while the
// registered pointer is that very object, so an equal copy or a revoked session never passes.
class SessionRegistry {
  public:
    static inline const QString kInactiveMessage =
        QStringLiteral("Session sudah tidak aktif. Silakan masuk kembali.");
    static inline const QString kInvalidUserMessage = QStringLiteral("Session pengguna tidak valid.");

    // Throws PermissionError(kInvalidUserMessage) unless the id is positive and the role, trimmed
    // and lower-cased, is "admin" or "kasir".
    static UserRef issue(const UserRecord& user);
    static bool is_active(const UserRef& session);
    // Returns the session or throws PermissionError(kInactiveMessage).
    static const UserRef& require_active(const UserRef& session);
    static bool revoke(const UserRef& session);
    static int revoke_user(std::int64_t user_id);
    // Ends every session (quit, tests); returns how many were removed.
    static int clear();
    static int active_count();

  private:
    static std::recursive_mutex& mutex();
    static std::unordered_map<QString, UserRef>& sessions();
};

}  // namespace talvor
