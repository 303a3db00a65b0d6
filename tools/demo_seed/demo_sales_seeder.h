#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <functional>

#include "access/user_session.h"

namespace talvor::demo_seed {

struct DemoSalesOptions {
    std::int64_t days = 0;
    std::int64_t sales_per_day = 0;
    std::uint64_t seed = 42;
    // Sales committed together; each sale is still a savepoint of its own.
    std::int64_t sales_per_commit = 250;
    QString cashier_username = QStringLiteral("kasir");
    QString cashier_password = QStringLiteral("kasir-demo-2026");
    // Called after every commit with the sales written so far and the total.
    std::function<void(std::int64_t done, std::int64_t total)> progress;
    // Called after each sale, and at the end of each day while the cashier's shift is still open (with
    // the shift's closing time), for what the day brings besides sales.
    std::function<void(std::int64_t transaction_id)> sale_made;
    std::function<void(const UserRef& kasir, const QDateTime& closes)> day_closing;
};

struct DemoSalesReport {
    std::int64_t cashier_id = 0;
    std::int64_t sales = 0;
    std::int64_t member_sales = 0;
    std::int64_t split_sales = 0;
    std::int64_t debt_sales = 0;
    std::int64_t restocks = 0;
    std::int64_t member_price_rules = 0;
    std::int64_t promotions = 0;
    std::int64_t shifts = 0;
};

// A sales history written through the cart and the sales ledger themselves, one shift a day opened
// and closed by a cashier: each sale is what the cashier page would hand to checkout, with the clock
// pinned to its own minute of the shop's day. The same seed gives the same history.
class DemoSalesSeeder {
  public:
    DemoSalesSeeder(DemoSalesOptions options, UserRef admin);

    // Starts on the first shop day after `after`; the shared connection must be configured.
    DemoSalesReport run(const QDateTime& after);

  private:
    DemoSalesOptions options_;
    UserRef admin_;
};

}  // namespace talvor::demo_seed
