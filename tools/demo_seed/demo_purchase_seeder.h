#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>

#include "access/user_session.h"

namespace talvor::demo_seed {

struct DemoPurchaseOptions {
    std::int64_t weeks = 0;
    std::int64_t suppliers = 12;
    std::int64_t lines_per_order = 12;
    std::uint64_t seed = 42;
};

struct DemoPurchaseReport {
    std::int64_t suppliers = 0;
    std::int64_t orders = 0;
    std::int64_t receipts = 0;
    std::int64_t lines = 0;
    std::int64_t damaged_lines = 0;
    std::int64_t price_changes = 0;
};

// A purchasing history written through the purchasing services: suppliers, then one purchase order a
// week (drafted and ordered on Monday), received on Tuesday, some lines short and received on Thursday,
// a few units damaged and some prices changed. The clock is pinned to each step.
class DemoPurchaseSeeder {
  public:
    DemoPurchaseSeeder(DemoPurchaseOptions options, UserRef admin);

    // Week one starts on the Monday `first_monday` (a UTC instant); the shared connection must be
    // configured.
    DemoPurchaseReport run(const QDateTime& first_monday);

  private:
    DemoPurchaseOptions options_;
    UserRef admin_;
};

// Opens the seeded shop at `database_path`, writes `weeks` of purchases from the second week of its
// opening year as its administrator, and closes the connection again.
DemoPurchaseReport seed_purchases(const QString& database_path, std::int64_t admin_id, const QString& admin_username,
                                  std::int64_t weeks, std::uint64_t seed);

}  // namespace talvor::demo_seed
