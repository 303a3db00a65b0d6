/*
 * Checks AuditLogService against a test database with a fixed clock. It covers how record() cleans
 * an entry and takes the user snapshots, that record_with_cursor leaves the commit to the caller's
 * transaction, and that a failing audit insert rolls back the business change. It also checks that
 * the table refuses updates, deletes and replacements, and how AuditLogModel::last_login_at picks
 * the latest LOGIN_SUCCESS. The fixture counts the rows that exist before each test, so count()
 * sees only what the test itself wrote.
 */
#include "access/audit_log_service.h"

#include <gtest/gtest.h>

#include <QJsonObject>

#include "access/audit_log_model.h"
#include "support/builders.h"
#include "support/test_database.h"
#include "utils/clock.h"
#include "utils/errors.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

class AuditLogServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        budi_ = testing::UserBuilder().admin(u"budi"_s);
        // Taken after the admin user is created, so any audit rows that creating the user writes
        // are left out of count().
        setup_rows_ = db_.cursor().scalar(u"SELECT COUNT(*) FROM audit_logs"_s).toLongLong();
    }
    // Sessions live in a global registry, so they are cleared to keep one test's sessions from
    // counting as active in the next.
    void TearDown() override { SessionRegistry::clear(); }

    UserRef admin_session() { return testing::session_for(budi_); }

    Row row(std::int64_t id) {
        std::optional<Row> found =
            db_.cursor().execute(u"SELECT * FROM audit_logs WHERE id = ?"_s, {qlonglong{id}}).fetchone();
        // Resets the shared cursor after fetchone so the statement it read from does not stay open
        // during later queries on the same cursor.
        db_.cursor().reset();
        // Throwing turns a missing row into a failed test instead of a dereferenced empty
        // optional.
        if (!found) throw std::runtime_error("audit row missing");
        return *found;
    }
    // Rows written by the tests, not by making the user.
    std::int64_t count() {
        return db_.cursor().scalar(u"SELECT COUNT(*) FROM audit_logs"_s).toLongLong() - setup_rows_;
    }

    testing::TestDatabase db_;
    testing::TestClock clock_;
    testing::TestUser budi_;
    std::int64_t setup_rows_ = 0;
};

TEST_F(AuditLogServiceTest, RecordWritesTheSanitisedRowInItsOwnTransaction) {
    const QJsonObject new_value{
        {u"username"_s, u"ani"_s}, {u"password"_s, u"Rahasia123"_s}, {u"role"_s, u"kasir"_s}};
    // action and module carry stray spaces, and new_value holds a password, so the assertions
    // below can show trimming and sanitising.
    const std::int64_t id = AuditLogService().record(AuditEntry{.action = u"  USER_CREATED "_s,
                                                                .module = u" user_management"_s,
                                                                .record_type = u"user"_s,
                                                                .record_id = u"8"_s,
                                                                .new_value = new_value,
                                                                .reason = u"karyawan baru"_s},
                                                     admin_session());

    // No transaction was open before the call, so record() opened its own and committed it.
    EXPECT_FALSE(db_.cursor().in_transaction());
    const Row stored = row(id);
    EXPECT_EQ(stored.integer(u"user_id"_s), budi_.id);
    EXPECT_EQ(stored.text(u"username_snapshot"_s), u"budi"_s);
    EXPECT_EQ(stored.text(u"role_snapshot"_s), u"admin"_s);
    EXPECT_EQ(stored.text(u"action"_s), u"USER_CREATED"_s);
    EXPECT_EQ(stored.text(u"module"_s), u"user_management"_s);
    EXPECT_EQ(stored.text(u"record_type"_s), u"user"_s);
    EXPECT_EQ(stored.text(u"record_id"_s), u"8"_s);
    EXPECT_TRUE(stored.is_null(u"old_value"_s));
    // The password key is gone, and the keys come out sorted, as QJsonObject keeps them.
    EXPECT_EQ(stored.text(u"new_value"_s), uR"({"role":"kasir","username":"ani"})"_s);
    EXPECT_EQ(stored.text(u"reason"_s), u"karyawan baru"_s);
    // The timestamp is the one TestClock fixes, not the wall clock.
    EXPECT_EQ(stored.text(u"created_at"_s), u"2025-05-05 07:30:00"_s);
}

TEST_F(AuditLogServiceTest, SnapshotsOfUserNameAndRole) {
    // A session counts only while it is the very object the registry issued and has not revoked;
    // the cases below test each way to fail that.
    const UserRef active = admin_session();
    const UserRef revoked = testing::session_for(budi_);
    SessionRegistry::revoke(revoked);
    const UserRef equal_copy = std::make_shared<const UserSession>(*active);

    // An explicit username has its spaces trimmed and collapsed and is cut to 120 characters, e.g.
    // "  Budi   Santoso " becomes "Budi Santoso". An explicit role is trimmed and lowercased, and
    // any role other than admin or kasir becomes "unknown". user_id comes only from an active
    // session, even when explicit snapshots are given.
    const struct {
        const char* name;
        UserRef user;
        std::optional<QString> username;
        std::optional<QString> role;
        std::optional<std::int64_t> user_id;
        QString username_snapshot;
        QString role_snapshot;
    } cases[] = {
        {"nobody", nullptr, {}, {}, {}, u""_s, u"unknown"_s},
        {"revoked session counts as nobody", revoked, {}, {}, {}, u""_s, u"unknown"_s},
        {"an equal copy is not the active session", equal_copy, {}, {}, {}, u""_s, u"unknown"_s},
        {"explicit snapshots without a session",
         revoked,
         u"  Budi   Santoso "_s,
         u" Admin"_s,
         {},
         u"Budi Santoso"_s,
         u"admin"_s},
        {"explicit role outside the two roles", active, {}, u"owner"_s, budi_.id, u"budi"_s, u"unknown"_s},
        {"explicit name over the session's, cut to 120",
         active,
         QString(200, u'x'),
         {},
         budi_.id,
         QString(120, u'x'),
         u"admin"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Row stored = row(AuditLogService().record(
            AuditEntry{
                .action = u"LOGIN_SUCCESS"_s, .module = u"auth"_s, .username = c.username, .role = c.role},
            c.user));
        EXPECT_EQ(stored.is_null(u"user_id"_s) ? std::nullopt : std::optional(stored.integer(u"user_id"_s)),
                  c.user_id);
        EXPECT_EQ(stored.text(u"username_snapshot"_s), c.username_snapshot);
        EXPECT_EQ(stored.text(u"role_snapshot"_s), c.role_snapshot);
        // Optional fields left unset are stored as NULL, not as empty text.
        EXPECT_TRUE(stored.is_null(u"record_type"_s));
        EXPECT_TRUE(stored.is_null(u"new_value"_s));
    }
}

// The WriteTransaction is dropped without commit, so leaving the block rolls back; the audit row
// vanishing proves record_with_cursor did not commit it.
TEST_F(AuditLogServiceTest, RecordWithCursorNeverCommits) {
    Cursor& cursor = db_.cursor();
    {
        WriteTransaction transaction(cursor);
        const std::int64_t id = AuditLogService::record_with_cursor(
            cursor, AuditEntry{.action = u"SHIFT_OPENED"_s, .module = u"shift"_s, .new_value = QJsonValue()},
            admin_session());
        EXPECT_GT(id, 0);
        EXPECT_TRUE(cursor.in_transaction());
        EXPECT_TRUE(row(id).is_null(u"new_value"_s));  // a null value counts as absent
    }
    EXPECT_EQ(count(), 0);
}

TEST_F(AuditLogServiceTest, FailingAuditInsertTakesTheBusinessChangeWithIt) {
    // A session whose user row does not exist makes the audit insert break its foreign key.
    const UserRef ghost = SessionRegistry::issue(UserRecord{99, u"hantu"_s, u"kasir"_s, false});
    Cursor& cursor = db_.cursor();
    EXPECT_THROW(
        {
            WriteTransaction transaction(cursor);
            cursor.execute(u"INSERT INTO app_settings (key, value) VALUES ('store_name', 'Toko')"_s);
            AuditLogService::record_with_cursor(cursor, AuditEntry{.action = u"X"_s, .module = u"cash"_s},
                                                ghost);
            transaction.commit();
        },
        IntegrityError);
    // The settings insert done earlier in the same transaction is rolled back together with the
    // audit row.
    EXPECT_EQ(cursor.scalar(u"SELECT COUNT(*) FROM app_settings"_s).toLongLong(), 0);
    EXPECT_EQ(count(), 0);
}

TEST_F(AuditLogServiceTest, RecordInsideAnOpenTransactionJoinsItAndVanishesWithIt) {
    Cursor& cursor = db_.cursor();
    {
        WriteTransaction transaction(cursor);
        cursor.execute(u"INSERT INTO app_settings (key, value) VALUES ('store_name', 'Toko')"_s);
        // With a transaction already open, record() writes inside it instead of starting its own,
        // so the row is visible only until that transaction is discarded.
        AuditLogService().record(AuditEntry{.action = u"X"_s, .module = u"auth"_s});
        EXPECT_TRUE(cursor.in_transaction());
        EXPECT_EQ(count(), 1);
    }
    EXPECT_EQ(cursor.scalar(u"SELECT COUNT(*) FROM app_settings WHERE key = 'store_name'"_s).toInt(), 0);
    EXPECT_EQ(count(), 0);
}

TEST_F(AuditLogServiceTest, TheLogIsAppendOnly) {
    const std::int64_t id =
        AuditLogService().record(AuditEntry{.action = u"LOGIN_SUCCESS"_s, .module = u"auth"_s});
    // Each statement targets the row just written: an update, a delete, and an INSERT OR REPLACE
    // that reuses its id.
    for (const QString& sql :
         {u"UPDATE audit_logs SET action = 'LOGOUT' WHERE id = ?"_s, u"DELETE FROM audit_logs WHERE id = ?"_s,
          u"INSERT OR REPLACE INTO audit_logs (id, action, module, created_at) "
          u"VALUES (?, 'LOGOUT', 'auth', '2025-01-01 00:00:00')"_s}) {
        SCOPED_TRACE(sql.toStdString());
        try {
            db_.cursor().execute(sql, {qlonglong{id}});
            // Reached only when the statement ran without throwing.
            ADD_FAILURE() << "statement was not refused";
        } catch (const IntegrityError& error) {
            EXPECT_EQ(error.message(), u"Audit log bersifat append-only"_s);
        }
    }
    // The refused statements left the original row unchanged.
    EXPECT_EQ(row(id).text(u"action"_s), u"LOGIN_SUCCESS"_s);
    EXPECT_EQ(count(), 1);
}

TEST_F(AuditLogServiceTest, LastLoginIsTheLatestSuccessfulLogin) {
    const UserRef session = admin_session();
    AuditLogService service;
    // With no LOGIN_SUCCESS row yet, there is no value at all, not an empty string.
    EXPECT_FALSE(AuditLogModel().last_login_at(budi_.id).has_value());
    service.record(AuditEntry{.action = u"LOGIN_SUCCESS"_s, .module = u"auth"_s}, session);
    Clock::advance_ms(60'000);
    service.record(AuditEntry{.action = u"LOGIN_SUCCESS"_s, .module = u"auth"_s}, session);
    Clock::advance_ms(60'000);
    service.record(AuditEntry{.action = u"LOGOUT"_s, .module = u"auth"_s}, session);
    // The answer is the second login, one minute after the first; the later LOGOUT row is not a
    // login, so it does not count.
    EXPECT_EQ(AuditLogModel().last_login_at(budi_.id), u"2025-05-05 07:31:00"_s);
}

}  // namespace
}  // namespace talvor
