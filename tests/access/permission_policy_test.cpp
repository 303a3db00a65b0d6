/*
 * Checks PermissionService's fixed policy: 58 permissions, all held by admin, a given 21 held by
 * kasir, and none held by a revoked session or an unknown role. It also covers which of pages 0 to
 * 11 each role may open, how roles and sessions are normalised, and that require() looks at the
 * session before the role. The last test covers require_owned_open_shift, which passes only the
 * owner of the open cashier shift who also holds the permission. The fixtures clear the global
 * session registry so sessions issued by one test never reach another.
 */
#include <QSet>
#include <vector>

#include "access/permission_service.h"
#include "models/shift_model.h"
#include "support/users_test_fixture.h"
#include "utils/errors.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

// The refusal for a missing or revoked session, which every check raises before it looks at the
// role.
const QString kInactive = u"Session sudah tidak aktif. Silakan masuk kembali."_s;

class PermissionPolicyTest : public ::testing::Test {
  protected:
    void SetUp() override { SessionRegistry::clear(); }
    void TearDown() override { SessionRegistry::clear(); }
};

TEST_F(PermissionPolicyTest, PermissionsAndPagesPerRole) {
    // Kasir's exact set; every other name in all_permissions() must be refused for kasir.
    const QSet<QString> kasir_holds{
        u"cash.view"_s,
        u"cash_movement.manual.basic"_s,
        u"cashier.access"_s,
        u"manual_discount.apply"_s,
        u"member.read"_s,
        u"member_points.redeem"_s,
        u"member_points.view"_s,
        u"member_price.view"_s,
        u"operating_expense.create"_s,
        u"operating_expense.post"_s,
        u"operating_expense.view"_s,
        u"product.read"_s,
        u"promotion.view"_s,
        u"return.request"_s,
        u"sale.create"_s,
        u"shift.close_own"_s,
        u"shift.open_own"_s,
        u"shift.view_own"_s,
        u"stock_adjustment.create"_s,
        u"stock_count.create"_s,
        u"stock_count.view"_s,
    };
    const UserRef admin = SessionRegistry::issue({1, u"sari"_s, u"admin"_s, false});
    const UserRef kasir = SessionRegistry::issue({2, u"andi"_s, u"kasir"_s, false});
    const UserRef revoked = SessionRegistry::issue({3, u"lama"_s, u"admin"_s, false});
    SessionRegistry::revoke(revoked);

    const QStringList all = PermissionService::all_permissions();
    // ASSERT stops the test here, so the loop never runs against a list of the wrong size.
    ASSERT_EQ(all.size(), 58);
    EXPECT_EQ(PermissionService::role_permissions(u"kasir"_s).size(), 21);
    for (const QString& permission : all) {
        SCOPED_TRACE(permission.toStdString());
        EXPECT_TRUE(PermissionService::has_permission(admin, permission));
        EXPECT_EQ(PermissionService::has_permission(kasir, permission), kasir_holds.contains(permission));
        EXPECT_FALSE(PermissionService::has_permission(revoked, permission));
        // An unknown role holds nothing, while a role name with spaces or capitals is normalised
        // first and still matches admin.
        EXPECT_FALSE(PermissionService::role_has_permission(u"owner"_s, permission));
        EXPECT_TRUE(PermissionService::role_has_permission(u" Admin "_s, permission));
    }
    // A name outside the catalogue is refused even for admin.
    EXPECT_FALSE(PermissionService::has_permission(admin, u"user.delete"));

    struct PageCase {
        int index;
        bool kasir;
    };
    // Kasir may open only pages 2, 3, 8 and 10; admin may open all twelve.
    const std::vector<PageCase> pages{{0, false}, {1, false}, {2, true}, {3, true},  {4, false}, {5, false},
                                      {6, false}, {7, false}, {8, true}, {9, false}, {10, true}, {11, false}};
    for (const PageCase& page : pages) {
        EXPECT_TRUE(PermissionService::can_open_page(admin, page.index)) << page.index;
        EXPECT_EQ(PermissionService::can_open_page(kasir, page.index), page.kasir) << page.index;
        EXPECT_FALSE(PermissionService::can_open_page(revoked, page.index)) << page.index;
    }
    // Indexes outside 0 to 11 are refused even for admin.
    for (const int outside : {-1, 12}) {
        EXPECT_FALSE(PermissionService::can_open_page(admin, outside)) << outside;
    }
    EXPECT_EQ(PermissionService::default_page(admin), 0);
    // Kasir's default is page 2, the first page in the table it may open; a revoked session has no
    // default page.
    EXPECT_EQ(PermissionService::default_page(kasir), 2);
    EXPECT_EQ(PermissionService::default_page(revoked), std::nullopt);
}

TEST_F(PermissionPolicyTest, RoleAndUserNormalisation) {
    // Roles are trimmed and lowercased, so a tab or outer spaces are fine, but an inner space, an
    // empty string or any other name becomes "unknown".
    const std::vector<std::pair<QString, QString>> roles{
        {u"admin"_s, u"admin"_s},   {u" Admin "_s, u"admin"_s}, {u"KASIR\t"_s, u"kasir"_s},
        {u"owner"_s, u"unknown"_s}, {u""_s, u"unknown"_s},      {u"adm in"_s, u"unknown"_s},
    };
    for (const auto& [role, expected] : roles) {
        EXPECT_EQ(PermissionService::normalize_role(role), expected) << role.toStdString();
    }
    const UserRef session = SessionRegistry::issue({9, u"budi"_s, u"kasir"_s, true});
    const NormalizedUser active = PermissionService::normalize_user(session);
    EXPECT_EQ(active.id, 9);
    EXPECT_EQ(active.username, u"budi"_s);
    EXPECT_EQ(active.role, u"kasir"_s);
    EXPECT_TRUE(active.must_change_password);
    EXPECT_EQ(active.session, session);

    // A copy with equal fields is not the object the registry issued, so, like a null session, it
    // normalises to an anonymous user with no session.
    const UserRef copy = std::make_shared<const UserSession>(*session);
    for (const UserRef& nobody : {copy, UserRef{}}) {
        const NormalizedUser anonymous = PermissionService::normalize_user(nobody);
        EXPECT_EQ(anonymous.id, std::nullopt);
        EXPECT_TRUE(anonymous.username.isEmpty());
        EXPECT_EQ(anonymous.role, u"unknown"_s);
        EXPECT_FALSE(anonymous.must_change_password);
        EXPECT_FALSE(anonymous.session);
    }
}

TEST_F(PermissionPolicyTest, RequireChecksTheSessionBeforeTheRole) {
    const UserRef admin = SessionRegistry::issue({1, u"sari"_s, u"admin"_s, false});
    const UserRef kasir = SessionRegistry::issue({2, u"andi"_s, u"kasir"_s, false});
    SessionRegistry::revoke(admin);
    struct Case {
        const char* label;
        UserRef user;
        QString permission;
        std::optional<QString> error;
    };
    // The revoked admin gets the inactive message even for a permission its role holds. An unknown
    // permission gets the same denial as a missing one.
    const std::vector<Case> cases{
        {"revoked admin", admin, u"dashboard.view"_s, kInactive},
        {"nobody", nullptr, u"product.read"_s, kInactive},
        {"kasir without the right", kasir, u"product.manage"_s, PermissionService::kDeniedMessage},
        {"unknown permission", kasir, u"product.delete"_s, PermissionService::kDeniedMessage},
        {"kasir with the right", kasir, u"sale.create"_s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            // require returns true when allowed. When it throws, "(allowed)" stands in for a
            // missing expected error, so an unexpected refusal still fails the comparison.
            EXPECT_TRUE(PermissionService::require(c.user, c.permission));
            EXPECT_FALSE(c.error);
        } catch (const PermissionError& error) {
            EXPECT_EQ(error.message(), c.error.value_or(u"(allowed)"_s));
        }
    }
}

class OwnedShiftTest : public testing::UsersDatabaseTest {
  protected:
    // Inserts an OPEN shift row directly, so the test does not depend on the service that opens
    // shifts.
    void open_shift(std::int64_t user_id, const QString& username) {
        cursor().execute(
            u"INSERT INTO cashier_shifts (user_id, username_snapshot, role_snapshot, opening_cash, "
            u"opened_at, status, opened_by) VALUES (?, ?, 'kasir', 100000, ?, 'OPEN', ?)"_s,
            {QVariant::fromValue(user_id), username, u"2025-05-05 07:00:00"_s, QVariant::fromValue(user_id)});
    }
};

TEST_F(OwnedShiftTest, OnlyTheOwnersOpenShiftPasses) {
    const std::int64_t andi_id = add_user(u"andi"_s, u"kasir"_s).id;
    const std::int64_t dewi_id = add_user(u"dewi"_s, u"kasir"_s).id;
    const UserRef andi = session_for(andi_id, u"andi"_s, u"kasir"_s);
    const UserRef dewi = session_for(dewi_id, u"dewi"_s, u"kasir"_s);
    const UserRef gone = session_for(andi_id, u"andi"_s, u"kasir"_s);
    SessionRegistry::revoke(gone);

    const QString nobody_open = u"Belum ada shift aktif. Buka shift terlebih dahulu."_s;
    // With no open shift at all, the refusal is a ValueError, not a PermissionError.
    EXPECT_EQ(testing::refusal_message<ValueError>(
                  [&] { require_owned_open_shift(andi, cursor(), u"cash_movement.manual.basic"); }),
              nobody_open);

    open_shift(andi_id, u"andi"_s);
    // The owner with the permission gets the shift row itself back.
    const Row shift = require_owned_open_shift(andi, cursor(), u"cash_movement.manual.basic");
    EXPECT_EQ(shift.integer(u"user_id"_s), andi_id);
    EXPECT_EQ(shift.text(u"status"_s), u"OPEN"_s);

    struct Case {
        const char* label;
        UserRef user;
        QStringView permission;
        QString message;
    };
    // Each refusal is a PermissionError: another user's shift, a permission the kasir lacks, and
    // an ended session. An ended session gets a different message depending on whether a
    // permission is given.
    const std::vector<Case> refusals{
        {"colleague holds the shift", dewi, u"cash_movement.manual.basic",
         u"Shift aktif dimiliki oleh pengguna lain. Gunakan akun pemilik shift atau selesaikan shift "
         u"tersebut "
         u"melalui alur yang sah."_s},
        {"permission missing", andi, u"cash_movement.manual.admin", PermissionService::kDeniedMessage},
        {"ended session with a permission", gone, u"cash.view", kInactive},
        {"ended session without a permission", gone, {}, u"Session pengguna tidak valid."_s},
    };
    for (const Case& c : refusals) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(testing::refusal_message<PermissionError>(
                      [&] { require_owned_open_shift(c.user, cursor(), c.permission); }),
                  c.message);
    }
}

}  // namespace
}  // namespace talvor
