/*
 * Decides authorisation from a fixed table of permission names, each flagged for whether "kasir"
 * holds it; "admin" holds every listed name and "unknown" holds none. normalize_user turns a
 * session into a NormalizedUser only while SessionRegistry still reports it active, so every user
 * check first consults the live-session table. has_permission, require and can_open_page all
 * reduce to role_has_permission. pages maps sidebar indices to the permission each one needs.
 */
#include "access/permission_service.h"

#include <algorithm>
#include <array>

#include "database/connection.h"
#include "utils/errors.h"

namespace talvor {
namespace {

struct PermissionEntry {
    QStringView name;
    bool kasir;  // the administrator holds every permission
};

// Listed in name order; all_permissions and role_permissions return names in this order. A name
// absent here is denied to every role, admin included.
constexpr std::array<PermissionEntry, 58> kPermissions{{
    {u"audit.view", false},
    {u"backup.manage", false},
    {u"cash.view", true},
    {u"cash_movement.manual.admin", false},
    {u"cash_movement.manual.basic", true},
    {u"cashier.access", true},
    {u"dashboard.view", false},
    {u"debt.manage", false},
    {u"expense_category.manage", false},
    {u"inventory.manage", false},
    {u"inventory_cost.view", false},
    {u"manual_discount.apply", true},
    {u"member.manage", false},
    {u"member.read", true},
    {u"member_points.redeem", true},
    {u"member_points.view", true},
    {u"member_price.manage", false},
    {u"member_price.view", true},
    {u"operating_expense.create", true},
    {u"operating_expense.post", true},
    {u"operating_expense.view", true},
    {u"product.deactivate", false},
    {u"product.manage", false},
    {u"product.reactivate", false},
    {u"product.read", true},
    {u"promotion.manage", false},
    {u"promotion.view", true},
    {u"purchase_receipt.create", false},
    {u"purchase_receipt.view", false},
    {u"purchasing.manage", false},
    {u"purchasing.view", false},
    {u"report.view", false},
    {u"return.manage", false},
    {u"return.request", true},
    {u"sale.create", true},
    {u"settings.manage", false},
    {u"shift.close_any", false},
    {u"shift.close_own", true},
    {u"shift.open_own", true},
    {u"shift.view_own", true},
    {u"stock_adjustment.create", true},
    {u"stock_count.create", true},
    {u"stock_count.draft_correct", false},
    {u"stock_count.view", true},
    {u"supervisor_pin.authorize_manual_discount", false},
    {u"supervisor_pin.authorize_operating_expense", false},
    {u"supervisor_pin.authorize_return", false},
    {u"supervisor_pin.authorize_stock_adjustment", false},
    {u"supervisor_pin.manage", false},
    {u"supplier_credit.apply", false},
    {u"supplier_payable.create", false},
    {u"supplier_payable.pay", false},
    {u"supplier_payable.view", false},
    {u"supplier_return.complete", false},
    {u"supplier_return.create", false},
    {u"supplier_return.view", false},
    {u"transaction.view", false},
    {u"user.manage", false},
}};

// Linear scan with an exact, case-sensitive match; returns nullptr for any unlisted name.
const PermissionEntry* find_permission(QStringView name) {
    const auto found = std::find_if(kPermissions.begin(), kPermissions.end(),
                                    [name](const PermissionEntry& entry) { return entry.name == name; });
    return found == kPermissions.end() ? nullptr : &*found;
}

}  // namespace

// Example: " KASIR " becomes "kasir", while "manager" or an empty string becomes "unknown".
QString PermissionService::normalize_role(const QString& role) {
    const QString normalized = role.trimmed().toLower();
    if (normalized == kRoleAdmin || normalized == kRoleKasir) return normalized;
    return kRoleUnknown;
}

NormalizedUser PermissionService::normalize_user(const UserRef& user) {
    // Null, revoked and never-issued sessions all yield the default NormalizedUser, whose session
    // is null. The role is normalised again even though issue already stored it trimmed and
    // lower-cased.
    if (!SessionRegistry::is_active(user)) return NormalizedUser{};
    return NormalizedUser{user->id, user->username, normalize_role(user->role), user->must_change_password,
                          user};
}

// Example: "kasir" with "report.view" finds a false flag and returns false, while "admin" returns
// true; both get false for a name not in the table.
bool PermissionService::role_has_permission(const QString& role, QStringView permission) {
    const QString normalized = normalize_role(role);
    if (normalized == kRoleUnknown) return false;
    const PermissionEntry* entry = find_permission(permission);
    if (!entry) return false;
    return normalized == kRoleAdmin || entry->kasir;
}

bool PermissionService::has_permission(const UserRef& user, QStringView permission) {
    return role_has_permission(normalize_user(user).role, permission);
}

// A null session marks an inactive caller, so the inactive message is thrown before any role
// check.
bool PermissionService::require(const UserRef& user, QStringView permission) {
    const NormalizedUser normalized = normalize_user(user);
    if (!normalized.session) throw PermissionError(SessionRegistry::kInactiveMessage);
    if (!role_has_permission(normalized.role, permission)) throw PermissionError(kDeniedMessage);
    return true;
}

const std::vector<PageAccess>& PermissionService::pages() {
    // Built once on first call; each row's index equals its position, and can_open_page looks rows
    // up by position.
    static const std::vector<PageAccess> table{
        {0, QStringLiteral("Dashboard"), QStringLiteral("dashboard.view")},
        {1, QStringLiteral("Produk"), QStringLiteral("product.manage")},
        {2, QStringLiteral("Kasir"), QStringLiteral("cashier.access")},
        {3, QStringLiteral("Stok"), QStringLiteral("stock_count.view")},
        {4, QStringLiteral("Member"), QStringLiteral("member.manage")},
        {5, QStringLiteral("Laporan"), QStringLiteral("report.view")},
        {6, QStringLiteral("Transaksi"), QStringLiteral("transaction.view")},
        {7, QStringLiteral("Hutang"), QStringLiteral("debt.manage")},
        {8, QStringLiteral("Retur"), QStringLiteral("return.request")},
        {9, QStringLiteral("Pengaturan"), QStringLiteral("settings.manage")},
        {10, QStringLiteral("Kas"), QStringLiteral("cash.view")},
        {11, QStringLiteral("Pembelian"), QStringLiteral("purchasing.view")},
    };
    return table;
}

bool PermissionService::can_open_page(const UserRef& user, int page_index) {
    const auto& table = pages();
    // Out-of-range indices, negative ones included, are refused before indexing.
    if (page_index < 0 || page_index >= static_cast<int>(table.size())) return false;
    return has_permission(user, table[static_cast<std::size_t>(page_index)].permission);
}

// Chooses by role alone, not through can_open_page: admin gets kDashboardPage, "kasir" gets
// kCashierPage, and nobody gets nullopt.
std::optional<int> PermissionService::default_page(const UserRef& user) {
    const QString role = normalize_user(user).role;
    if (role == kRoleAdmin) return kDashboardPage;
    if (role == kRoleKasir) return kCashierPage;
    return std::nullopt;
}

const QStringList& PermissionService::all_permissions() {
    // Filled once, in table order, by an immediately invoked lambda on first use.
    static const QStringList names = [] {
        QStringList list;
        for (const PermissionEntry& entry : kPermissions)
            list.append(entry.name.toString());
        return list;
    }();
    return names;
}

// Passes the role unnormalised, since role_has_permission normalises it; "unknown" or any
// unrecognised role yields an empty list.
QStringList PermissionService::role_permissions(const QString& role) {
    QStringList names;
    for (const PermissionEntry& entry : kPermissions) {
        if (role_has_permission(role, entry.name)) names.append(entry.name.toString());
    }
    return names;
}

}  // namespace talvor
