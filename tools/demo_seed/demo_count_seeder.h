#pragma once

#include <QDateTime>
#include <cstdint>

#include "access/user_session.h"

namespace talvor::demo_seed {

struct DemoCountOptions {
    std::int64_t counts = 0;            // monthly counts, one every 30 days
    std::int64_t items_per_count = 200;  // products counted each time (fewer when the shop has fewer)
    std::uint64_t seed = 42;
};

struct DemoCountReport {
    std::int64_t counts = 0;
    std::int64_t items = 0;
    std::int64_t adjustments = 0;
};

// Monthly stock counts of a sample of active products, opened, filled and posted by the
// administrator through the stock count service, the first on `first_day` (its clock pinned there),
// then every 30 days. Most shelves match; some hold a unit or two more or less than recorded. The
// shared connection must be configured.
DemoCountReport seed_stock_counts(const DemoCountOptions& options, const UserRef& admin, const QDateTime& first_day);

}  // namespace talvor::demo_seed
