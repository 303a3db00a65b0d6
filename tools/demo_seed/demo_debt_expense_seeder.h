#pragma once

#include <cstdint>

#include "access/user_session.h"

namespace talvor::demo_seed {

struct DemoDebtExpenseOptions {
    std::int64_t expenses_per_day = 0;
    std::uint64_t seed = 42;
};

struct DemoDebtExpenseReport {
    std::int64_t shifts = 0;
    std::int64_t payments = 0;
    std::int64_t cash_payments = 0;
    std::int64_t settled = 0;
    std::int64_t expenses_posted = 0;
    std::int64_t expenses_cancelled = 0;
    std::int64_t expenses_draft = 0;
};

// The back office after each day of the sales history, written through the debt and expense services:
// in an evening shift of the administrator's own (after the cashier's shift has closed), members pay
// off debts of earlier days, in part or in full, in cash or by QRIS or transfer, and the day's running
// costs are booked, most of them posted, a few cancelled or left as drafts. The shift closes against
// exactly the cash it should hold. The same seed gives the same book. The shared connection must be
// configured.
class DemoDebtExpenseSeeder {
  public:
    DemoDebtExpenseSeeder(DemoDebtExpenseOptions options, UserRef admin);

    DemoDebtExpenseReport run();

  private:
    DemoDebtExpenseOptions options_;
    UserRef admin_;
};

}  // namespace talvor::demo_seed
