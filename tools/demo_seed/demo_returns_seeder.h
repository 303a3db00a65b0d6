#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "access/user_session.h"
#include "demo_seed/seed_random.h"
#include "services/return_service.h"

namespace talvor::demo_seed {

struct DemoReturnsReport {
    std::int64_t returns = 0;
    std::int64_t by_cashier = 0;   // approved by the administrator's PIN
    std::int64_t on_debt = 0;      // reduced a sale's debt
    std::int64_t with_points = 0;  // reversed or restored points
};

// Customer returns in the sales history, made through the return service at the end of each shop day
// from that day's sales: every third by the cashier with the administrator's approval and a cash refund
// from the cashier's drawer, the others by the administrator refunded by QRIS or transfer. Sales on debt
// and member sales are picked first.
class DemoReturnsSeeder {
  public:
    static inline const QString kDemoPin = QStringLiteral("739146");

    // Gives the administrator the demo supervisor PIN (with their password) when returns are wanted.
    DemoReturnsSeeder(std::int64_t returns_per_day, std::uint64_t seed, UserRef admin, const QString& admin_password);

    void note_sale(std::int64_t transaction_id) { today_.push_back(transaction_id); }
    // The day's returns while the cashier's shift is still open; `closes` is the shift's closing time.
    void run_day(const UserRef& kasir, const QDateTime& closes);

    const DemoReturnsReport& report() const { return report_; }

  private:
    bool return_one(const UserRef& kasir, std::int64_t sale_id, bool by_cashier);

    std::int64_t returns_per_day_ = 0;
    SeedRandom random_;
    UserRef admin_;
    std::shared_ptr<SupervisorAuthorizationService> authorization_;
    std::vector<std::int64_t> today_;
    DemoReturnsReport report_;
};

}  // namespace talvor::demo_seed
