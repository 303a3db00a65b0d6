/*
 * Adds a nullable unit cost snapshot to return lines and to inventory movements, indexes movements
 * by type and snapshot, then requires that no foreign key is left violated.
 */
#include <QString>

#include "database/migrations/migrations.h"
#include "database/schema_utils.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::migrations {

void m07_add_return_inventory_cost_snapshot(Cursor& cursor) {
    // Old rows keep a null snapshot: their cost at the time is not known.
    schema::add_column_if_missing(cursor, u"return_items"_s, u"unit_cost_snapshot"_s, u"INTEGER NULL"_s);
    schema::add_column_if_missing(cursor, u"inventory_movements"_s, u"unit_cost_snapshot"_s,
                                  u"INTEGER NULL"_s);
    // IF NOT EXISTS lets this statement run again on a database that already has the index.
    cursor.execute(
        u"CREATE INDEX IF NOT EXISTS idx_inventory_movements_return_cost "
        "ON inventory_movements(movement_type, unit_cost_snapshot)"_s);

    schema::require_no_foreign_key_violations(cursor,
                                              u"Foreign key tidak valid setelah migration snapshot retur."_s);
}

}  // namespace talvor::migrations
