#include "database/connection.h"

#include <stdexcept>

#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <limits>

#include "utils/errors.h"
#include "utils/storage_full.h"

namespace talvor {
namespace {

// The cache keeps at most this many distinct SQL texts per connection. A statement prepared once
// the cache is full is finalised when its cursor gives it back, instead of being kept.
constexpr std::size_t kStatementCacheLimit = 256;
constexpr int kBusyTimeoutMs = 5000;

const QString& closed_message() {
    static const QString message = QStringLiteral("Koneksi database sudah ditutup.");
    return message;
}

// Extended codes are switched on after opening, so the mask keeps only the primary code.
// SQLITE_CONSTRAINT_UNIQUE is 2067, and 2067 & 0xff is 19, SQLITE_CONSTRAINT, so a duplicate
// barcode arrives as IntegrityError. Any code not listed, SQLITE_INTERRUPT included, becomes a
// plain DatabaseError.
[[noreturn]] void raise_for(int code, const QString& message) {
    switch (code & 0xff) {
        case SQLITE_CONSTRAINT:
            throw IntegrityError(message);
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            throw DatabaseBusyError(message);
        case SQLITE_FULL:
            throw StorageFullError(message);
        default:
            throw DatabaseError(message);
    }
}

// Goes by the storage class of the value in the current row, not by the declared column type. Text
// and blobs are copied with their byte length, so zero bytes inside them survive. SQL NULL gives
// an invalid QVariant.
QVariant column_value(sqlite3_stmt* statement, int index) {
    switch (sqlite3_column_type(statement, index)) {
        case SQLITE_INTEGER:
            return QVariant(static_cast<qlonglong>(sqlite3_column_int64(statement, index)));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(statement, index));
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
            return QVariant(QString::fromUtf8(text, sqlite3_column_bytes(statement, index)));
        }
        case SQLITE_BLOB: {
            const auto* data = static_cast<const char*>(sqlite3_column_blob(statement, index));
            return QVariant(QByteArray(data, sqlite3_column_bytes(statement, index)));
        }
        default:
            return QVariant();
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Connection

std::shared_ptr<Connection> Connection::open(const QString& path, const OpenOptions& options) {
    std::shared_ptr<Connection> connection(new Connection());
    connection->path_ = path;
    int flags = SQLITE_OPEN_NOMUTEX;
    QByteArray encoded = QFile::encodeName(path);
    // immutable takes precedence over read_only, and read_only over create, which only a
    // read-write open honours. The immutable form must be a URI: an absolute file URL with
    // mode=ro&immutable=1 appended, which tells SQLite the file cannot change.
    if (options.immutable) {
        flags |= SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
        encoded = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded() +
                  QByteArrayLiteral("?mode=ro&immutable=1");
    } else if (options.read_only) {
        flags |= SQLITE_OPEN_READONLY;
    } else {
        flags |= SQLITE_OPEN_READWRITE;
        if (options.create) flags |= SQLITE_OPEN_CREATE;
    }
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(encoded.constData(), &db, flags, nullptr);
    // On failure SQLite may still hand back a handle that carries the message. It is closed before
    // raising, and sqlite3_close_v2 on a null handle does nothing.
    if (rc != SQLITE_OK) {
        const QString message =
            db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        raise_for(rc, message);
    }
    connection->db_ = db;
    sqlite3_extended_result_codes(db, 1);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    if (options.untrusted) {
        sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    if (options.apply_settings) {
        // foreign_keys is a per-connection setting that SQLite leaves off by default, so each
        // connection that applies settings must switch it on. The temporary cursor is destroyed at
        // the end of this block, which gives its statements back before the connection is
        // returned.
        Cursor cursor(connection);
        cursor.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
        // Without this, INSERT OR REPLACE deletes a conflicting row without firing its delete
        // trigger, which would let a statement slip past the append-only ledgers.
        cursor.execute(QStringLiteral("PRAGMA recursive_triggers = ON"));
        if (!options.read_only && !options.immutable) {
            cursor.execute(QStringLiteral("PRAGMA journal_mode = WAL")).fetchall();
        }
        cursor.execute(QStringLiteral("PRAGMA synchronous = NORMAL"));
        cursor.execute(QStringLiteral("PRAGMA busy_timeout = %1").arg(kBusyTimeoutMs)).fetchall();
    }
    return connection;
}

Connection::~Connection() {
    close();
}

// Idle cached statements are finalised here. A statement still lent to a cursor is skipped;
// because the maps are emptied and db_ becomes null, that cursor's later release_statement finds
// no owner and finalises it. A second call returns at the null check.
void Connection::close() {
    if (!db_) return;
    // A statement a cursor still holds is finalised by that cursor when it gives it back.
    for (auto& [sql, cached] : cache_) {
        if (cached.idle) sqlite3_finalize(cached.statement);
    }
    cache_.clear();
    by_buffer_.clear();
    by_statement_.clear();
    // close_v2 defers the real close while a cursor still holds a statement; that cursor
    // finalises it later without touching this object's handle.
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

sqlite3* Connection::handle() const {
    if (!db_) throw DatabaseError(closed_message());
    return db_;
}

bool Connection::in_transaction() const {
    return db_ && sqlite3_get_autocommit(db_) == 0;
}

void Connection::interrupt() {
    if (db_) sqlite3_interrupt(db_);
}

std::int64_t Connection::total_changes() const {
    return db_ ? sqlite3_total_changes64(db_) : 0;
}

// The first lookup compares buffer addresses. A caller that passes the same QString again, or a
// copy of it, shares the buffer the cache entry holds, and an equal length then proves the text is
// equal without comparing characters. Anything else falls back to the lookup by value.
Connection::CachedStatement* Connection::find_cached(const QString& sql) {
    if (const auto at = by_buffer_.find(sql.constData()); at != by_buffer_.end()) {
        if (at->second->sql.size() == sql.size()) return at->second;
    }
    const auto found = cache_.find(sql);
    return found == cache_.end() ? nullptr : &found->second;
}

// An idle cached statement is lent out as it is. A cached statement already lent to another cursor
// leads to a fresh, uncached copy, which is finalised on release. Unknown text is prepared and
// cached while there is room. Text holding only blanks or comments prepares to no statement and is
// refused.
sqlite3_stmt* Connection::acquire_statement(const QString& sql) {
    sqlite3* db = handle();
    CachedStatement* cached = find_cached(sql);
    if (cached && cached->idle) {
        cached->idle = false;
        return cached->statement;
    }
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v3(db, utf8.constData(), static_cast<int>(utf8.size()),
                                      SQLITE_PREPARE_PERSISTENT, &statement, &tail);
    if (rc != SQLITE_OK) raise_last_error(rc);
    if (!statement) throw DatabaseError(QStringLiteral("Perintah SQL kosong."));
    // For example, "SELECT 1; SELECT 2" leaves "SELECT 2" behind and is refused, while "SELECT 1;"
    // followed by spaces passes.
    if (tail && *tail) {
        // Only trailing blanks or a semicolon may follow: one call runs exactly one statement.
        const QString rest = QString::fromUtf8(tail).trimmed();
        if (!rest.isEmpty() && rest != QStringLiteral(";")) {
            sqlite3_finalize(statement);
            throw DatabaseError(QStringLiteral("Hanya satu perintah SQL per eksekusi."));
        }
    }
    if (!cached && cache_.size() < kStatementCacheLimit) {
        // The key shares the caller's buffer, so the buffer lives as long as the entry.
        cached = &cache_.try_emplace(sql, CachedStatement{sql, statement, false}).first->second;
        by_buffer_[cached->sql.constData()] = cached;
        by_statement_.emplace(statement, cached);
    }
    return statement;
}

// A cached statement is reset and its bindings cleared, so the next cursor starts clean, and is
// then marked idle. An uncached statement is finalised, and so is every statement once the
// connection is closed.
void Connection::release_statement(sqlite3_stmt* statement) {
    if (!statement) return;
    const auto owner = db_ ? by_statement_.find(statement) : by_statement_.end();
    if (owner == by_statement_.end()) {
        sqlite3_finalize(statement);
        return;
    }
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    owner->second->idle = true;
}

void Connection::raise_last_error(int code) const {
    raise_for(code, db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : closed_message());
}

// ---------------------------------------------------------------------------------------------
// Cursor

Cursor::Cursor(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {
    if (!connection_) throw DatabaseError(closed_message());
}

Cursor::~Cursor() {
    finish_statement();
}

void Cursor::ensure_usable() const {
    if (closed_) throw DatabaseError(QStringLiteral("Cursor database sudah ditutup."));
    if (!connection_->is_open()) throw DatabaseError(closed_message());
}

void Cursor::finish_statement() {
    if (statement_) {
        connection_->release_statement(statement_);
        statement_ = nullptr;
    }
    has_row_ = false;
}

namespace {

// True when the statement's first word ends, opens or marks a transaction.
bool is_transaction_statement(const QString& sql) {
    // The first word is the run of letters after any leading whitespace, compared without regard
    // to case. "  commit;" yields "commit" and matches, while "BEGINNING" is read as one word and
    // does not.
    qsizetype start = 0;
    while (start < sql.size() && sql.at(start).isSpace())
        ++start;
    qsizetype end = start;
    while (end < sql.size() && sql.at(end).isLetter())
        ++end;
    const QStringView word = QStringView(sql).mid(start, end - start);
    for (const char* keyword : {"BEGIN", "COMMIT", "END", "ROLLBACK", "SAVEPOINT", "RELEASE"}) {
        if (word.compare(QLatin1StringView(keyword), Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

}  // namespace

Cursor& Cursor::execute(const QString& sql, const QVariantList& params) {
    std::vector<SqlValue> values;
    values.reserve(static_cast<std::size_t>(params.size()));
    for (const QVariant& param : params)
        values.emplace_back(param);
    return execute_values(sql, values.data(), static_cast<int>(values.size()));
}

Cursor& Cursor::execute_values(const QString& sql, const SqlValue* values, int count) {
    if (is_transaction_statement(sql)) {
        throw std::logic_error("transaction statements run only through WriteTransaction");
    }
    return run(sql, values, count);
}

// The path for transaction statements, which execute refuses. The check is skipped, and the
// statement is given back at once even if it produced a row.
void Cursor::control(const QString& sql) {
    run(sql, nullptr, 0);
    finish_statement();
}

// The steps run in order: usability check, previous statement given back, new one borrowed and
// bound (parameter indexes start at 1), column names refreshed, one step. With one "?" and two
// values the error reads "1 diharapkan, 2 diberikan". A failing bind also gives the statement back
// before throwing.
Cursor& Cursor::run(const QString& sql, const SqlValue* values, int count) {
    ensure_usable();
    finish_statement();
    statement_ = connection_->acquire_statement(sql);
    const int expected = sqlite3_bind_parameter_count(statement_);
    if (expected != count) {
        finish_statement();
        throw DatabaseError(QStringLiteral("Jumlah parameter SQL tidak sesuai (%1 diharapkan, %2 diberikan).")
                                .arg(expected)
                                .arg(count));
    }
    try {
        for (int i = 0; i < count; ++i) {
            const int rc = values[i].bind(statement_, i + 1);
            if (rc != SQLITE_OK) connection_->raise_last_error(rc);
        }
    } catch (...) {
        finish_statement();
        throw;
    }
    const int column_count = sqlite3_column_count(statement_);
    // Rows of the same query share one list of column names.
    const bool same_query =
        sql.constData() == columns_sql_.constData() ? sql.size() == columns_sql_.size() : sql == columns_sql_;
    // A new name list is built when the text or the column count changes, so Rows from an earlier
    // query keep their own list.
    if (column_count > 0 && (!same_query || !columns_ || columns_->size() != column_count)) {
        QStringList names;
        names.reserve(column_count);
        for (int i = 0; i < column_count; ++i)
            names.append(QString::fromUtf8(sqlite3_column_name(statement_, i)));
        columns_ = std::make_shared<const QStringList>(std::move(names));
        columns_sql_ = sql;
    }
    // Both values are read before step, because step runs the statement. A write that ends without
    // a row gets the difference in total changes, e.g. 10 before and 13 after gives 3. A write
    // still returning rows, and every read, gets -1. SQLite keeps the last insert's id, so after
    // an UPDATE lastrowid still names the row inserted earlier.
    const bool writes = !sqlite3_stmt_readonly(statement_);
    const std::int64_t changes_before = connection_->total_changes();
    step();
    if (writes) {
        if (!has_row_) {
            rowcount_ = connection_->total_changes() - changes_before;
        } else {
            rowcount_ = -1;
        }
        lastrowid_ = sqlite3_last_insert_rowid(connection_->handle());
    } else {
        rowcount_ = -1;
    }
    return *this;
}

// Each row is its own execute, and the statement is given back between rows so the cached one is
// reused. Only positive counts are summed, so reads add nothing and an empty list gives 0. Without
// an open transaction each row commits on its own.
Cursor& Cursor::executemany(const QString& sql, const std::vector<QVariantList>& rows) {
    std::int64_t total = 0;
    for (const QVariantList& params : rows) {
        execute(sql, params);
        finish_statement();
        if (rowcount_ > 0) total += rowcount_;
    }
    rowcount_ = total;
    return *this;
}

// sqlite3_exec runs every statement in the text, so neither the one-statement rule nor the
// transaction-statement check applies here. rowcount and lastrowid keep their previous values. The
// message that exec allocates is freed before raising.
void Cursor::executescript(const QString& sql) {
    ensure_usable();
    finish_statement();
    char* error = nullptr;
    const int rc = sqlite3_exec(connection_->handle(), sql.toUtf8().constData(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        const QString message = error ? QString::fromUtf8(error) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_free(error);
        raise_for(rc, message);
    }
}

// On a row the statement stays lent. SQLITE_DONE gives it back at once, so a query read to its end
// holds nothing. On error the message and extended code are read first, and the statement is given
// back before raising.
void Cursor::step() {
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW) {
        has_row_ = true;
        return;
    }
    has_row_ = false;
    if (rc == SQLITE_DONE) {
        connection_->release_statement(statement_);
        statement_ = nullptr;
        return;
    }
    const QString message = QString::fromUtf8(sqlite3_errmsg(connection_->handle()));
    const int extended = sqlite3_extended_errcode(connection_->handle());
    connection_->release_statement(statement_);
    statement_ = nullptr;
    raise_for(extended ? extended : rc, message);
}

Row Cursor::current_row() const {
    const int count = sqlite3_column_count(statement_);
    QVariantList values;
    values.reserve(count);
    for (int i = 0; i < count; ++i)
        values.append(column_value(statement_, i));
    return Row(columns_, std::move(values));
}

// Reads the current row and then steps once more, so has_row_ describes the next row. With no row
// left it returns nullopt without checking the cursor.
std::optional<Row> Cursor::fetchone() {
    if (!has_row_) return std::nullopt;
    ensure_usable();
    Row row = current_row();
    step();
    return row;
}

std::vector<Row> Cursor::fetchall() {
    std::vector<Row> rows;
    while (has_row_) {
        ensure_usable();
        rows.push_back(current_row());
        step();
    }
    return rows;
}

// Returns the first column of the first row, or an invalid QVariant when there is no row or no
// column. Any remaining rows are dropped together with the statement.
QVariant Cursor::scalar(const QString& sql, const QVariantList& params) {
    execute(sql, params);
    return first_value();
}

QVariant Cursor::first_value() {
    std::optional<Row> row = fetchone();
    finish_statement();
    if (!row || row->size() == 0) return {};
    return row->at(0);
}

bool Cursor::in_transaction() const {
    return connection_->in_transaction();
}

// After this, every execution throws through ensure_usable and every fetch returns nothing. The
// cursor cannot be reopened.
void Cursor::close() {
    finish_statement();
    closed_ = true;
}

}  // namespace talvor
