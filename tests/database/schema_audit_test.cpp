/*
 * Tests the schema audit: pulling CHECK expressions out of CREATE TABLE text, judging a database
 * against the program's own objects, and accepting older tables that were only widened. The last
 * test builds a file holding a members table, opens it through Database to migrate it to 25, then
 * asks whether the audit finds any difference.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "database/database.h"
#include "database/schema_audit.h"
#include "database/sqlite_copy.h"
#include "support/test_database.h"

namespace talvor {
namespace {

using namespace Qt::Literals::StringLiterals;

TEST(SchemaAuditTest, CheckExpressionsAreReadPastLiteralsAndComments) {
    struct Case {
        const char* name;
        QString sql;
        QStringList expected;
    };
    // Each case lists the CHECK bodies in order, without their outer brackets: CHECK inside a
    // literal or comment is ignored, and nested brackets or a ')' inside a literal do not end the
    // expression.
    const std::vector<Case> cases{
        {"column and table constraints",
         u"CREATE TABLE t (a INTEGER CHECK(a > 0), b TEXT, CONSTRAINT ck_b CHECK (b IN ('x', 'y')))"_s,
         {u"a > 0"_s, u"b IN ('x', 'y')"_s}},
        {"brackets and the word inside a literal",
         u"CREATE TABLE t (a TEXT DEFAULT 'CHECK(', b INTEGER CHECK ((b + 1) * 2 > (3)))"_s,
         {u"(b + 1) * 2 > (3)"_s}},
        {"a comment and a quoted name",
         u"CREATE TABLE t (\n -- CHECK (never)\n \"check\" INTEGER, c INTEGER CHECK (c <> ')'))"_s,
         {u"c <> ')'"_s}},
        {"none", u"CREATE TABLE t (a INTEGER)"_s, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(schema_audit::check_expressions(c.sql), c.expected) << c.name;
    }
}

TEST(SchemaAuditTest, TheProgramsOwnFileHoldsExactlyItsObjects) {
    testing::TestDatabase db;
    EXPECT_EQ(schema_audit::schema_difference(db.cursor()), std::nullopt);
    EXPECT_TRUE(judge_database(db.cursor()).sound());
    // One extra index is enough for the judgement to fail with a message naming it.
    db.cursor().execute(u"CREATE INDEX idx_extra ON products(name)"_s);
    EXPECT_EQ(judge_database(db.cursor()).message(),
              u"Pemeriksaan objek skema gagal: index idx_extra bukan bagian dari aplikasi"_s);
}

// A shop database adopted from an earlier release keeps that release's CREATE TABLE text, widened by the
// columns the program added: still the program's table, as long as it carries no code.
TEST(SchemaAuditTest, ATableWidenedFromAnEarlierReleaseIsAcceptedWithoutCode) {
    struct Case {
        const char* name;
        QString members;
        bool accepted;
    };
    const std::vector<Case> cases{
        {"plain earlier table",
         u"CREATE TABLE members (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, phone TEXT, email TEXT, "
         u"address TEXT, created_at TEXT DEFAULT (datetime('now', 'localtime')))"_s,
         true},
        {"with a CHECK of its own",
         u"CREATE TABLE members (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL CHECK (length(name) > 0), "
         u"phone TEXT, email TEXT, address TEXT)"_s,
         false},
        {"with a default calling another function",
         u"CREATE TABLE members (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, "
         u"phone TEXT DEFAULT (hex(randomblob(4))), email TEXT, address TEXT)"_s,
         false},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"earlier.db"_s);
        {
            // The raw connection holds only the older members table and closes at the end of the
            // block, before Database opens the same file.
            auto raw = Connection::open(path);
            Cursor(raw).execute(c.members);
        }
        Database::configure_path(path, dir.filePath(u"migrations"_s));
        {
            Database db;
            // Opening through Database brings the file to version 25.
            EXPECT_EQ(db.schema_version(), 25) << c.name;
            const std::optional<QString> difference = schema_audit::schema_difference(db.cursor());
            // Accepted means no difference; any difference found is printed when a case fails.
            EXPECT_EQ(!difference.has_value(), c.accepted) << c.name << " " << difference.value_or(QString()).toStdString();
        }
        Database::close_connection();
    }
}

}  // namespace
}  // namespace talvor
