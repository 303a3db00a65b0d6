#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <cmath>

#include "database/connection.h"
#include "database/statement.h"
#include "utils/errors.h"

using namespace talvor;

namespace {

// Members are destroyed in reverse order of declaration, so the cursor and then the connection go
// before the temporary directory and its database file are removed.
class ConnectionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        connection_ = Connection::open(path());
        cursor_ = std::make_unique<Cursor>(connection_);
        // The trigger fires once per deleted row, so a DELETE that matches no row passes, while
        // any DELETE that matches one fails with the RAISE text.
        cursor_->executescript(QStringLiteral(
            "CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT UNIQUE, price REAL, note TEXT, data BLOB);"
            "CREATE TRIGGER items_no_delete BEFORE DELETE ON items "
            "BEGIN SELECT RAISE(ABORT, 'Data barang tidak boleh dihapus.'); END;"));
    }
    // Builds the same path on every call, so a second Connection::open in a test reaches the
    // fixture's database.
    QString path() const { return QDir(dir_.path()).filePath(QStringLiteral("test.db")); }

    QTemporaryDir dir_;
    std::shared_ptr<Connection> connection_;
    std::unique_ptr<Cursor> cursor_;
};

TEST_F(ConnectionTest, AppliesConnectionSettings) {
    // Read back from the fixture's connection, these show what Connection::open applies without
    // options: foreign keys on, write-ahead log, and a 5000 ms wait on a locked database.
    EXPECT_EQ(cursor_->scalar(QStringLiteral("PRAGMA foreign_keys")).toInt(), 1);
    EXPECT_EQ(cursor_->scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    EXPECT_EQ(cursor_->scalar(QStringLiteral("PRAGMA synchronous")).toInt(), 1);  // NORMAL
    EXPECT_EQ(cursor_->scalar(QStringLiteral("PRAGMA busy_timeout")).toInt(), 5000);
}

TEST_F(ConnectionTest, BoundValuesComeBackWithTheirTypes) {
    struct Case {
        QVariant bound;
        QVariant expected;
    };
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so an exact match shows it
    // travelled as a 64-bit integer; true comes back as integer 1 because SQLite has no boolean
    // type; the quoted text with a semicolon must come back as plain text.
    const std::vector<Case> cases{
        {QVariant(qlonglong(9007199254740993LL)), QVariant(qlonglong(9007199254740993LL))},
        {QVariant(2500.5), QVariant(2500.5)},
        {QVariant(QStringLiteral("Teh Botol 'Manis'; DROP TABLE items")),
         QVariant(QStringLiteral("Teh Botol 'Manis'; DROP TABLE items"))},
        {QVariant(true), QVariant(qlonglong(1))},
        {QVariant(), QVariant()},
        {QVariant(QByteArray("\x00\x01\xff", 3)), QVariant(QByteArray("\x00\x01\xff", 3))},
    };
    for (const Case& c : cases) {
        // Matches no row, so the delete trigger never fires and the statement succeeds.
        cursor_->execute(QStringLiteral("DELETE FROM items WHERE 0"));
        // SELECT ? returns the bound value with no column affinity applied, so the returned type
        // is the one the binding produced.
        const QVariant back = cursor_->scalar(QStringLiteral("SELECT ?"), {c.bound});
        // Nullness is compared on its own; the value comparison below runs only when a non-null
        // value is expected.
        EXPECT_EQ(back.isNull(), c.expected.isNull()) << c.bound.toString().toStdString();
        if (!c.expected.isNull()) {
            EXPECT_EQ(back, c.expected) << c.bound.toString().toStdString();
        }
    }
    // The hostile text went in as a value: the table is still there.
    EXPECT_NO_THROW(cursor_->execute(QStringLiteral("SELECT COUNT(*) FROM items")));
}

TEST_F(ConnectionTest, TypedParametersBindAsTheirKinds) {
    const std::optional<double> price = 2500.5;
    const std::optional<QString> no_note;
    // The variadic execute binds each argument by its C++ type: int64 as integer, QString as text,
    // an engaged optional as its value, an empty optional as NULL and QByteArray as a blob.
    cursor_->execute(QStringLiteral("INSERT INTO items (id, name, price, note, data) VALUES (?, ?, ?, ?, ?)"),
                     std::int64_t{9007199254740993}, QStringLiteral("Teh 'Manis'; DROP TABLE items"), price,
                     no_note, QByteArray("\x00\x01", 2));
    const Row row = cursor_
                        ->execute(QStringLiteral("SELECT id, name, price, typeof(note) AS note_type, data "
                                                 "FROM items WHERE id = ?"),
                                  9007199254740993LL)
                        .fetchone()
                        .value();
    EXPECT_EQ(row.integer(QStringLiteral("id")), 9007199254740993LL);
    EXPECT_EQ(row.text(QStringLiteral("name")), QStringLiteral("Teh 'Manis'; DROP TABLE items"));
    EXPECT_EQ(row.real(QStringLiteral("price")), 2500.5);
    // typeof() shows the empty optional was stored as SQL NULL, not as empty text.
    EXPECT_EQ(row.text(QStringLiteral("note_type")), QStringLiteral("null"));
    EXPECT_EQ(row.at(QStringLiteral("data")).toByteArray(), QByteArray("\x00\x01", 2));

    // bool as 0 or 1, every integer kind, and the absent as NULL.
    EXPECT_EQ(cursor_->scalar(QStringLiteral("SELECT ? + ? + ? + ?"), true, false, 2, 3u).toLongLong(), 6);
    EXPECT_TRUE(cursor_->scalar(QStringLiteral("SELECT ?"), std::nullopt).isNull());
    // null_if_empty turns an empty QString into NULL and passes non-empty text through unchanged.
    EXPECT_TRUE(cursor_->scalar(QStringLiteral("SELECT ?"), null_if_empty(QString())).isNull());
    EXPECT_EQ(cursor_->scalar(QStringLiteral("SELECT ?"), null_if_empty(QStringLiteral("a"))).toString(),
              QStringLiteral("a"));
    // A list built at run time still binds.
    EXPECT_EQ(
        cursor_->scalar(QStringLiteral("SELECT ? || ?"), QVariantList{QStringLiteral("a"), 1}).toString(),
        QStringLiteral("a1"));

    // Statement can also be driven directly: bind_all fills the placeholders in order, step()
    // moves to the first row, and the getters read columns by index.
    Statement statement(*cursor_, QStringLiteral("SELECT ? || ?, ?"));
    statement.bind_all(QStringLiteral("te"), QStringLiteral("h"), std::optional<std::int64_t>{});
    ASSERT_TRUE(statement.step());
    EXPECT_EQ(statement.text(0), QStringLiteral("teh"));
    EXPECT_TRUE(statement.is_null(1));

    // Two placeholders with one argument is refused as a DatabaseError rather than leaving the
    // second one NULL.
    EXPECT_THROW(cursor_->execute(QStringLiteral("SELECT ?, ?"), 1), DatabaseError);
}

TEST_F(ConnectionTest, MoneyReadInBulkTakesUnreadableCellsAsZero) {
    cursor_->execute(
        QStringLiteral("INSERT INTO items (id, name, price) VALUES (1, 'a', 2500.5), (2, 'b', 1e300), "
                       "(3, 'c', 'rusak'), (4, 'd', -7), (5, 'e', NULL)"));
    // price has REAL type: 2500.5 rounds half to even to 2500, 1e300 is out of range and the text
    // 'rusak' cannot be read as a number, so both give 0; -7 stays -7 and NULL gives 0.
    const std::vector<Rupiah> expected = {2500, 0, 0, -7, 0};
    const std::vector<Row> rows =
        cursor_->execute(QStringLiteral("SELECT price FROM items ORDER BY id")).fetchall();
    ASSERT_EQ(rows.size(), expected.size());
    // The same query is stepped by a Statement beside the fetched rows, so Row::money and
    // Statement::money must give the same result for every cell.
    Statement statement(*cursor_, QStringLiteral("SELECT price FROM items ORDER BY id"));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].money(QStringLiteral("price")), expected[i]);
        ASSERT_TRUE(statement.step());
        EXPECT_EQ(statement.money(0), expected[i]);
    }
}

TEST_F(ConnectionTest, RowsReadByNameAndPosition) {
    // The braced list binds as a QVariant list, and QVariant() binds NULL into note.
    cursor_->execute(QStringLiteral("INSERT INTO items (name, price, note) VALUES (?, ?, ?)"),
                     {QStringLiteral("Gula"), 2501.5, QVariant()});
    // rowcount reports the rows changed by the last statement, and lastrowid the id SQLite
    // assigned, which the select below uses.
    EXPECT_EQ(cursor_->rowcount(), 1);
    const qint64 id = cursor_->lastrowid();
    cursor_->execute(QStringLiteral("SELECT id, name, price, note FROM items WHERE id = ?"), {id});
    const std::optional<Row> row = cursor_->fetchone();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->at(1).toString(), QStringLiteral("Gula"));
    EXPECT_EQ((*row)[QStringLiteral("name")].toString(), QStringLiteral("Gula"));
    EXPECT_EQ(row->integer(QStringLiteral("id")), id);
    EXPECT_EQ(row->money(QStringLiteral("price")), 2502);  // half to even
    EXPECT_TRUE(row->is_null(QStringLiteral("note")));
    // The second argument is the fallback returned when the cell is NULL.
    EXPECT_EQ(row->text(QStringLiteral("note"), QStringLiteral("-")), QStringLiteral("-"));
    // Unknown names and out-of-range positions throw instead of returning an empty QVariant.
    EXPECT_THROW(row->at(QStringLiteral("missing")), DatabaseError);
    EXPECT_THROW(row->at(9), DatabaseError);
    // The query matched one row, so a second fetch returns an empty optional.
    EXPECT_FALSE(cursor_->fetchone());
}

TEST_F(ConnectionTest, ConstraintAndTriggerAbortsBecomeIntegrityErrorsWithTheirText) {
    cursor_->execute(QStringLiteral("INSERT INTO items (name) VALUES ('Kopi')"));
    // The delete matches the row just inserted, so the trigger aborts it, and its RAISE text must
    // reach IntegrityError::message unchanged.
    try {
        cursor_->execute(QStringLiteral("DELETE FROM items"));
        FAIL() << "delete was not refused";
    } catch (const IntegrityError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Data barang tidak boleh dihapus."));
    }
    // A second 'Kopi' breaks the UNIQUE constraint on name, which is also an IntegrityError; a
    // missing table only gives a DatabaseError.
    EXPECT_THROW(cursor_->execute(QStringLiteral("INSERT INTO items (name) VALUES ('Kopi')")),
                 IntegrityError);
    EXPECT_THROW(cursor_->execute(QStringLiteral("SELECT * FROM no_such_table")), DatabaseError);
}

TEST_F(ConnectionTest, RefusesStatementShapesThatCouldSmuggleSql) {
    // Two statements in one text are refused, as are placeholder and argument counts that differ
    // in either direction; a single trailing semicolon still counts as one statement.
    EXPECT_THROW(cursor_->execute(QStringLiteral("SELECT 1; DELETE FROM items")), DatabaseError);
    EXPECT_THROW(cursor_->execute(QStringLiteral("SELECT ?"), {}), DatabaseError);
    EXPECT_THROW(cursor_->execute(QStringLiteral("SELECT ?"), {1, 2}), DatabaseError);
    EXPECT_NO_THROW(cursor_->execute(QStringLiteral("SELECT 1;")));
}

TEST_F(ConnectionTest, WriteTransactionRollsBackUnlessCommitted) {
    {
        // The transaction leaves scope without commit(), so its destructor rolls the insert back.
        WriteTransaction transaction(*cursor_);
        cursor_->execute(QStringLiteral("INSERT INTO items (name) VALUES ('Lupa')"));
    }
    EXPECT_EQ(cursor_->scalar(QStringLiteral("SELECT COUNT(*) FROM items")).toInt(), 0);
    {
        WriteTransaction transaction(*cursor_);
        cursor_->execute(QStringLiteral("INSERT INTO items (name) VALUES ('Simpan')"));
        transaction.commit();
    }
    EXPECT_EQ(cursor_->scalar(QStringLiteral("SELECT COUNT(*) FROM items")).toInt(), 1);
    EXPECT_FALSE(cursor_->in_transaction());
}

TEST_F(ConnectionTest, BusyDatabaseIsReportedAsBusy) {
    auto other = Connection::open(path());
    // The second connection holds a write transaction for the rest of the test, which keeps the
    // file locked for writing.
    Cursor holder(other);
    WriteTransaction held(holder);
    cursor_->execute(QStringLiteral("PRAGMA busy_timeout = 20")).fetchall();
    // The constructor itself throws, so the write lock is taken when the transaction begins, and a
    // lock that times out is reported as DatabaseBusyError.
    EXPECT_THROW(WriteTransaction{*cursor_}, DatabaseBusyError);
}

TEST_F(ConnectionTest, CursorAfterCloseFailsCleanly) {
    for (int i = 0; i < 3; ++i) {
        cursor_->execute(QStringLiteral("INSERT INTO items (name) VALUES (?)"),
                         {QStringLiteral("n%1").arg(i)});
    }
    Cursor reader(connection_);
    reader.execute(QStringLiteral("SELECT name FROM items ORDER BY id"));
    ASSERT_TRUE(reader.fetchone());  // a statement is still pending on this cursor
    // Closing while reader still has a pending statement must not crash; after that, every use
    // through any cursor, old or new, throws DatabaseError.
    connection_->close();
    EXPECT_FALSE(connection_->is_open());
    EXPECT_THROW(reader.fetchone(), DatabaseError);
    EXPECT_THROW(reader.fetchall(), DatabaseError);
    EXPECT_THROW(cursor_->execute(QStringLiteral("SELECT 1")), DatabaseError);
    EXPECT_THROW(Cursor(connection_).execute(QStringLiteral("SELECT 1")), DatabaseError);
    // Destroying cursors after the close must not touch the freed connection.
    reader.close();
    cursor_.reset();
}

// Statements are cached by their text, found again by the text's buffer or by its content: two
// cursors on one text each get a statement of their own, and texts built afresh in buffers that
// are freed and reused each run as written.
TEST_F(ConnectionTest, CachedStatementsServeNestedUsersAndRebuiltTexts) {
    // Three rows n0, n1 and n2 give the outer cursor a result it can be left in the middle of.
    for (int i = 0; i < 3; ++i)
        cursor_->execute(QStringLiteral("INSERT INTO items (name) VALUES (?)"),
                         {QStringLiteral("n%1").arg(i)});
    const QString select = QStringLiteral("SELECT name FROM items ORDER BY id");
    Cursor outer(connection_);
    outer.execute(select);
    ASSERT_EQ(outer.fetchone()->at(0).toString(), QStringLiteral("n0"));
    // Runs the same text while outer is still mid-result; it needs a statement of its own, or
    // outer's position would be reset or moved.
    Cursor inner(connection_);
    const std::vector<Row> all = inner.execute(select).fetchall();
    ASSERT_EQ(all.size(), 3U);
    EXPECT_EQ(all.back().at(0).toString(), QStringLiteral("n2"));
    EXPECT_EQ(outer.fetchone()->at(0).toString(), QStringLiteral("n1"));  // the outer cursor kept its place
    // Same content as select, but in a separately built string, so the cache must also match by
    // content and not only by buffer.
    const QString rebuilt = QStringLiteral("SELECT name FROM items ") + QStringLiteral("ORDER BY id");
    EXPECT_EQ(inner.execute(rebuilt).fetchall().size(), 3U);
    // Forty distinct texts in temporaries whose buffers are freed after each pass and may be
    // reused; each must run as written and never as a statement cached for an earlier text at the
    // same address.
    for (int i = 0; i < 40; ++i) {
        const QString text = QStringLiteral("SELECT 'v%1'").arg(i);
        EXPECT_EQ(inner.scalar(text).toString(), QStringLiteral("v%1").arg(i));
    }
    // After all of this the outer cursor still reads the third row.
    EXPECT_EQ(outer.fetchone()->at(0).toString(), QStringLiteral("n2"));
}

TEST_F(ConnectionTest, UntrustedReadOnlyOpenWritesNothing) {
    cursor_->execute(QStringLiteral("INSERT INTO items (name) VALUES ('x')"));
    // The checkpoint moves the write-ahead log into the main file, so a read-only opener finds the
    // row there; fetchall reads the checkpoint's result row.
    cursor_->execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")).fetchall();
    OpenOptions options;
    options.read_only = true;
    options.untrusted = true;
    // With read_only and untrusted set, the connection can read the table, but any write throws
    // DatabaseError.
    auto reader = Connection::open(path(), options);
    Cursor cursor(reader);
    EXPECT_EQ(cursor.scalar(QStringLiteral("SELECT COUNT(*) FROM items")).toInt(), 1);
    EXPECT_THROW(cursor.execute(QStringLiteral("INSERT INTO items (name) VALUES ('y')")), DatabaseError);
}

}  // namespace
