/*
 * Drives AuthService login, logout and change_password against the users fixture and checks the
 * stored user rows and audit rows each call leaves behind. Legacy digests are rewritten to
 * full-cost scrypt hashes on a successful login, while default passwords set the must-change flag.
 * Every refused login costs exactly one derivation and writes the same anonymous failure row.
 * Logout is matched by session object, and a broken audit table blocks neither login nor logout.
 * Password changes are refused in a fixed order of checks.
 */
#include <QStringList>
#include <vector>

#include "services/auth_service.h"
#include "support/users_test_fixture.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

// Cheap stored hashes (n=1024, computed independently) so the tests do not pay for full-cost
// derivations where the cost is not what is being tested.
const QString kCheapHash =
    u"scrypt$v=1$n=1024$r=8$p=1$AAECAwQFBgcICQoLDA0ODw==$uv6daeKmdBUaiK+U/e8i7HAIysIr50D3X5kEA3i/x2w="_s;
// The password that verifies against kCheapHash.
const QString kCheapPassword = u"rahasia-123"_s;
// Verifies "kasir123", which the deny list treats as a default password for user kasir.
const QString kCheapKasirDefaultHash =
    u"scrypt$v=1$n=1024$r=8$p=1$AAECAwQFBgcICQoLDA0ODw==$WPKBNwuJxdlOyOHxhxQtFMbx7hfwuLA+kQS2Cv/2V/k="_s;

class AuthLoginTest : public testing::UsersDatabaseTest {
  protected:
    AuthService auth_;
};

// Each case logs in twice: the first login replaces the legacy digest with a seven-field n=16384
// hash, and the second must verify against that new hash. "pendek" is six characters, under the
// eight the rules require, so its login still works but sets must_change_password.
TEST_F(AuthLoginTest, LegacyHashIsUpgradedAtLogin) {
    struct Case {
        QString username;
        QString password;
        bool must_change;
    };
    const std::vector<Case> cases{
        {u"andi"_s, u"rahasia-panjang"_s, false},
        // Too short for today's rules: the login works, the change becomes required.
        {u"budi"_s, u"pendek"_s, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.username.toStdString());
        const std::int64_t id = legacy_user(c.username, testing::legacy_hash(c.password), u"kasir"_s);
        const UserRef session = auth_.login(c.username, c.password);
        ASSERT_TRUE(session);
        EXPECT_EQ(session->must_change_password, c.must_change);

        const Row stored = user_row(id);
        const QStringList fields = stored.text(u"password_hash"_s).split(u'$');
        ASSERT_EQ(fields.size(), 7);
        EXPECT_EQ(fields.mid(0, 5), (QStringList{u"scrypt"_s, u"v=1"_s, u"n=16384"_s, u"r=8"_s, u"p=1"_s}));
        EXPECT_EQ(stored.integer(u"must_change_password"_s), c.must_change ? 1 : 0);
        // The next login verifies against the new hash.
        EXPECT_TRUE(auth_.login(c.username, c.password));
    }
    const std::vector<Row> success = audit_rows(u"LOGIN_SUCCESS"_s);
    // Two cases with two successful logins each give 4 rows.
    ASSERT_EQ(success.size(), 4u);
    EXPECT_EQ(success[0].text(u"username_snapshot"_s), u"andi"_s);
    EXPECT_EQ(success[0].text(u"role_snapshot"_s), u"kasir"_s);
    EXPECT_EQ(success[0].text(u"module"_s), u"auth"_s);
    EXPECT_EQ(success[0].text(u"record_type"_s), u"user"_s);
    // The record id is the user id written as text.
    EXPECT_EQ(success[0].text(u"record_id"_s), QString::number(success[0].integer(u"user_id"_s)));
    EXPECT_EQ(success[0].text(u"new_value"_s),
              u"{\"result\":\"success\",\"role\":\"kasir\",\"username\":\"andi\"}"_s);
    EXPECT_EQ(success[0].text(u"created_at"_s), u"2025-05-05 07:30:00"_s);
}

TEST_F(AuthLoginTest, DefaultPasswordForcesAChangeAndCannotBeSetAgain) {
    const std::int64_t admin = legacy_user(u"admin"_s, testing::legacy_hash(u"admin123"_s), u"admin"_s);
    const UserRef session = auth_.login(u"admin"_s, u"admin123"_s);
    ASSERT_TRUE(session);
    EXPECT_TRUE(session->must_change_password);
    EXPECT_EQ(user_row(admin).integer(u"must_change_password"_s), 1);

    // The new password equals both the current one and a default, and the default-password message
    // is the one returned. So the deny-list check runs before the "must differ from current" check
    // seen in ChangePasswordRefusalsInOrder.
    Outcome result = auth_.change_password(admin, u"admin123"_s, u"admin123"_s, u"admin123"_s);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, u"Password default tidak boleh digunakan kembali."_s);

    result = auth_.change_password(admin, u"admin123"_s, u"Gudang-Baru-9"_s, u"Gudang-Baru-9"_s);
    EXPECT_TRUE(result.ok);
    EXPECT_FALSE(result.message);
    EXPECT_EQ(user_row(admin).integer(u"must_change_password"_s), 0);
    EXPECT_FALSE(auth_.login(u"admin"_s, u"admin123"_s));
    const UserRef next = auth_.login(u"admin"_s, u"Gudang-Baru-9"_s);
    ASSERT_TRUE(next);
    EXPECT_FALSE(next->must_change_password);
    // The change writes no audit row of its own and leaves the session alone.
    EXPECT_TRUE(SessionRegistry::is_active(session));
    // A change writes no audit row, so only the three login attempts are counted.
    EXPECT_EQ(audit_count(), 3);  // success, failure with the old password, success
}

TEST_F(AuthLoginTest, DefaultPasswordOnAScryptHashRecordsTheFlag) {
    // Already a scrypt hash, so login records the flag but leaves the hash text unchanged, despite
    // its n=1024 differing from the n=16384 a new hash gets.
    const std::int64_t kasir = legacy_user(u"kasir"_s, kCheapKasirDefaultHash, u"kasir"_s);
    const UserRef session = auth_.login(u"kasir"_s, u"kasir123"_s);
    ASSERT_TRUE(session);
    EXPECT_TRUE(session->must_change_password);
    const Row stored = user_row(kasir);
    EXPECT_EQ(stored.integer(u"must_change_password"_s), 1);
    EXPECT_EQ(stored.text(u"password_hash"_s), kCheapKasirDefaultHash);
}

TEST_F(AuthLoginTest, EveryRefusalLooksTheSame) {
    // One account per refusal path: dewi is deactivated in her profile, eko's profile is not valid
    // JSON, fajar's role holds no session, gita's hash lacks its key field, hadi's is empty, and
    // indra keeps a legacy digest.
    legacy_user(u"andi"_s, kCheapHash, u"kasir"_s);
    const std::int64_t dewi = legacy_user(u"dewi"_s, kCheapHash, u"kasir"_s);
    set_profile_text(dewi, u"{\"name\":\"Dewi\",\"is_active\":false}"_s);
    const std::int64_t eko = legacy_user(u"eko"_s, kCheapHash, u"admin"_s);
    set_profile_text(eko, u"{rusak"_s);
    legacy_user(u"fajar"_s, kCheapHash, u"owner"_s);
    legacy_user(u"gita"_s, u"scrypt$v=1$n=1024$r=8$p=1$AAECAwQFBgcICQoLDA0ODw=="_s, u"admin"_s);
    legacy_user(u"hadi"_s, QString(), u"kasir"_s);
    legacy_user(u"indra"_s, testing::legacy_hash(kCheapPassword), u"kasir"_s);

    struct Case {
        const char* label;
        QString username;
        QString password;
    };
    const std::vector<Case> cases{
        {"wrong password", u"andi"_s, u"rahasia-124"_s},
        {"unknown user", u"siapa"_s, kCheapPassword},
        {"user names are case-sensitive", u"Andi"_s, kCheapPassword},
        {"deactivated account", u"dewi"_s, kCheapPassword},
        {"unreadable profile", u"eko"_s, kCheapPassword},
        {"role that holds no session", u"fajar"_s, kCheapPassword},
        {"truncated password hash", u"gita"_s, kCheapPassword},
        {"empty password hash", u"hadi"_s, kCheapPassword},
        {"wrong password on a legacy digest", u"indra"_s, u"rahasia-124"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each refusal does the work of one password check, so its timing tells nothing.
        const std::uint64_t derivations_before = password_hashing::derivation_count();
        EXPECT_FALSE(auth_.login(c.username, c.password));
        EXPECT_EQ(password_hashing::derivation_count() - derivations_before, 1u);
        const std::vector<Row> failed = audit_rows(u"LOGIN_FAILED"_s);
        ASSERT_FALSE(failed.empty());
        const Row& row = failed.back();
        // Failure rows never carry a user id, record id or real role, even for accounts that
        // exist, so a known name and an unknown one leave identical rows.
        EXPECT_TRUE(row.is_null(u"user_id"_s));
        EXPECT_EQ(row.text(u"username_snapshot"_s), c.username);
        EXPECT_EQ(row.text(u"role_snapshot"_s), u"unknown"_s);
        EXPECT_EQ(row.text(u"record_type"_s), u"user"_s);
        EXPECT_TRUE(row.is_null(u"record_id"_s));
        EXPECT_EQ(row.text(u"new_value"_s),
                  u"{\"result\":\"failed\",\"username\":\""_s + c.username + u"\"}"_s);
    }
    // One failure row per case, no success rows, and no session opened.
    EXPECT_EQ(audit_rows(u"LOGIN_FAILED"_s).size(), cases.size());
    EXPECT_TRUE(audit_rows(u"LOGIN_SUCCESS"_s).empty());
    EXPECT_EQ(SessionRegistry::active_count(), 0);
}

TEST_F(AuthLoginTest, LogoutEndsTheSessionOnce) {
    const std::int64_t id = legacy_user(u"andi"_s, kCheapHash, u"kasir"_s);
    // Surrounding blanks are trimmed from the user name, while letter case is not folded, as the
    // "Andi" refusal shows.
    const UserRef session = auth_.login(u"  andi "_s, kCheapPassword);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->username, u"andi"_s);

    // An equal copy is not the registered session object, so its logout is refused. The real
    // session logs out once, and a second attempt returns false and writes no second LOGOUT row.
    const UserRef copy = std::make_shared<const UserSession>(*session);
    EXPECT_FALSE(auth_.logout(copy));
    EXPECT_TRUE(auth_.logout(session));
    EXPECT_FALSE(SessionRegistry::is_active(session));
    EXPECT_FALSE(auth_.logout(session));

    const std::vector<Row> logouts = audit_rows(u"LOGOUT"_s);
    ASSERT_EQ(logouts.size(), 1u);
    EXPECT_EQ(logouts[0].integer(u"user_id"_s), id);
    EXPECT_EQ(logouts[0].text(u"username_snapshot"_s), u"andi"_s);
    EXPECT_EQ(logouts[0].text(u"old_value"_s), u"{\"session\":\"active\"}"_s);
    EXPECT_EQ(logouts[0].text(u"new_value"_s), u"{\"session\":\"closed\"}"_s);
}

TEST_F(AuthLoginTest, AnUnwritableAuditLogBlocksNeitherLoginNorLogout) {
    legacy_user(u"andi"_s, kCheapHash, u"kasir"_s);
    // With the audit table renamed, every audit write fails, yet login, refusal and logout still
    // give their usual results.
    cursor().execute(u"ALTER TABLE audit_logs RENAME TO audit_logs_away"_s);
    const UserRef session = auth_.login(u"andi"_s, kCheapPassword);
    ASSERT_TRUE(session);
    EXPECT_FALSE(auth_.login(u"andi"_s, u"salah-sekali"_s));
    EXPECT_TRUE(auth_.logout(session));
    EXPECT_FALSE(SessionRegistry::is_active(session));
}

TEST_F(AuthLoginTest, ChangePasswordRefusalsInOrder) {
    const QString current = u"rahasia-panjang"_s;
    const QString stored = testing::legacy_hash(current);
    // The trailing true leaves must_change_password at 1, which the final check expects to be
    // unchanged.
    const std::int64_t id = legacy_user(u"andi"_s, stored, u"kasir"_s, true);
    struct Case {
        std::int64_t user_id;
        QString current, new_password, confirm;
        QString message;
    };
    // Each case passes every earlier check, so the list fixes the order: user, current password,
    // blank, length, confirmation, then reuse. The blank case also has a mismatched confirmation,
    // yet the blank message wins.
    const std::vector<Case> cases{
        {id + 100, current, u"Baru-Sekali-1"_s, u"Baru-Sekali-1"_s, u"User tidak ditemukan."_s},
        {id, u"rahasia-salah"_s, u"Baru-Sekali-1"_s, u"Baru-Sekali-1"_s, u"Password lama tidak sesuai."_s},
        {id, current, u"        "_s, u"lain"_s, u"Password tidak boleh kosong."_s},
        {id, current, u"pendek"_s, u"lain"_s, u"Password minimal 8 karakter."_s},
        {id, current, u"Baru-Sekali-1"_s, u"Baru-Sekali-2"_s, u"Konfirmasi password tidak sama."_s},
        {id, current, current, current, u"Password baru harus berbeda dari password saat ini."_s},
    };
    for (const Case& c : cases) {
        const Outcome result = auth_.change_password(c.user_id, c.current, c.new_password, c.confirm);
        EXPECT_FALSE(result.ok) << c.message.toStdString();
        EXPECT_EQ(result.message, c.message);
    }
    const Row row = user_row(id);
    EXPECT_EQ(row.text(u"password_hash"_s), stored);
    EXPECT_EQ(row.integer(u"must_change_password"_s), 1);
    // No refused change writes an audit row or touches the stored hash.
    EXPECT_EQ(audit_count(), 0);
}

}  // namespace
}  // namespace talvor
