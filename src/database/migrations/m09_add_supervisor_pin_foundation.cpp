/*
 * Adds supervisor PIN columns to users (a hash, when it was last set, a failed-attempt counter and
 * a lock-until time), and guards the counter with insert and update triggers that abort unless it
 * is a non-negative integer.
 */
#include <QString>

#include "database/migrations/migrations.h"
#include "database/schema_utils.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::migrations {

void m09_add_supervisor_pin_foundation(Cursor& cursor) {
    // Existing users get no PIN; administrators set their own later.
    schema::add_column_if_missing(cursor, u"users"_s, u"supervisor_pin_hash"_s, u"TEXT"_s);
    schema::add_column_if_missing(cursor, u"users"_s, u"supervisor_pin_updated_at"_s, u"TEXT"_s);
    // NOT NULL DEFAULT 0 gives every existing user a counter of 0, which passes the triggers
    // below. The update trigger fires only for statements that set failed_pin_attempts, so other
    // updates to users never check the counter.
    schema::add_column_if_missing(cursor, u"users"_s, u"failed_pin_attempts"_s,
                                  u"INTEGER NOT NULL DEFAULT 0"_s);
    // Stored as text like the other time columns; nothing here checks its format.
    schema::add_column_if_missing(cursor, u"users"_s, u"pin_locked_until"_s, u"TEXT"_s);

    // Text, fractions and null would compare as "not below 0" and slip past a bare `< 0`.
    cursor.executescript(
        uR"sql(
CREATE TRIGGER IF NOT EXISTS validate_supervisor_pin_attempts_insert
BEFORE INSERT ON users
WHEN typeof(NEW.failed_pin_attempts) <> 'integer' OR NEW.failed_pin_attempts < 0
BEGIN
    SELECT RAISE(ABORT, 'Jumlah percobaan PIN tidak valid');
END;

CREATE TRIGGER IF NOT EXISTS validate_supervisor_pin_attempts_update
BEFORE UPDATE OF failed_pin_attempts ON users
WHEN typeof(NEW.failed_pin_attempts) <> 'integer' OR NEW.failed_pin_attempts < 0
BEGIN
    SELECT RAISE(ABORT, 'Jumlah percobaan PIN tidak valid');
END;
)sql"_s);

    schema::require_no_foreign_key_violations(cursor,
                                              u"Foreign key tidak valid setelah migration Supervisor PIN."_s);
}

}  // namespace talvor::migrations
