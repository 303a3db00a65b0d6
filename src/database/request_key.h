#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace talvor {

class Cursor;

// Where a kind of request leaves its key: a table and its unique key column. Only fixed names from the
// code go here; they are spliced into SQL.
struct RequestKeyColumn {
    const char* table;
    const char* column = "request_key";
    const char* id = "id";  // the row's key, for a table keyed otherwise
};

// A request key is made once per form or per pay press and sent with every attempt, so a repeated
// submission finds the first one instead of booking twice. Every writer that takes a key goes through
// these three steps, inside its own transaction (which holds the write lock, so no other writer can slip
// in between the look-up and the insert):
//   key = RequestKey::take(given, invalid)     the caller's key, or a new one
//   RequestKey::find(cursor, column, key)      the first result, for writers that replay it
//   RequestKey::refuse_replay(cursor, column, key, message)   for writers that refuse a repeat
// Nothing relies on the unique index to say "already done": it only backs the rule up.
class RequestKey {
  public:
    // A new random key (a UUID without braces), made once per form or per pay press.
    static QString make();

    // The keys a sale's request key leaves in the ledgers it writes: one stock movement per product, and
    // the point redemption and the points earned.
    static QString sale_movement(const QString& sale_key, std::int64_t product_id);
    static QString point_redemption(const QString& sale_key);
    static QString point_earning(const QString& sale_key);

    // The caller's key trimmed, or a new random UUID when none is given. A given key that is blank is
    // refused with `invalid_message` (a ValueError).
    static QString take(const std::optional<QString>& given, const QString& invalid_message);

    // The id of the row that already carries `key`, if any.
    static std::optional<std::int64_t> find(Cursor& cursor, const RequestKeyColumn& where,
                                            const QString& key);

    // Throws ValueError(message) when `key` was already used.
    static void refuse_replay(Cursor& cursor, const RequestKeyColumn& where, const QString& key,
                              const QString& message);
};

}  // namespace talvor
