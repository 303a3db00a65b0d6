/*
 * Writes monthly stock counts for the demo shop through the stock adjustment service. Each month
 * the clock is pinned 30 days further on and the products are reloaded, so a count sees the stock
 * left by earlier counts. A distinct random sample of products is drawn; each gets a counted
 * quantity, with a reason attached when it differs, and then the count is completed. The report
 * totals the counts, the items counted and the items that differed.
 */
#include "demo_seed/demo_count_seeder.h"

#include <set>
#include <vector>

#include "demo_seed/seed_random.h"
#include "services/product_service.h"
#include "services/stock_adjustment_service.h"
#include "utils/clock.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::demo_seed {
namespace {

// A shelf differs from the record now and then, by a unit or two.
std::int64_t counted(SeedRandom& random, std::int64_t recorded) {
    // 15% of shelves differ. Of those, 70% are short by one or two units and the rest are over by
    // the same. The result is clamped at zero.
    if (!random.chance(150)) return recorded;
    const std::int64_t difference = random.chance(700) ? -random.between(1, 2) : random.between(1, 2);
    return std::max<std::int64_t>(recorded + difference, 0);
}

}  // namespace

DemoCountReport seed_stock_counts(const DemoCountOptions& options, const UserRef& admin,
                                  const QDateTime& first_day) {
    DemoCountReport report;
    if (options.counts <= 0) return report;
    // Derives this seeder's own random stream from the shared seed, so its draws do not repeat
    // those of the other seeders.
    SeedRandom random(options.seed ^ 0x5170c0ULL);
    const StockAdjustmentService counts(admin);
    for (std::int64_t month = 0; month < options.counts; ++month) {
        const PinnedClock clock(first_day.addDays(30 * month));
        const std::vector<Product> products = ProductService(admin).get_all(true);
        // With no products left there is nothing to sample, so the remaining months are skipped.
        if (products.empty()) break;
        const auto size = static_cast<std::int64_t>(products.size());
        // Capped at the product count, so the distinct-index loop below always terminates.
        const std::int64_t wanted = std::min(options.items_per_count, size);
        std::set<std::int64_t> picked;
        // The set discards repeated draws and iterates in ascending index order, which keeps the
        // save order deterministic.
        while (static_cast<std::int64_t>(picked.size()) < wanted)
            picked.insert(static_cast<std::int64_t>(random.below(static_cast<std::uint64_t>(size))));

        const StockCount count = counts.create_count();
        for (const std::int64_t index : picked) {
            const Product& product = products[static_cast<std::size_t>(index)];
            // Negative recorded stock is treated as zero, both for the count and for the
            // comparison on the next line.
            const std::int64_t physical = counted(random, std::max<std::int64_t>(product.stock, 0));
            const bool differs = physical != std::max<std::int64_t>(product.stock, 0);
            // The reason is given only for differing items; items that match are saved with an
            // empty note.
            counts.save_count_item(count.id, product.id, physical,
                                   differs ? u"Selisih hitung rak bulanan"_s : QString());
            ++report.items;
            report.adjustments += differs ? 1 : 0;
        }
        counts.complete_count(count.id);
        ++report.counts;
    }
    return report;
}

}  // namespace talvor::demo_seed
