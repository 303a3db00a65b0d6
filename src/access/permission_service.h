#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstdint>
#include <optional>
#include <vector>

#include "access/user_session.h"
#include "database/row.h"

namespace talvor {

class Cursor;

// The acting user as the permission checks and the audit log see it: the active session, or
// nobody (no id, empty user name, role "unknown").
struct NormalizedUser {
    std::optional<std::int64_t> id;
    QString username;
    QString role = QStringLiteral("unknown");
    bool must_change_password = false;
    UserRef session;  // null for nobody
};

// One sidebar entry of the main window and the permission that opens it.
struct PageAccess {
    int index = 0;
    QString name;
    QString permission;
};

// The fixed authorisation policy: two roles, their permissions and the page map.
class PermissionService {
  public:
    static inline const QString kRoleAdmin = QStringLiteral("admin");
    static inline const QString kRoleKasir = QStringLiteral("kasir");
    static inline const QString kRoleUnknown = QStringLiteral("unknown");
    static inline const QString kDeniedMessage =
        QStringLiteral("Akses ditolak. Akun Anda tidak memiliki izin untuk melakukan tindakan ini.");

    static constexpr int kDashboardPage = 0;
    static constexpr int kCashierPage = 2;

    // "admin", "kasir" or "unknown" after trimming and lower-casing.
    static QString normalize_role(const QString& role);
    static NormalizedUser normalize_user(const UserRef& user);

    static bool has_permission(const UserRef& user, QStringView permission);
    static bool role_has_permission(const QString& role, QStringView permission);
    // Throws PermissionError: the inactive-session text first, then kDeniedMessage. Returns true.
    static bool require(const UserRef& user, QStringView permission);

    static bool can_open_page(const UserRef& user, int page_index);
    static std::optional<int> default_page(const UserRef& user);

    // Every permission name, sorted; and those a role holds (empty for "unknown").
    static const QStringList& all_permissions();
    static QStringList role_permissions(const QString& role);
    static const std::vector<PageAccess>& pages();
};

}  // namespace talvor
