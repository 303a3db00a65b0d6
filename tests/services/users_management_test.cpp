/*
 * Tests the user management service on a users database fixture: creating users, resetting
 * passwords, turning accounts on and off, and listing them, all through an admin session opened in
 * SetUp. A successful operation writes the user row, its JSON profile and an audit row. Calls
 * refused for permission or for bad input leave the user and audit counts unchanged. Deactivation
 * and password resets also end the target's sessions through the session registry, and
 * deactivation is refused unless another administrator who can still log in remains.
 */
#include <functional>
#include <vector>

#include "access/permission_service.h"
#include "models/user_model.h"
#include "services/user_management_service.h"
#include "support/users_test_fixture.h"
#include "utils/errors.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

// Fourteen characters, past the eight-character minimum the validation cases check.
const QString kPassword = u"Rahasia-Toko-1"_s;
// Compared exactly, so a change to the service's wording has to be made here too.
const QString kOnlyAdmin = u"Satu-satunya Admin aktif tidak dapat dinonaktifkan."_s;
const QString kOwnAccount = u"Akun yang sedang digunakan tidak dapat dinonaktifkan."_s;

class UserManagementTest : public testing::UsersDatabaseTest {
  protected:
    // The admin is added and logged in before each test, so the users table starts with one row.
    void SetUp() override {
        UsersDatabaseTest::SetUp();
        admin_id_ = add_user(u"sari"_s, u"admin"_s).id;
        admin_ = session_for(admin_id_, u"sari"_s, u"admin"_s);
    }
    UserManagementService service() const { return UserManagementService(admin_); }
    int user_count() { return cursor().scalar(u"SELECT COUNT(*) FROM users"_s).toInt(); }

    std::int64_t admin_id_ = 0;
    UserRef admin_;
};

// Runs the call and returns the ValueError message, or nothing when it succeeded.
std::optional<QString> value_error_of(const std::function<void()>& call) {
    try {
        call();
    } catch (const ValueError& error) {
        return error.message();
    }
    return std::nullopt;
}

TEST_F(UserManagementTest, CreateUserValidatesThenWritesUserProfileAndAudit) {
    struct Case {
        QString username, name, role, password, confirm;
        QString message;
    };
    // Each case breaks one rule. A tab counts as whitespace in the username, and a blank username
    // gets the same message as one with spaces. Only admin and kasir are accepted roles, and six
    // characters is too short.
    const std::vector<Case> invalid{
        {u"budi"_s, u"Budi"_s, u"kasir"_s, kPassword, kPassword + u"x"_s,
         u"Konfirmasi password tidak sama."_s},
        {u"budi santoso"_s, u"Budi"_s, u"kasir"_s, kPassword, kPassword,
         u"Username wajib diisi tanpa spasi."_s},
        {u"budi\tsantoso"_s, u"Budi"_s, u"kasir"_s, kPassword, kPassword,
         u"Username wajib diisi tanpa spasi."_s},
        {u"   "_s, u"Budi"_s, u"kasir"_s, kPassword, kPassword, u"Username wajib diisi tanpa spasi."_s},
        {u"budi"_s, u"  "_s, u"kasir"_s, kPassword, kPassword, u"Nama wajib diisi."_s},
        {u"budi"_s, u"Budi"_s, u"owner"_s, kPassword, kPassword, u"Peran harus Admin atau Kasir."_s},
        {u"budi"_s, u"Budi"_s, u"kasir"_s, u"pendek"_s, u"pendek"_s, u"Password minimal 8 karakter."_s},
    };
    for (const Case& c : invalid) {
        EXPECT_EQ(
            value_error_of([&] { service().create_user(c.username, c.name, c.role, c.password, c.confirm); }),
            c.message);
    }
    // Every invalid case was refused before writing: only the admin row exists and no audit was
    // written.
    EXPECT_EQ(user_count(), 1);
    EXPECT_EQ(audit_count(), 0);

    // Surrounding spaces are trimmed from username, name and role, and the role is lower-cased, so
    // Kasir becomes kasir; the accented letters in the name are kept.
    const std::int64_t id =
        service().create_user(u" budi "_s, u" Dédé Sutisna "_s, u" Kasir "_s, kPassword, kPassword);
    const Row row = user_row(id);
    EXPECT_EQ(row.text(u"username"_s), u"budi"_s);
    EXPECT_EQ(row.text(u"role"_s), u"kasir"_s);
    // New accounts are flagged to change their password.
    EXPECT_EQ(row.integer(u"must_change_password"_s), 1);
    EXPECT_EQ(row.text(u"created_at"_s), u"2025-05-05 07:30:00"_s);
    // Hashed with scrypt, with its parameters written in the stored prefix.
    EXPECT_TRUE(row.text(u"password_hash"_s).startsWith(u"scrypt$v=1$n=16384$r=8$p=1$"_s));
    // Profile JSON has its keys sorted.
    EXPECT_EQ(profile_text(id), u"{\"is_active\":true,\"name\":\"Dédé Sutisna\"}"_s);

    const std::vector<Row> audit = audit_rows(u"USER_CREATE"_s);
    ASSERT_EQ(audit.size(), 1u);
    EXPECT_EQ(audit[0].integer(u"user_id"_s), admin_id_);
    EXPECT_EQ(audit[0].text(u"module"_s), u"user_management"_s);
    EXPECT_EQ(audit[0].text(u"record_id"_s), QString::number(id));
    // The sanitiser drops must_change_password (it contains "password").
    EXPECT_EQ(audit[0].text(u"new_value"_s), u"{\"role\":\"kasir\",\"username\":\"budi\"}"_s);

    // A taken name fails on the unique constraint and leaves nothing behind.
    EXPECT_THROW(service().create_user(u"budi"_s, u"Budi Lain"_s, u"admin"_s, kPassword, kPassword, false),
                 IntegrityError);
    EXPECT_EQ(user_count(), 2);
    EXPECT_EQ(audit_count(), 1);
}

TEST_F(UserManagementTest, EveryOperationNeedsAnActiveUserManager) {
    const std::int64_t kasir_id = add_user(u"andi"_s, u"kasir"_s).id;
    const std::optional<QString> profile_before = profile_text(kasir_id);
    const UserRef kasir = session_for(kasir_id, u"andi"_s, u"kasir"_s);
    const UserRef ended = session_for(admin_id_, u"sari"_s, u"admin"_s);
    // Only this second session of the admin is revoked, so it stands for a logged-out caller whose
    // role would otherwise allow everything.
    SessionRegistry::revoke(ended);

    const std::vector<std::function<void(const UserManagementService&)>> operations{
        [](const UserManagementService& s) { s.list_users(); },
        [](const UserManagementService& s) {
            s.create_user(u"baru"_s, u"Baru"_s, u"kasir"_s, kPassword, kPassword);
        },
        [&](const UserManagementService& s) { s.reset_password(kasir_id, kPassword, kPassword); },
        [&](const UserManagementService& s) { s.set_active(kasir_id, false); },
    };
    // A cashier is denied for lacking the permission; the revoked admin session is refused for
    // having ended.
    const std::vector<std::pair<UserRef, QString>> callers{
        {kasir, PermissionService::kDeniedMessage},
        {ended, u"Session sudah tidak aktif. Silakan masuk kembali."_s},
    };
    for (const auto& [caller, message] : callers) {
        for (const auto& operation : operations) {
            // Names the caller in the failure output.
            SCOPED_TRACE(caller->username.toStdString());
            EXPECT_EQ(
                testing::refusal_message<PermissionError>([&] { operation(UserManagementService(caller)); }),
                message);
        }
    }
    // No refused call wrote an audit row or changed the cashier's profile.
    EXPECT_EQ(audit_count(), 0);
    EXPECT_EQ(profile_text(kasir_id), profile_before);
}

TEST_F(UserManagementTest, LastAdministratorGuardCountsOnlyAdminsWhoCanLogIn) {
    const std::int64_t target = add_user(u"budi"_s, u"admin"_s).id;
    const std::int64_t third = add_user(u"cici"_s, u"kasir"_s).id;
    const QString active = u"{\"name\":\"X\",\"is_active\":true}"_s;
    const QString inactive = u"{\"name\":\"X\",\"is_active\":false}"_s;
    const QString unreadable = u"{\"name\":"_s;
    // Shaped like a scrypt hash but cut short; the cases treat it as unusable for login.
    const QString truncated = u"scrypt$v=1$n=16384$r=8$p=1$AAECAwQFBgcICQoLDA0ODw=="_s;
    struct Case {
        const char* label;
        QString acting_profile;  // the acting admin's own profile; its session stays open
        QString third_role;
        QString third_profile;
        std::optional<QString> error;
        std::optional<QString> third_hash = std::nullopt;  // absent: the hash it was made with
    };
    // Deactivating budi is allowed only if an administrator other than budi can still log in: an
    // active, readable profile, a role that reads admin once trimmed and lower-cased, and a usable
    // password hash. The acting admin counts only through its profile, not its open session. A
    // legacy digest still counts; an empty, truncated or unknown-scheme hash does not.
    const std::vector<Case> cases{
        {"two admins able to log in", active, u"kasir"_s, active, std::nullopt},
        {"acting admin deactivated meanwhile", inactive, u"kasir"_s, active, kOnlyAdmin},
        {"acting admin's profile unreadable", unreadable, u"kasir"_s, active, kOnlyAdmin},
        {"other admin's profile unreadable", inactive, u"admin"_s, unreadable, kOnlyAdmin},
        {"other admin inactive", inactive, u"admin"_s, inactive, kOnlyAdmin},
        {"other admin with a padded role", inactive, u" Admin "_s, active, std::nullopt},
        {"other admin without a password hash", inactive, u"admin"_s, active, kOnlyAdmin, u""_s},
        {"other admin with a truncated hash", inactive, u"admin"_s, active, kOnlyAdmin, truncated},
        {"other admin with an unknown scheme", inactive, u"admin"_s, active, kOnlyAdmin,
         u"bcrypt$2b$12$abcdefghijklmnopqrstuv"_s},
        {"other admin with a legacy digest", inactive, u"admin"_s, active, std::nullopt,
         testing::legacy_hash(kPassword)},
    };
    // Saved so that cases without third_hash restore the third user's own hash.
    const QString third_made_hash = user_row(third).text(u"password_hash"_s);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Every field is set again on each pass, and budi is made active again, so no case depends
        // on the one before.
        set_profile_text(admin_id_, c.acting_profile);
        set_profile_text(target, active);
        cursor().execute(u"UPDATE users SET role = ?, password_hash = ? WHERE id = ?"_s,
                         {c.third_role, c.third_hash.value_or(third_made_hash), QVariant::fromValue(third)});
        set_profile_text(third, c.third_profile);
        EXPECT_EQ(value_error_of([&] { service().set_active(target, false); }), c.error);
        // A refusal leaves the target active and a success deactivates it, so its activity has to
        // match whether an error came back.
        const bool still_active = UserModel::parse_profile(profile_text(target), u"budi"_s).is_active;
        EXPECT_EQ(still_active, c.error.has_value());
    }

    set_profile_text(admin_id_, active);
    // Deactivating one's own account is refused with its own message.
    EXPECT_EQ(value_error_of([&] { service().set_active(admin_id_, false); }), kOwnAccount);
    // An inactive administrator can always come back, even when nobody else can log in.
    set_profile_text(admin_id_, inactive);
    set_profile_text(target, inactive);
    EXPECT_EQ(value_error_of([&] { service().set_active(target, true); }), std::nullopt);
    // An id with no user is reported as not found.
    EXPECT_EQ(value_error_of([&] { service().set_active(target + 100, true); }),
              u"Pengguna tidak ditemukan."_s);
}

TEST_F(UserManagementTest, DeactivationEndsTheUsersSessionsAndReactivationKeepsTheName) {
    const std::int64_t kasir_id = add_user(u"andi"_s, u"kasir"_s).id;
    set_profile_text(kasir_id, u"{\"name\":\"Andi Wijaya\",\"is_active\":true}"_s);
    const UserRef counter = session_for(kasir_id, u"andi"_s, u"kasir"_s);
    // Two sessions of the same user, to show that deactivation ends all of them.
    const UserRef back_office = session_for(kasir_id, u"andi"_s, u"kasir"_s);

    service().set_active(kasir_id, false);
    EXPECT_FALSE(SessionRegistry::is_active(counter));
    EXPECT_FALSE(SessionRegistry::is_active(back_office));
    EXPECT_TRUE(SessionRegistry::is_active(admin_));
    // The ended session gets the session message, not the permission denial.
    EXPECT_EQ(testing::refusal_message<PermissionError>(
                  [&] { PermissionService::require(counter, u"sale.create"); }),
              u"Session sudah tidak aktif. Silakan masuk kembali."_s);
    // Only is_active flips; the name stays in the profile.
    EXPECT_EQ(profile_text(kasir_id), u"{\"is_active\":false,\"name\":\"Andi Wijaya\"}"_s);

    service().set_active(kasir_id, true);
    EXPECT_EQ(profile_text(kasir_id), u"{\"is_active\":true,\"name\":\"Andi Wijaya\"}"_s);
    // Reactivation does not bring back ended sessions.
    EXPECT_FALSE(SessionRegistry::is_active(counter));

    const std::vector<Row> off = audit_rows(u"USER_DEACTIVATE"_s);
    const std::vector<Row> on = audit_rows(u"USER_REACTIVATE"_s);
    ASSERT_EQ(off.size(), 1u);
    ASSERT_EQ(on.size(), 1u);
    EXPECT_EQ(off[0].integer(u"user_id"_s), admin_id_);
    EXPECT_EQ(off[0].text(u"record_id"_s), QString::number(kasir_id));
    // Audit values hold only is_active, before and after.
    EXPECT_EQ(off[0].text(u"old_value"_s), u"{\"is_active\":true}"_s);
    EXPECT_EQ(off[0].text(u"new_value"_s), u"{\"is_active\":false}"_s);
    EXPECT_EQ(on[0].text(u"old_value"_s), u"{\"is_active\":false}"_s);
    EXPECT_EQ(on[0].text(u"new_value"_s), u"{\"is_active\":true}"_s);
}

TEST_F(UserManagementTest, ResetAndDeactivationEndTheUsersSessionsOnly) {
    struct Case {
        const char* label;
        std::function<void(UserManagementService&, std::int64_t)> act;
        bool sessions_end;
    };
    const std::vector<Case> cases{
        {"password reset",
         [](UserManagementService& s, std::int64_t id) { s.reset_password(id, kPassword, kPassword); }, true},
        {"deactivation", [](UserManagementService& s, std::int64_t id) { s.set_active(id, false); }, true},
        {"reactivation", [](UserManagementService& s, std::int64_t id) { s.set_active(id, true); }, false},
        {"refused reset",
         [](UserManagementService& s, std::int64_t id) { s.reset_password(id, kPassword, u"x"_s); }, false},
    };
    const std::int64_t kasir_id = add_user(u"andi"_s, u"kasir"_s).id;
    const std::int64_t other_id = add_user(u"budi"_s, u"kasir"_s).id;
    // Fresh sessions on each pass; the revoke_user calls at the end clear them for the next case.
    // The reactivation case follows deactivation, so it really turns the account back on.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const UserRef counter = session_for(kasir_id, u"andi"_s, u"kasir"_s);
        const UserRef back_office = session_for(kasir_id, u"andi"_s, u"kasir"_s);
        const UserRef colleague = session_for(other_id, u"budi"_s, u"kasir"_s);
        // Kept in a variable because act takes a non-const reference.
        UserManagementService manager = service();
        try {
            c.act(manager, kasir_id);
        } catch (const ValueError&) {
            // The refusal itself is covered elsewhere; here only its effect on sessions counts.
        }
        EXPECT_EQ(SessionRegistry::is_active(counter), !c.sessions_end);
        EXPECT_EQ(SessionRegistry::is_active(back_office), !c.sessions_end);
        EXPECT_TRUE(SessionRegistry::is_active(colleague));
        EXPECT_TRUE(SessionRegistry::is_active(admin_));
        SessionRegistry::revoke_user(kasir_id);
        SessionRegistry::revoke_user(other_id);
    }
}

TEST_F(UserManagementTest, ResetPasswordForcesAChange) {
    // Stored with a legacy digest, so the reset can be shown to replace it with the current
    // scheme.
    const std::int64_t kasir_id = legacy_user(u"andi"_s, testing::legacy_hash(u"lama-sekali"_s), u"kasir"_s);
    EXPECT_EQ(value_error_of([&] { service().reset_password(kasir_id, kPassword, u"lain"_s); }),
              u"Konfirmasi password tidak sama."_s);
    EXPECT_EQ(value_error_of([&] { service().reset_password(kasir_id, u"pendek"_s, u"pendek"_s); }),
              u"Password minimal 8 karakter."_s);
    EXPECT_EQ(value_error_of([&] { service().reset_password(kasir_id + 100, kPassword, kPassword); }),
              u"Pengguna tidak ditemukan."_s);
    // None of the three refusals wrote an audit row.
    EXPECT_EQ(audit_count(), 0);

    service().reset_password(kasir_id, kPassword, kPassword);
    const Row row = user_row(kasir_id);
    // After a reset the user must change the password, the new password verifies, and the hash is
    // no longer in the legacy form.
    EXPECT_EQ(row.integer(u"must_change_password"_s), 1);
    EXPECT_TRUE(UserModel::verify_password(kPassword, row.text(u"password_hash"_s)));
    EXPECT_FALSE(UserModel::is_legacy_hash(row.text(u"password_hash"_s)));
    const std::vector<Row> audit = audit_rows(u"USER_PASSWORD_RESET"_s);
    ASSERT_EQ(audit.size(), 1u);
    // The audit holds only the username and no password data.
    EXPECT_EQ(audit[0].text(u"new_value"_s), u"{\"username\":\"andi\"}"_s);
}

TEST_F(UserManagementTest, ListShowsProfilesAndLastLoginInNameOrder) {
    // Sorting is by lower-cased username, not display name: Budi Besar would sort after budi, yet
    // upper comes first because of its lower id.
    const std::int64_t upper = add_user(u"Budi"_s, u"kasir"_s).id;
    const std::int64_t lower = add_user(u"budi"_s, u"kasir"_s).id;
    const std::int64_t andi = legacy_user(u"andi"_s, u"x"_s, u"kasir"_s);  // no profile
    set_profile_text(upper, u"{\"name\":\"Budi Besar\",\"is_active\":false}"_s);
    // Unreadable profile: the list shows this user as active under the username, while the
    // last-admin guard treats such a profile as unable to log in.
    set_profile_text(lower, u"not json"_s);
    // Writes login audit rows directly. The last login is the latest LOGIN_SUCCESS, so the failed
    // attempt on 4 May is ignored and 3 May is shown.
    const auto login_row = [&](std::int64_t user_id, const QString& action, const QString& at) {
        cursor().execute(
            u"INSERT INTO audit_logs (user_id, username_snapshot, role_snapshot, action, module, "
            u"created_at) VALUES (?, 'x', 'kasir', ?, 'auth', ?)"_s,
            {QVariant::fromValue(user_id), action, at});
    };
    login_row(andi, u"LOGIN_SUCCESS"_s, u"2025-05-01 08:00:00"_s);
    login_row(andi, u"LOGIN_SUCCESS"_s, u"2025-05-03 08:00:00"_s);
    login_row(andi, u"LOGIN_FAILED"_s, u"2025-05-04 08:00:00"_s);

    const std::vector<UserListEntry> users = service().list_users();
    ASSERT_EQ(users.size(), 4u);
    EXPECT_EQ(users[0].id, andi);
    EXPECT_EQ(users[0].name, u"andi"_s);  // no profile: the user name, active
    EXPECT_TRUE(users[0].is_active);
    EXPECT_EQ(users[0].last_login, u"2025-05-03 08:00:00"_s);
    EXPECT_EQ(users[1].id, upper);  // same lower-cased name: lower id first
    EXPECT_EQ(users[1].name, u"Budi Besar"_s);
    EXPECT_FALSE(users[1].is_active);
    EXPECT_EQ(users[2].id, lower);
    EXPECT_EQ(users[2].name, u"budi"_s);  // unreadable profile lists as the user name, active
    EXPECT_TRUE(users[2].is_active);
    EXPECT_EQ(users[2].last_login, std::nullopt);
    // sari sorts last by username.
    EXPECT_EQ(users[3].id, admin_id_);
    EXPECT_EQ(users[3].role, u"admin"_s);
}

}  // namespace
}  // namespace talvor
