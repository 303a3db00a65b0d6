#include "database/migrations/migrations.h"
#include "database/schema_utils.h"

namespace talvor::migrations {

using namespace Qt::Literals::StringLiterals;

// A repeated stock request (double click, retried dialog) must fail on the key instead of booking
// stock twice. Older rows keep a null key: there is nothing to derive one from.
void m19_close_stock_mutation_integrity(Cursor& cursor) {
    schema::add_column_if_missing(cursor, u"inventory_movements"_s, u"request_key"_s, u"TEXT NULL"_s);
    cursor.execute(
        u"CREATE UNIQUE INDEX IF NOT EXISTS uq_inventory_movement_request "
        u"ON inventory_movements(request_key) WHERE request_key IS NOT NULL"_s);
}

}  // namespace talvor::migrations
