#pragma once

#include <QString>
#include <QVariant>
#include <memory>
#include <unordered_map>
#include <vector>

#include "database/row.h"
#include "database/sql_value.h"
#include "database/write_transaction.h"

struct sqlite3;
struct sqlite3_stmt;

namespace talvor {

struct OpenOptions {
    bool read_only = false;
    // Creates the file when missing (ignored for read-only).
    bool create = true;
    // Apply the program's four connection settings (foreign keys, WAL, NORMAL, busy timeout).
    bool apply_settings = true;
    // For files from outside (restore sources, adoption candidates): no extension loading and no
    // schema code (triggers, views) trusted to run functions with side effects.
    bool untrusted = false;
    // Read-only and without any lock or companion file: for inspecting a file nobody else has
    // open (SQLite trusts it not to change underneath). Implies read_only.
    bool immutable = false;
};

// One SQLite connection. Cursors keep it alive through shared ownership; after close()
// every use fails with a DatabaseError instead of touching a freed handle.
class Connection : public std::enable_shared_from_this<Connection> {
  public:
    static std::shared_ptr<Connection> open(const QString& path, const OpenOptions& options = {});
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool is_open() const { return db_ != nullptr; }
    const QString& path() const { return path_; }
    void close();

    // Raw handle, for the online backup API. Throws when closed.
    sqlite3* handle() const;
    bool in_transaction() const;
    std::int64_t total_changes() const;
    // Makes the statement running on this connection stop with an error as soon as it can; safe to call
    // from another thread while the connection stays open. Does nothing once closed.
    void interrupt();

    // Prepared statements are cached by their text; a cursor takes one out while it uses it and gives
    // it back when done. A second user of the same text while the first holds it gets a statement of
    // its own, finalised when given back.
    sqlite3_stmt* acquire_statement(const QString& sql);
    void release_statement(sqlite3_stmt* statement);

    // Maps the connection's last error to IntegrityError / DatabaseBusyError / DatabaseError and throws it.
    [[noreturn]] void raise_last_error(int code) const;

  private:
    Connection() = default;

    // One cached statement: its text (which keeps the text's buffer alive, see by_buffer_) and the
    // statement while nobody holds it.
    struct CachedStatement {
        QString sql;
        sqlite3_stmt* statement = nullptr;
        bool idle = false;
    };
    CachedStatement* find_cached(const QString& sql);

    sqlite3* db_ = nullptr;
    QString path_;
    std::unordered_map<QString, CachedStatement> cache_;
    // Most statement texts are literals, handed in again and again from the same buffer: looking them up
    // by the buffer's address spares hashing the whole text on every run. Only buffers the cache itself
    // holds are entered, so an address here never outlives its text.
    std::unordered_map<const QChar*, CachedStatement*> by_buffer_;
    std::unordered_map<sqlite3_stmt*, CachedStatement*> by_statement_;
};

// A cursor runs one statement at a time on a connection. execute() runs a statement: a query
// keeps its pending rows for fetchone()/fetchall(), anything else runs to completion.
class Cursor {
  public:
    explicit Cursor(std::shared_ptr<Connection> connection);
    ~Cursor();
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    // Parameters are bound in order, typed (see SqlValue): `cursor.execute(sql, product_id, name, note)`.
    template <SqlBindable... Args>
    requires(sizeof...(Args) > 0) Cursor& execute(const QString& sql, const Args&... args) {
        const SqlValue values[] = {SqlValue(args)...};
        return execute_values(sql, values, static_cast<int>(sizeof...(Args)));
    }
    // The same with the parameters in a list, for callers that build them up.
    Cursor& execute(const QString& sql, const QVariantList& params = {});
    Cursor& executemany(const QString& sql, const std::vector<QVariantList>& rows);
    // Several statements without parameters (schema scripts only).
    void executescript(const QString& sql);

    std::optional<Row> fetchone();
    std::vector<Row> fetchall();
    // The first column of the first row, or a null QVariant.
    template <SqlBindable... Args>
    requires(sizeof...(Args) > 0) QVariant scalar(const QString& sql, const Args&... args) {
        execute(sql, args...);
        return first_value();
    }
    QVariant scalar(const QString& sql, const QVariantList& params = {});

    std::int64_t lastrowid() const { return lastrowid_; }
    // Rows changed by the last INSERT, UPDATE or DELETE.
    std::int64_t rowcount() const { return rowcount_; }

    bool in_transaction() const;

    // Gives the current statement back (pending rows are dropped).
    void reset() { finish_statement(); }
    void close();
    bool closed() const { return closed_; }
    const std::shared_ptr<Connection>& connection() const { return connection_; }

  private:
    friend class WriteTransaction;
    // Transaction statements (BEGIN, COMMIT, ROLLBACK, SAVEPOINT, RELEASE, END) run only through
    // WriteTransaction; execute() refuses them, so no writer can end its caller's transaction.
    void control(const QString& sql);
    Cursor& execute_values(const QString& sql, const SqlValue* values, int count);
    Cursor& run(const QString& sql, const SqlValue* values, int count);
    QVariant first_value();

    void ensure_usable() const;
    void finish_statement();
    void step();
    Row current_row() const;

    std::shared_ptr<Connection> connection_;
    sqlite3_stmt* statement_ = nullptr;
    std::shared_ptr<const QStringList> columns_;
    QString columns_sql_;
    bool has_row_ = false;
    bool closed_ = false;
    std::int64_t lastrowid_ = 0;
    std::int64_t rowcount_ = -1;
};

}  // namespace talvor
