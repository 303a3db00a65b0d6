/*
 * Tests the WriteTransaction guard and the cursor rules around it, on a fresh database file in a
 * temporary directory for each test. A guard that is never committed undoes its work when it
 * leaves scope. A guard opened while its connection already has a transaction is nested and undoes
 * only its own work. The cursor refuses transaction statements written by hand. The last tests
 * check that model writers need an open transaction, that a Database handle follows a reopened
 * connection, and how LIKE patterns are escaped.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <stdexcept>

#include "database/connection.h"
#include "database/database.h"
#include "database/statement.h"
#include "models/product_model.h"
#include "support/test_database.h"
#include "utils/errors.h"

using namespace talvor;
using namespace Qt::Literals::StringLiterals;

namespace {

// Each test gets its own directory, connection and cursor, so no rows or open transactions carry
// over between tests.
class WriteTransactionTest : public ::testing::Test {
  protected:
    // The UNIQUE constraint on name lets tests force an IntegrityError by inserting a duplicate
    // name.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        connection_ = Connection::open(QDir(dir_.path()).filePath(u"write.db"_s));
        cursor_ = std::make_unique<Cursor>(connection_);
        cursor_->executescript(u"CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT UNIQUE);"_s);
    }
    // Runs on the fixture cursor, so the row joins whatever transaction that cursor has open.
    void insert(const QString& name) { cursor_->execute(u"INSERT INTO items (name) VALUES (?)"_s, {name}); }
    // Reads through the fixture cursor, so inside a deferred guard it sees that guard's snapshot.
    // Ordering by id returns the names in insertion order.
    QStringList names() {
        QStringList found;
        for (const Row& row : cursor_->execute(u"SELECT name FROM items ORDER BY id"_s).fetchall())
            found.append(row.text(u"name"_s));
        return found;
    }

    // Members are destroyed in reverse order, so the cursor closes before the connection and the
    // connection closes before the directory is removed.
    QTemporaryDir dir_;
    std::shared_ptr<Connection> connection_;
    std::unique_ptr<Cursor> cursor_;
};

TEST_F(WriteTransactionTest, CommitKeepsAndLeavingTheScopeUndoes) {
    {
        WriteTransaction transaction(*cursor_);
        insert(u"kept"_s);
        transaction.commit();
    }
    {
        // There is no commit here, so the guard's destructor undoes the insert of "dropped".
        WriteTransaction transaction(*cursor_);
        insert(u"dropped"_s);
    }
    EXPECT_EQ(names(), QStringList{u"kept"_s});
    EXPECT_FALSE(cursor_->in_transaction());
}

// Both guards on `other` share the connection with `outer`, so they are nested. Each one undoes
// only its own inserts.
TEST_F(WriteTransactionTest, NestedWritersComposeAndAFailingOneUndoesOnlyItsOwnWork) {
    // Two writers on cursors of their own inside one outer transaction, as checkout runs the ledgers.
    Cursor other(connection_);
    {
        WriteTransaction outer(*cursor_);
        insert(u"header"_s);
        {
            WriteTransaction line(other);
            EXPECT_TRUE(line.nested());
            other.execute(u"INSERT INTO items (name) VALUES ('line')"_s);
            line.commit();
        }
        // The duplicate "header" throws before commit. The guard's destructor then undoes "half
        // done", while "line" and the outer "header" stay.
        EXPECT_THROW(
            {
                WriteTransaction failing(other);
                other.execute(u"INSERT INTO items (name) VALUES ('half done')"_s);
                other.execute(u"INSERT INTO items (name) VALUES ('header')"_s);  // unique name: refused
                failing.commit();
            },
            IntegrityError);
        // The failed nested guard leaves the outer transaction open, so the outer guard can still
        // commit.
        EXPECT_TRUE(cursor_->in_transaction());
        outer.commit();
    }
    EXPECT_EQ(names(), (QStringList{u"header"_s, u"line"_s}));

    // An inner writer's committed work still vanishes with the outer transaction.
    {
        WriteTransaction outer(*cursor_);
        {
            WriteTransaction inner(other);
            other.execute(u"INSERT INTO items (name) VALUES ('inner')"_s);
            inner.commit();
        }
    }
    // The outer guard ends without a commit, so "inner" is gone even though its own guard
    // committed.
    EXPECT_EQ(names(), (QStringList{u"header"_s, u"line"_s}));
}

// After rollback the guard is finished, so a later commit is a logic error.
TEST_F(WriteTransactionTest, ExplicitRollbackEndsTheGuardAndCommitAfterwardsIsAnError) {
    WriteTransaction transaction(*cursor_);
    insert(u"refused later"_s);
    transaction.rollback();
    EXPECT_FALSE(cursor_->in_transaction());
    EXPECT_TRUE(names().isEmpty());
    EXPECT_THROW(transaction.commit(), std::logic_error);
}

// The list mixes cases and adds leading spaces and a newline, so the refusal must not depend on
// exact spelling. After each refusal the guard's transaction is still open.
TEST_F(WriteTransactionTest, TheCursorRefusesTransactionStatements) {
    WriteTransaction transaction(*cursor_);
    insert(u"stays open"_s);
    for (const QString& sql :
         {u"COMMIT"_s, u"  commit transaction"_s, u"END"_s, u"ROLLBACK"_s, u"begin immediate"_s,
          u"SAVEPOINT sneaky"_s, u"RELEASE sneaky"_s, u"\nRollback To sneaky"_s}) {
        SCOPED_TRACE(sql.toStdString());
        EXPECT_THROW(cursor_->execute(sql), std::logic_error);
        EXPECT_TRUE(cursor_->in_transaction());
    }
    // Statements that merely start with similar letters are ordinary statements.
    cursor_->execute(u"REPLACE INTO items (id, name) VALUES (99, 'replaced')"_s);
    // Two rows: "stays open" and the replaced row with id 99.
    EXPECT_EQ(cursor_->scalar(u"SELECT COUNT(*) FROM items"_s).toInt(), 2);
}

TEST_F(WriteTransactionTest, ADeferredGuardReadsOneSnapshotWhileOthersWrite) {
    insert(u"teh"_s);
    // A second connection to the same file acts as a separate writer.
    const std::shared_ptr<Connection> other = Connection::open(connection_->path());
    Cursor writer(other);
    {
        WriteTransaction snapshot(*cursor_, TransactionBehaviour::Deferred);
        EXPECT_EQ(names(), QStringList{u"teh"_s});  // the first read fixes the snapshot
        // No write lock is held: another connection writes at once, and the snapshot does not see it.
        writer.execute(u"INSERT INTO items (name) VALUES (?)"_s, u"kopi"_s);
        EXPECT_EQ(names(), QStringList{u"teh"_s});
        // Nested, it is a savepoint of the transaction already open.
        WriteTransaction inner(*cursor_, TransactionBehaviour::Deferred);
        EXPECT_TRUE(inner.nested());
    }
    // Leaving scope ends the outer guard and the nested one together.
    EXPECT_FALSE(cursor_->in_transaction());
    // Once the snapshot ends, a fresh read sees the row the other connection wrote.
    EXPECT_EQ(names(), (QStringList{u"teh"_s, u"kopi"_s}));
    writer.close();
    other->close();
}

TEST_F(WriteTransactionTest, WritersOnTheCallersCursorRefuseToRunOutsideATransaction) {
    // With no transaction open the call throws, and the same call passes once a guard exists.
    EXPECT_THROW(require_transaction(*cursor_, "Test::writer"), std::logic_error);
    WriteTransaction transaction(*cursor_);
    EXPECT_NO_THROW(require_transaction(*cursor_, "Test::writer"));
}

TEST(WritePathTest, CursorWritersOfTheModelsRefuseToRunOutsideATransaction) {
    talvor::testing::TestDatabase db;
    ProductFields fields;
    fields.name = u"Teh"_s;
    // Called without a guard, the model writer throws, and the count shows nothing was written.
    EXPECT_THROW(ProductModel::insert_with_cursor(db.cursor(), fields), std::logic_error);
    EXPECT_EQ(db.cursor().scalar(u"SELECT COUNT(*) FROM products"_s).toInt(), 0);
}

// `early` is created before the close. It still works after the reopen because its connection() is
// the new one.
TEST(WritePathTest, AHandleMadeBeforeTheConnectionWasReopenedMovesToTheNewOne) {
    talvor::testing::TestDatabase db;
    const Database early;
    Database::close_connection();
    // Closed and not yet reopened: uses fail loudly instead of reopening behind anyone's back.
    EXPECT_THROW(early.cursor().scalar(u"SELECT 1"_s), DatabaseError);
    const Database reopened = Database::reopen_connection();
    EXPECT_EQ(early.cursor().scalar(u"SELECT COUNT(*) FROM users"_s).toInt(), 0);
    EXPECT_EQ(early.connection(), reopened.connection());
}

// The typed text is wrapped in % and each %, _ and backslash in it is escaped with a backslash.
// For example, "50%" becomes %50\%%. A null string gives %%, which matches everything.
TEST(WritePathTest, LikeContainsTakesWildcardsLiterally) {
    struct Case {
        QString typed;
        QString pattern;
    };
    for (const Case& c : std::vector<Case>{{u"kopi"_s, u"%kopi%"_s},
                                           {u"50%"_s, u"%50\\%%"_s},
                                           {u"kode_a"_s, u"%kode\\_a%"_s},
                                           {u"a\\b"_s, u"%a\\\\b%"_s},
                                           {QString(), u"%%"_s}}) {
        EXPECT_EQ(like_contains(c.typed), c.pattern) << c.typed.toStdString();
    }
}

}  // namespace
