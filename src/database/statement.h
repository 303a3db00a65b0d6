#pragma once

#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

#include "database/connection.h"
#include "utils/money.h"

struct sqlite3_stmt;

namespace talvor {

// A prepared statement read by column index, for bulk reads where a generic Row (one QVariant per cell)
// would cost more than the query itself. The statement comes from the connection's cache, so a query run
// again is not prepared again, and goes back to it on destruction. Values are bound by parameter index
// (from 1); nothing is ever spliced into the SQL text.
class Statement {
  public:
    Statement(const Cursor& cursor, QString sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Binds one parameter (from 1), typed as SqlValue takes it.
    Statement& bind(int index, const SqlValue& value);
    // Binds every parameter in order from 1: `Statement(cursor, sql).bind_all(product_id,
    // like_contains(text))`.
    template <SqlBindable... Args>
    Statement& bind_all(const Args&... args) {
        int index = 0;
        (bind(++index, args), ...);
        return *this;
    }

    // Moves to the next row; false after the last one. Errors throw as the cursor's do.
    bool step();

    bool is_null(int column) const;
    bool is_integer(int column) const;
    bool is_real(int column) const;
    std::int64_t integer(int column) const;
    // NaN and infinities read as 0.
    double real(int column) const;
    // The raw UTF-8 bytes, valid until the next step().
    QByteArrayView utf8(int column) const;
    QString text(int column) const;  // NULL reads as an empty text
    std::optional<QString> optional_text(int column) const;
    // INTEGER as it is, REAL truncated toward zero (0 when it does not fit), NULL as absent.
    std::optional<std::int64_t> optional_integer(int column) const;
    // Whole rupiah by money_from_db: INTEGER as it is, REAL rounded half to even, NULL and anything
    // unreadable as 0.
    Rupiah money(int column) const;

  private:
    void check(int rc) const;

    std::shared_ptr<Connection> connection_;
    QString sql_;
    sqlite3_stmt* statement_ = nullptr;
};

// A REAL value truncated toward zero; 0 when it does not fit in 64 bits.
std::int64_t truncate_real(double value);

// A LIKE pattern that finds `text` anywhere, with "%", "_" and the backslash taken literally; use
// it with `LIKE ? ESCAPE '\'`. Users type these characters in names ("Diskon 50%", "kode_a") and mean them.
QString like_contains(const QString& text);

}  // namespace talvor
