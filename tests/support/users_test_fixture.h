#pragma once

#include <gtest/gtest.h>

#include <QDateTime>
#include <QVariant>
#include <optional>
#include <set>
#include <vector>

#include "access/user_session.h"
#include "database/connection.h"
#include "support/builders.h"
#include "support/test_database.h"
#include "utils/clock.h"
#include "utils/password_hashing.h"

// Shared by the user, login and permission tests: a migrated database, the pinned clock, users made
// through the program, and writers that put a user's stored hash, role or profile into the forms
// earlier releases or hand edits leave behind.
namespace talvor::testing {

inline QString legacy_hash(const QString& password) {
    return password_hashing::sha256_hex(password.toUtf8());
}

class UsersDatabaseTest : public ::testing::Test {
  protected:
    void SetUp() override { SessionRegistry::clear(); }
    void TearDown() override { SessionRegistry::clear(); }

    Cursor& cursor() { return db_.cursor(); }

    // A user made through first-run setup or user management. The audit rows of its making are
    // setup, not the subject of a test: audit_count() and audit_rows() leave them out.
    TestUser add_user(const QString& username, const QString& role, const QString& password = kTestPassword,
                      bool must_change = false) {
        const std::int64_t last_audit = max_audit_id();
        TestUser user = users_.add(username, role, password, must_change);
        for (std::int64_t id = last_audit + 1; id <= max_audit_id(); ++id)
            setup_audit_ids_.insert(id);
        return user;
    }
    // A user whose row holds exactly `password_hash` and `role` (a legacy SHA-256 digest, a padded
    // or unknown role) and who has no profile, as rows of earlier releases look.
    std::int64_t legacy_user(const QString& username, const QString& password_hash, const QString& role,
                             bool must_change = false) {
        const QString made_role = role.trimmed().toLower() == QStringLiteral("admin")
                                      ? QStringLiteral("admin")
                                      : QStringLiteral("kasir");
        const std::int64_t id = add_user(username, made_role, kTestPassword, must_change).id;
        cursor().execute(QStringLiteral("UPDATE users SET password_hash = ?, role = ? WHERE id = ?"),
                         {password_hash, role, QVariant::fromValue(id)});
        cursor().execute(QStringLiteral("DELETE FROM app_settings WHERE key = ?"),
                         {QStringLiteral("user.profile.%1").arg(id)});
        return id;
    }
    void set_profile_text(std::int64_t user_id, const QString& value) {
        cursor().execute(QStringLiteral("INSERT OR REPLACE INTO app_settings (key, value) VALUES (?, ?)"),
                         {QStringLiteral("user.profile.%1").arg(user_id), value});
    }
    std::optional<QString> profile_text(std::int64_t user_id) {
        const QVariant value = cursor().scalar(QStringLiteral("SELECT value FROM app_settings WHERE key = ?"),
                                               {QStringLiteral("user.profile.%1").arg(user_id)});
        if (value.isNull()) return std::nullopt;
        return value.toString();
    }
    // The whole row of `table` with that id, as stored.
    Row row_by_id(const QString& table, std::int64_t id) {
        std::optional<Row> row = cursor()
                                     .execute(QStringLiteral("SELECT * FROM %1 WHERE id = ?").arg(table),
                                              {QVariant::fromValue(id)})
                                     .fetchone();
        cursor().reset();
        EXPECT_TRUE(row.has_value());
        return row.value_or(Row{});
    }
    Row user_row(std::int64_t user_id) { return row_by_id(QStringLiteral("users"), user_id); }
    // A session for a user without going through a login (no password derivation).
    UserRef session_for(const TestUser& user) { return testing::session_for(user); }
    UserRef session_for(std::int64_t user_id, const QString& username, const QString& role) {
        return SessionRegistry::issue({user_id, username, role, false});
    }
    std::vector<Row> audit_rows(const QString& action) {
        std::vector<Row> rows =
            cursor()
                .execute(QStringLiteral("SELECT * FROM audit_logs WHERE action = ? ORDER BY id"), {action})
                .fetchall();
        std::erase_if(rows, [this](const Row& row) {
            return setup_audit_ids_.contains(row.integer(QStringLiteral("id")));
        });
        return rows;
    }
    int audit_count() {
        return cursor().scalar(QStringLiteral("SELECT COUNT(*) FROM audit_logs")).toInt() -
               static_cast<int>(setup_audit_ids_.size());
    }

    TestDatabase db_;
    TestClock clock_;
    UserBuilder users_;

  private:
    std::int64_t max_audit_id() {
        return cursor().scalar(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM audit_logs")).toLongLong();
    }
    std::set<std::int64_t> setup_audit_ids_;
};

}  // namespace talvor::testing
