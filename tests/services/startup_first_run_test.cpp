/*
 * Tests FirstRunService against a fresh test database. It covers when setup is needed, which input
 * create_admin refuses and with which message, what the created user and its single audit row
 * contain, and when setup is closed or startup fails. The fixture's helpers insert raw users,
 * count rows, and turn a ValueError into its message. That lets each refusal be compared against
 * the service's and UserModel's message constants.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "models/user_model.h"
#include "services/first_run_service.h"
#include "support/test_database.h"
#include "utils/errors.h"

using namespace talvor;
using namespace Qt::Literals::StringLiterals;

namespace {

class FirstRunServiceTest : public ::testing::Test {
  protected:
    // The table name is concatenated straight into the SQL, so only fixed table names are passed
    // in.
    qlonglong count(const QString& table) {
        return database_.cursor().scalar(u"SELECT COUNT(*) FROM "_s + table).toLongLong();
    }
    // The placeholder hash 'x' is enough, because these tests care only that a row exists and what
    // its role is.
    void insert_user(const QString& username, const QString& role) {
        database_.cursor().execute(u"INSERT INTO users (username, password_hash, role) VALUES (?, 'x', ?)"_s,
                                   {username, role});
    }
    // A successful create returns the "(created)" sentinel. Any exception other than ValueError,
    // such as RuntimeError or DatabaseError, is not caught here and reaches the test.
    QString refusal(const QString& username, const QString& password, const QString& confirmation) {
        try {
            service_.create_admin(username, password, confirmation);
        } catch (const ValueError& error) {
            return error.message();
        }
        return u"(created)"_s;
    }

    talvor::testing::TestDatabase database_;
    FirstRunService service_;
};

TEST_F(FirstRunServiceTest, FreshDatabaseNeedsSetup) {
    EXPECT_TRUE(service_.needs_setup());
    EXPECT_FALSE(service_.has_admin());
}

// All of these are refused with the username message: "ab", whitespace only, 51 characters, an
// inner space, a non-ASCII "é" and an "@". Empty and all-blank passwords get the empty-password
// message, and the six-character "pendek" gets the short-password message. The confirmation must
// match exactly, so a trailing space or a different letter case is refused.
TEST_F(FirstRunServiceTest, InputRulesRefuseBeforeAnythingIsWritten) {
    const QString good = u"rahasia123"_s;
    const struct {
        QString username;
        QString password;
        QString confirmation;
        QString message;
    } cases[] = {
        {u"ab"_s, good, good, FirstRunService::kUsernameMessage},
        {u"   "_s, good, good, FirstRunService::kUsernameMessage},
        {QString(51, u'a'), good, good, FirstRunService::kUsernameMessage},
        {u"pemilik toko"_s, good, good, FirstRunService::kUsernameMessage},
        {u"pémilik"_s, good, good, FirstRunService::kUsernameMessage},
        {u"owner@shop"_s, good, good, FirstRunService::kUsernameMessage},
        {u"pemilik"_s, u""_s, u""_s, UserModel::kEmptyPasswordMessage},
        {u"pemilik"_s, u"        "_s, u"        "_s, UserModel::kEmptyPasswordMessage},
        {u"pemilik"_s, u"pendek"_s, u"pendek"_s, UserModel::kShortPasswordMessage},
        {u"pemilik"_s, good, good + u" "_s, FirstRunService::kConfirmationMessage},
        {u"pemilik"_s, good, u"Rahasia123"_s, FirstRunService::kConfirmationMessage},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(refusal(c.username, c.password, c.confirmation), c.message) << c.username.toStdString();
    }
    // Zero rows in both tables show that every refusal happens before anything is written.
    EXPECT_EQ(count(u"users"_s), 0);
    EXPECT_EQ(count(u"audit_logs"_s), 0);
}

TEST_F(FirstRunServiceTest, CreatesTheAdministratorWithItsAuditRecordOnce) {
    // Surrounding spaces are trimmed from the username. Letters, digits, underscore, dot and
    // hyphen are accepted, and the mixed case is stored as given.
    const std::int64_t id = service_.create_admin(u"  Pemilik_1.a-b  "_s, u"rahasia123"_s, u"rahasia123"_s);

    auto user = database_.cursor().execute(u"SELECT * FROM users WHERE id = ?"_s, {qlonglong{id}}).fetchone();
    database_.cursor().reset();
    ASSERT_TRUE(user);
    EXPECT_EQ(user->text(u"username"_s), u"Pemilik_1.a-b"_s);
    EXPECT_EQ(user->text(u"role"_s), u"admin"_s);
    EXPECT_EQ(user->integer(u"must_change_password"_s), 0);
    // The stored hash must verify against the password and must not be in the legacy format.
    EXPECT_TRUE(UserModel::verify_password(u"rahasia123"_s, user->text(u"password_hash"_s)));
    EXPECT_FALSE(UserModel::is_legacy_hash(user->text(u"password_hash"_s)));

    auto audit = database_.cursor().execute(u"SELECT * FROM audit_logs"_s).fetchall();
    ASSERT_EQ(audit.size(), 1u);
    const Row& row = audit.front();
    EXPECT_EQ(row.text(u"action"_s), u"ADMIN_BOOTSTRAP_CREATE"_s);
    EXPECT_EQ(row.text(u"module"_s), u"auth"_s);
    EXPECT_EQ(row.text(u"username_snapshot"_s), u"Pemilik_1.a-b"_s);
    EXPECT_EQ(row.text(u"role_snapshot"_s), u"admin"_s);
    EXPECT_EQ(row.text(u"record_type"_s), u"user"_s);
    // record_id holds the new user's numeric id as text.
    EXPECT_EQ(row.text(u"record_id"_s), QString::number(id));
    EXPECT_EQ(row.text(u"reason"_s), u"First-run secure administrator setup"_s);
    const QJsonObject new_value = QJsonDocument::fromJson(row.text(u"new_value"_s).toUtf8()).object();
    EXPECT_EQ(new_value.value(u"username"_s).toString(), u"Pemilik_1.a-b"_s);
    EXPECT_EQ(new_value.value(u"role"_s).toString(), u"admin"_s);
    // The password, in any form, never reaches the audit log.
    EXPECT_FALSE(row.text(u"new_value"_s).contains(u"rahasia"_s));

    // Once an administrator exists, setup is closed. A second create is refused with the
    // unavailable message and adds no rows.
    EXPECT_FALSE(service_.needs_setup());
    EXPECT_TRUE(service_.has_admin());
    EXPECT_EQ(refusal(u"kedua"_s, u"rahasia456"_s, u"rahasia456"_s), FirstRunService::kUnavailableMessage);
    EXPECT_EQ(count(u"users"_s), 1);
    EXPECT_EQ(count(u"audit_logs"_s), 1);
}

// Setup is closed by any user at all, not only by an administrator.
TEST_F(FirstRunServiceTest, AnyExistingUserClosesTheSetup) {
    insert_user(u"kasir1"_s, u"kasir"_s);
    EXPECT_EQ(refusal(u"pemilik"_s, u"rahasia123"_s, u"rahasia123"_s), FirstRunService::kUnavailableMessage);
    EXPECT_EQ(count(u"users"_s), 1);
    EXPECT_EQ(count(u"audit_logs"_s), 0);
}

// Users without an administrator are an error state: has_admin() is false, and needs_setup()
// throws RuntimeError instead of returning. A role of " Kasir " does not count as admin.
TEST_F(FirstRunServiceTest, UsersWithoutAnAdministratorMakeTheStartFail) {
    insert_user(u"kasir1"_s, u" Kasir "_s);
    EXPECT_FALSE(service_.has_admin());
    try {
        service_.needs_setup();
        FAIL() << "a database without administrator was accepted";
    } catch (const RuntimeError& error) {
        EXPECT_EQ(error.message(), FirstRunService::kNoAdminMessage);
    }
    // The role is compared trimmed and case-insensitively.
    insert_user(u"bos"_s, u"  ADMIN\t"_s);
    EXPECT_TRUE(service_.has_admin());
    EXPECT_FALSE(service_.needs_setup());
}

// Dropping audit_logs makes the audit insert fail. The DatabaseError propagates and the user
// insert does not remain, so setup is still needed.
TEST_F(FirstRunServiceTest, FailedAuditTakesTheNewUserWithIt) {
    database_.cursor().execute(u"DROP TABLE audit_logs"_s);
    EXPECT_THROW(service_.create_admin(u"pemilik"_s, u"rahasia123"_s, u"rahasia123"_s), DatabaseError);
    EXPECT_EQ(count(u"users"_s), 0);
    EXPECT_TRUE(service_.needs_setup());
}

}  // namespace
