#pragma once

#include <cstdint>

#include "support/builders.h"
#include "support/users_test_fixture.h"

namespace talvor::testing {

// The shop of the worked pricing sale (sale_fixtures.h): an administrator, Kopi at 10,000 costing 7,000,
// Teh at 5,000 costing 4,000, and the member Bu Siti.
class WorkedPricingShopTest : public UsersDatabaseTest {
  protected:
    void SetUp() override {
        UsersDatabaseTest::SetUp();
        admin_user_ = add_user(QStringLiteral("admin"), QStringLiteral("admin"));
        admin_ = session_for(admin_user_);
        const ProductBuilder products(admin_);
        kopi_ = products.add(QStringLiteral("Kopi"), 10000, 7000).id;
        teh_ = products.add(QStringLiteral("Teh"), 5000, 4000).id;
        member_ = MemberBuilder(admin_).add(QStringLiteral("Bu Siti"));
    }

    TestUser admin_user_;
    UserRef admin_;
    std::int64_t kopi_ = 0;
    std::int64_t teh_ = 0;
    std::int64_t member_ = 0;
};

}  // namespace talvor::testing
