#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <functional>

#include "access/user_session.h"
#include "demo_seed/demo_returns_seeder.h"
#include "demo_seed/demo_sales_seeder.h"

namespace talvor::demo_seed {

struct DemoShopOptions {
    QString database_path;
    std::int64_t products = 1000;
    std::int64_t members = 0;
    std::uint64_t seed = 42;
    // A sales history after the catalogue: days of one shift each, sales per day.
    std::int64_t days = 0;
    std::int64_t sales_per_day = 0;
    // Called after every committed batch of sales.
    std::function<void(std::int64_t done, std::int64_t total)> sales_progress;
    // Customer returns made at the end of each day from that day's sales.
    std::int64_t returns_per_day = 0;
    QString admin_username = QStringLiteral("pemilik");
    QString admin_password = QStringLiteral("toko-demo-2026");
    // Called after every thousand articles with the articles written so far and the total.
    std::function<void(std::int64_t done, std::int64_t total)> progress;
};

struct DemoShopReport {
    QString database_path;
    std::int64_t admin_id = 0;
    QString admin_username;
    std::int64_t products = 0;
    std::int64_t with_barcode = 0;
    std::int64_t with_pack = 0;
    std::int64_t with_opening_stock = 0;
    std::int64_t inactive = 0;
    std::int64_t members = 0;
    std::int64_t inactive_members = 0;
    DemoSalesReport sales;
    DemoReturnsReport returns;
};

// Builds a demo shop in a new database file through the program's own services, so every row is
// one the program itself could have written: the first administrator through first-run setup,
// each article through ProductService::insert (its opening stock a ledger row), the discontinued
// ones through ProductService::deactivate.
//
// The clock is pinned while seeding (starting on opening_day(), a few seconds per article), so ledger
// and audit times are reproducible; what still differs between two runs with one seed is only what
// the program never lets a caller choose: the password salt and products.created_at.
class DemoShopSeeder {
  public:
    explicit DemoShopSeeder(DemoShopOptions options);

    // Refuses a path that already exists. On failure the partly written file is removed. The shared
    // connection is closed again when it returns.
    DemoShopReport run();

    // The shop's first day; the history follows it.
    static QDateTime opening_day();

  private:
    void create_admin(DemoShopReport& report) const;
    void seed_catalogue(const UserRef& admin, DemoShopReport& report) const;
    // Members through MemberService::insert; most get their generated code, some a typed card number.
    void seed_members(const UserRef& admin, DemoShopReport& report) const;

    DemoShopOptions options_;
};

}  // namespace talvor::demo_seed
