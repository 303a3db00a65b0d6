/*
 * Wraps one prepared SQLite statement for reading by column index. The constructor borrows the
 * compiled statement from the connection with acquire_statement, and the destructor hands it back
 * with release_statement. Each reader turns a column into a C++ value and maps NULL, NaN and
 * out-of-range REALs to fixed defaults.
 */
#include "database/statement.h"

#include <sqlite3.h>

#include <cmath>

namespace talvor {

// The connection is held by shared_ptr, so it stays alive as long as this statement, even after
// the cursor is gone.
Statement::Statement(const Cursor& cursor, QString sql)
    : connection_(cursor.connection()), sql_(std::move(sql)) {
    statement_ = connection_->acquire_statement(sql_);
}

Statement::~Statement() {
    connection_->release_statement(statement_);
}

Statement& Statement::bind(int index, const SqlValue& value) {
    check(value.bind(statement_, index));
    return *this;
}

// A caller loops `while (step())`. SQLITE_DONE ends the loop, and any other code is raised as the
// connection's error instead of passing for the end.
bool Statement::step() {
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) connection_->raise_last_error(rc);
    return false;
}

bool Statement::is_null(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

bool Statement::is_integer(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_INTEGER;
}

std::int64_t Statement::integer(int column) const {
    return sqlite3_column_int64(statement_, column);
}

bool Statement::is_real(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_FLOAT;
}

// NULL is answered here without reading the value. A stored NaN or ±infinity also comes back as
// 0.0.
double Statement::real(int column) const {
    if (is_null(column)) return 0.0;
    const double value = sqlite3_column_double(statement_, column);
    return std::isfinite(value) ? value : 0.0;
}

// sqlite3_column_text is called before sqlite3_column_bytes, so the byte count is that of the text
// form. The view's pointer is valid only until the next step().
QByteArrayView Statement::utf8(int column) const {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return QByteArrayView(data, sqlite3_column_bytes(statement_, column));
}

QString Statement::text(int column) const {
    return optional_text(column).value_or(QString());
}

std::optional<QString> Statement::optional_text(int column) const {
    if (is_null(column)) return std::nullopt;
    const QByteArrayView bytes = utf8(column);
    return QString::fromUtf8(bytes.data(), bytes.size());
}

// REAL and TEXT go through real() and truncate_real: 3.9 gives 3, and -3.9 gives -3.
std::optional<std::int64_t> Statement::optional_integer(int column) const {
    switch (sqlite3_column_type(statement_, column)) {
        case SQLITE_NULL:
            return std::nullopt;
        case SQLITE_INTEGER:
            return sqlite3_column_int64(statement_, column);
        default:
            return truncate_real(real(column));
    }
}

// Non-integer cells pass their raw double to money_from_db rather than going through real(), so it
// is that policy that decides on unreadable values.
Rupiah Statement::money(int column) const {
    switch (sqlite3_column_type(statement_, column)) {
        case SQLITE_INTEGER:
            return integer(column);
        case SQLITE_NULL:
            return 0;
        default:
            return money_from_db(sqlite3_column_double(statement_, column),
                                 StoredMoneyPolicy::ZeroWhenUnreadable);
    }
}

// 9.2e18 lies just under 2^63 (about 9.223e18), so the cast cannot overflow. NaN fails both
// comparisons and gives 0. For example, 1e19 gives 0 and -2.7 gives -2.
std::int64_t truncate_real(double value) {
    const double whole = std::trunc(value);
    return whole < 9.2e18 && whole > -9.2e18 ? static_cast<std::int64_t>(whole) : 0;
}

void Statement::check(int rc) const {
    if (rc != SQLITE_OK) connection_->raise_last_error(rc);
}

// Each wildcard and each backslash gets a backslash in front: "50%" becomes "%50\%%".
QString like_contains(const QString& text) {
    QString pattern;
    pattern.reserve(text.size() + 2);
    pattern.append(u'%');
    for (const QChar c : text) {
        if (c == u'%' || c == u'_' || c == u'\\') pattern.append(u'\\');
        pattern.append(c);
    }
    pattern.append(u'%');
    return pattern;
}

}  // namespace talvor
