#include <gtest/gtest.h>

#include "demo_seed/demo_sales_seeder.h"
#include "models/ledger_check_model.h"
#include "support/builders.h"
#include "support/test_database.h"

// The demo history goes through the cart and checkout themselves, so its carts must pass checkout's
// stock rule: a product's base and pack lines together within its stock.
namespace talvor::testing {
namespace {

TEST(DemoSalesSeederTest, CartsMixingBaseAndPackLinesOfOneProductStayWithinItsStock) {
    for (const std::uint64_t seed : {1ULL, 2ULL, 3ULL}) {
        SCOPED_TRACE(seed);
        TestClock clock;  // the seeder pins its own instants; the clock is free again afterwards
        TestDatabase db;
        UserBuilder users;
        const UserRef admin = session_for(users.admin());
        // One article only, with a pack of twelve and two packs on the shelf: every cart takes it on each
        // line, as base units and as packs.
        ProductBuilder(admin).add_with_pack(QStringLiteral("Teh"), QStringLiteral("dus"), 12, 36000, 2500, 24);
        demo_seed::DemoSalesOptions options;
        options.days = 2;
        options.sales_per_day = 40;
        options.seed = seed;
        demo_seed::DemoSalesReport report;
        ASSERT_NO_THROW(report = demo_seed::DemoSalesSeeder(options, admin).run(pinned_now()));
        EXPECT_GT(report.sales, 0);
        EXPECT_TRUE(LedgerCheckModel(db.handle()).run().empty());
        SessionRegistry::clear();
    }
}

}  // namespace
}  // namespace talvor::testing
