#pragma once

#include <QString>

namespace talvor::testing {

// One row in each sales, points, pricing, held-cart and stock-count table, for a fully migrated database,
// so the schema tests meet the tables' protections on real rows. Shift 1 is open, hold 1 is parked;
// product 1 is referenced everywhere, product 2 nowhere, product 3 is inactive; stock count 1 is a
// draft, stock count 2 is completed. Run it with Cursor::executescript.
const QString& protected_tables_seed();

}  // namespace talvor::testing
