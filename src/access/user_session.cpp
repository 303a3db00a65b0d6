/*
 * Keeps the process-wide table of live sessions, keyed by session id and guarded by one recursive
 * mutex. issue validates a user record, builds an immutable session with a random id and a login
 * timestamp, and registers it. is_active and revoke accept only the very pointer that was
 * registered. revoke_user, clear and active_count act on the whole table under the same lock.
 */
#include "access/user_session.h"

#include <QDateTime>

#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/password_hashing.h"

namespace talvor {
namespace {

// Microseconds as in other ISO 8601 writers; the clock itself has millisecond resolution.
QString iso_utc(const QDateTime& instant) {
    const QDateTime utc = instant.toUTC();
    // Example: a UTC time with 123 milliseconds is written as ".123000+00:00", padding the clock's
    // three fraction digits to six.
    return utc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QStringLiteral("000+00:00");
}

}  // namespace

// Function-local statics, so the mutex and the table are created on first use, and that creation
// is thread-safe.
std::recursive_mutex& SessionRegistry::mutex() {
    static std::recursive_mutex instance;
    return instance;
}

std::unordered_map<QString, UserRef>& SessionRegistry::sessions() {
    static std::unordered_map<QString, UserRef> instance;
    return instance;
}

UserRef SessionRegistry::issue(const UserRecord& user) {
    const QString role = user.role.trimmed().toLower();
    // The role is compared after trimming and lower-casing, so " Admin " passes and is stored as
    // "admin"; an id of 0 or below is refused.
    if (user.id <= 0 || (role != u"admin" && role != u"kasir")) {
        throw PermissionError(kInvalidUserMessage);
    }
    auto session = std::make_shared<const UserSession>(UserSession{
        password_hashing::random_token(),
        user.id,
        user.id,
        user.username.trimmed(),
        role,
        user.must_change_password,
        iso_utc(Clock::utc_now()),
    });
    // The session is built outside the lock; only the table write is guarded.
    std::lock_guard lock(mutex());
    sessions()[session->session_id] = session;
    return session;
}

bool SessionRegistry::is_active(const UserRef& session) {
    if (!session) return false;
    std::lock_guard lock(mutex());
    const auto found = sessions().find(session->session_id);
    // Compares pointers, not fields: an entry found by id but held by another object fails.
    return found != sessions().end() && found->second == session;
}

const UserRef& SessionRegistry::require_active(const UserRef& session) {
    if (!is_active(session)) throw PermissionError(kInactiveMessage);
    return session;
}

bool SessionRegistry::revoke(const UserRef& session) {
    if (!session) return false;
    std::lock_guard lock(mutex());
    auto& table = sessions();
    const auto found = table.find(session->session_id);
    // Only the issued object ends its session: a copy carrying the same id cannot log someone out.
    if (found == table.end() || found->second != session) return false;
    table.erase(found);
    return true;
}

// Ends every session carrying that id, so a user logged in twice loses both; returns how many were
// removed.
int SessionRegistry::revoke_user(std::int64_t user_id) {
    std::lock_guard lock(mutex());
    auto& table = sessions();
    int removed = 0;
    for (auto it = table.begin(); it != table.end();) {
        if (it->second->id == user_id) {
            it = table.erase(it);
            ++removed;
        } else {
            ++it;
        }
    }
    return removed;
}

int SessionRegistry::clear() {
    std::lock_guard lock(mutex());
    const int removed = static_cast<int>(sessions().size());
    sessions().clear();
    return removed;
}

int SessionRegistry::active_count() {
    std::lock_guard lock(mutex());
    return static_cast<int>(sessions().size());
}

}  // namespace talvor
