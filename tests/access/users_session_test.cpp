/*
 * Tests SessionRegistry, a process-wide store of issued sessions that each test empties before and
 * after it runs. The cases cover how issue() turns a user record into a session: it trims and
 * lower-cases the fields, stamps the time from a pinned clock and draws a fresh random session id.
 * They also cover how issue() refuses bad ids and roles. The remaining cases show that is_active,
 * require_active and revoke decide by the identity of the shared session object, not by equal
 * contents, and that revoke_user ends every session of one user id and reports how many it ended.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QRegularExpression>
#include <vector>

#include "access/user_session.h"
#include "utils/clock.h"
#include "utils/errors.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

class SessionRegistryTest : public ::testing::Test {
  protected:
    // The registry is static state shared by all tests, so it is cleared on both sides. Otherwise
    // sessions left over from one test would change results such as active_count() == 0 or
    // revoke_user's counts in another.
    void SetUp() override { SessionRegistry::clear(); }
    void TearDown() override { SessionRegistry::clear(); }
};

TEST_F(SessionRegistryTest, IssueBuildsTheRecord) {
    // Pinning the clock makes login_time predictable. The input carries milliseconds (.123), and
    // the session renders them as microseconds with an explicit offset, so the expected text is
    // .123000+00:00.
    PinnedClock clock(QDateTime::fromString(u"2025-05-05T07:30:00.123Z"_s, Qt::ISODateWithMs));
    // The fields are {id, username, role, must_change_password}. The padded " budi " and " Kasir "
    // come back trimmed, with the role lower-cased.
    const UserRef session = SessionRegistry::issue({7, u"  budi "_s, u" Kasir "_s, true});
    EXPECT_EQ(session->id, 7);
    EXPECT_EQ(session->user_id, 7);
    EXPECT_EQ(session->username, u"budi"_s);
    EXPECT_EQ(session->role, u"kasir"_s);
    EXPECT_TRUE(session->must_change_password);
    EXPECT_EQ(session->login_time, u"2025-05-05T07:30:00.123000+00:00"_s);
    // The id must be exactly 43 characters from the URL-safe alphabet, with no padding or other
    // symbols.
    static const QRegularExpression url_safe(u"^[A-Za-z0-9_-]{43}$"_s);
    EXPECT_TRUE(url_safe.match(session->session_id).hasMatch()) << session->session_id.toStdString();
    // A second login by the same user gets a different session id, so the id does not depend on
    // the user's fields.
    EXPECT_NE(SessionRegistry::issue({7, u"budi"_s, u"kasir"_s, false})->session_id, session->session_id);
}

TEST_F(SessionRegistryTest, IssueRefusesInvalidUsers) {
    // Ids of 0 or below are refused, and so are the roles "owner", empty and "unknown". Only admin
    // and kasir are accepted anywhere in these tests.
    const std::vector<UserRecord> invalid{
        {0, u"nol"_s, u"admin"_s, false},     {-3, u"minus"_s, u"admin"_s, false},
        {5, u"pemilik"_s, u"owner"_s, false}, {5, u"kosong"_s, u""_s, false},
        {5, u"tidak"_s, u"unknown"_s, false},
    };
    for (const UserRecord& user : invalid) {
        try {
            SessionRegistry::issue(user);
            ADD_FAILURE() << "issued for " << user.username.toStdString();
        } catch (const PermissionError& error) {
            EXPECT_EQ(error.message(), u"Session pengguna tidak valid."_s);
        }
    }
    // A refused issue() registers nothing.
    EXPECT_EQ(SessionRegistry::active_count(), 0);
}

TEST_F(SessionRegistryTest, IdentityNotEqualityDecides) {
    const UserRef session = SessionRegistry::issue({3, u"sari"_s, u"admin"_s, false});
    // The copy has every field equal, session_id included, but it is a different object.
    const UserRef copy = std::make_shared<const UserSession>(*session);
    ASSERT_EQ(copy->session_id, session->session_id);

    EXPECT_TRUE(SessionRegistry::is_active(session));
    // Activity follows the pointer that issue() returned, so an equal copy counts as not active. A
    // null pointer is simply inactive and does not throw.
    EXPECT_FALSE(SessionRegistry::is_active(copy));
    EXPECT_FALSE(SessionRegistry::is_active(nullptr));
    EXPECT_THROW(SessionRegistry::require_active(copy), PermissionError);
    // A copy cannot end the real session either.
    EXPECT_FALSE(SessionRegistry::revoke(copy));
    EXPECT_TRUE(SessionRegistry::is_active(session));

    EXPECT_TRUE(SessionRegistry::revoke(session));
    // revoke reports whether it removed something, so revoking twice gives false the second time.
    EXPECT_FALSE(SessionRegistry::revoke(session));
    EXPECT_FALSE(SessionRegistry::is_active(session));
    try {
        SessionRegistry::require_active(session);
        ADD_FAILURE() << "revoked session accepted";
    } catch (const PermissionError& error) {
        EXPECT_EQ(error.message(), u"Session sudah tidak aktif. Silakan masuk kembali."_s);
    }
    // A new login of the same user does not bring the old session back.
    const UserRef again = SessionRegistry::issue({3, u"sari"_s, u"admin"_s, false});
    // The new session is a separate object. Issuing it does not put the revoked pointer back into
    // the registry.
    EXPECT_TRUE(SessionRegistry::is_active(again));
    EXPECT_FALSE(SessionRegistry::is_active(session));
}

TEST_F(SessionRegistryTest, RevokeUserEndsOnlyThatUsersSessions) {
    const UserRef first = SessionRegistry::issue({4, u"andi"_s, u"kasir"_s, false});
    const UserRef second = SessionRegistry::issue({4, u"andi"_s, u"kasir"_s, false});
    const UserRef other = SessionRegistry::issue({5, u"dewi"_s, u"kasir"_s, false});
    // revoke_user returns the number of sessions it ended: both of user 4's logins. User 5's
    // session is untouched, and a repeat call finds nothing and returns 0.
    EXPECT_EQ(SessionRegistry::revoke_user(4), 2);
    EXPECT_FALSE(SessionRegistry::is_active(first));
    EXPECT_FALSE(SessionRegistry::is_active(second));
    EXPECT_TRUE(SessionRegistry::is_active(other));
    EXPECT_EQ(SessionRegistry::revoke_user(4), 0);
}

}  // namespace
}  // namespace talvor
