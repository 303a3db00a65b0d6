/*
 * Test base for user, login and permission tests, with raw SQL helpers that write and read users,
 * profiles and audit rows without going through the services. Each test gets its own TestDatabase
 * and a clock pinned to the same instant as pinned_now(), and the session registry is emptied
 * before and after every test. Helpers share the fixture's one cursor, so each fetch either drains
 * its result or resets the cursor before the next statement.
 */
#pragma once

#include <gtest/gtest.h>

#include <QDateTime>
#include <QVariant>
#include <optional>
#include <vector>

#include "access/user_session.h"
#include "database/connection.h"
#include "support/test_database.h"
#include "utils/clock.h"
#include "utils/password_hashing.h"

// Shared by the user, login and permission tests: a migrated database, a pinned clock and raw
// writers for users and profiles as earlier releases or hand edits leave them.
namespace talvor::testing {

// A bare SHA-256 hex digest of the UTF-8 password with no derivation step, for writing users whose
// stored hash is in that form.
inline QString legacy_hash(const QString& password) {
    return password_hashing::sha256_hex(password.toUtf8());
}

class UsersDatabaseTest : public ::testing::Test {
  protected:
    UsersDatabaseTest() : clock_(QDateTime(QDate(2025, 5, 5), QTime(7, 30), Qt::UTC)) {}
    // The registry outlives the fixture, so clearing it at both ends keeps sessions issued in one
    // test from counting in the next.
    void SetUp() override { SessionRegistry::clear(); }
    void TearDown() override { SessionRegistry::clear(); }

    Cursor& cursor() { return db_.cursor(); }

    std::int64_t insert_user(const QString& username, const QString& password_hash, const QString& role,
                             bool must_change = false) {
        // The row goes straight into the table, so no password rule, profile or audit row comes
        // with it; the flag is stored as 1 or 0.
        cursor().execute(
            QStringLiteral("INSERT INTO users (username, password_hash, role, must_change_password) "
                           "VALUES (?, ?, ?, ?)"),
            {username, password_hash, role, must_change ? 1 : 0});
        return cursor().lastrowid();
    }
    void set_profile_text(std::int64_t user_id, const QString& value) {
        // A profile is one app_settings row keyed by user id, so user 7 uses "user.profile.7"; OR
        // REPLACE overwrites any text already there.
        cursor().execute(QStringLiteral("INSERT OR REPLACE INTO app_settings (key, value) VALUES (?, ?)"),
                         {QStringLiteral("user.profile.%1").arg(user_id), value});
    }
    std::optional<QString> profile_text(std::int64_t user_id) {
        const QVariant value = cursor().scalar(QStringLiteral("SELECT value FROM app_settings WHERE key = ?"),
                                               {QStringLiteral("user.profile.%1").arg(user_id)});
        // No row gives a null scalar, so an absent profile reads as nullopt rather than an empty
        // string.
        if (value.isNull()) return std::nullopt;
        return value.toString();
    }
    // The whole row of `table` with that id, as stored.
    Row row_by_id(const QString& table, std::int64_t id) {
        std::optional<Row> row = cursor()
                                     .execute(QStringLiteral("SELECT * FROM %1 WHERE id = ?").arg(table),
                                              {QVariant::fromValue(id)})
                                     .fetchone();
        // Resets the cursor after taking only the first row, so the unread result does not stay
        // open on the shared cursor for the next statement.
        cursor().reset();
        // A missing row is recorded as a test failure but the test goes on with an empty Row.
        EXPECT_TRUE(row.has_value());
        return row.value_or(Row{});
    }
    Row user_row(std::int64_t user_id) { return row_by_id(QStringLiteral("users"), user_id); }
    // A session for a user without going through a login (no password derivation).
    UserRef session_for(std::int64_t user_id, const QString& username, const QString& role) {
        return SessionRegistry::issue({user_id, username, role, false});
    }
    std::vector<Row> audit_rows(const QString& action) {
        // Ordered by id, so the rows come back in the order they were written.
        return cursor()
            .execute(QStringLiteral("SELECT * FROM audit_logs WHERE action = ? ORDER BY id"), {action})
            .fetchall();
    }
    int audit_count() { return cursor().scalar(QStringLiteral("SELECT COUNT(*) FROM audit_logs")).toInt(); }

    TestDatabase db_;
    PinnedClock clock_;
};

}  // namespace talvor::testing
