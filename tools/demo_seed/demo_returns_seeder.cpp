/*
 * Turns the sales noted during a shop day into customer returns made at closing time through the
 * return service. The constructor gives the administrator the demo supervisor PIN once. note_sale
 * collects the day's sale ids, run_day orders them and tries them in turn, and return_one builds,
 * previews, approves when needed, processes and tallies a single return. Every random choice comes
 * from one seeded stream, so the same seed and the same sales give the same returns.
 */
#include "demo_seed/demo_returns_seeder.h"

#include <algorithm>

#include "models/transaction_history_model.h"
#include "utils/clock.h"
#include "utils/errors.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::demo_seed {

DemoReturnsSeeder::DemoReturnsSeeder(std::int64_t returns_per_day, std::uint64_t seed, UserRef admin,
                                     const QString& admin_password)
    : returns_per_day_(returns_per_day),
      random_(seed ^ 0x7265747572ULL),
      admin_(std::move(admin)),
      authorization_(std::make_shared<SupervisorAuthorizationService>()) {
    // With no returns wanted the PIN is never set, so the administrator's password is not checked
    // here.
    if (returns_per_day_ <= 0) return;
    const NormalizedUser user = PermissionService::normalize_user(admin_);
    const Outcome pin =
        authorization_->set_pin(user.id.value_or(0), admin_password, kDemoPin, kDemoPin, admin_);
    if (!pin.ok) throw RuntimeError(u"demo PIN refused: %1"_s.arg(pin.message.value_or(QString())));
}

void DemoReturnsSeeder::run_day(const UserRef& kasir, const QDateTime& closes) {
    std::vector<std::int64_t> sales;
    // Swapping empties the list before any early return, so each day sees only the sales noted
    // since the previous run_day.
    sales.swap(today_);
    if (returns_per_day_ <= 0 || sales.empty()) return;
    // Debt and member sales first, then the rest, each group in a seeded order.
    const TransactionHistoryModel history;
    std::vector<std::int64_t> preferred;
    std::vector<std::int64_t> others;
    for (const std::int64_t id : sales) {
        const std::optional<SaleHeader> header = history.get_header(id);
        if (!header) continue;
        (header->debt_amount > 0 || header->member_id ? preferred : others).push_back(id);
    }
    // A Fisher–Yates shuffle: each position from the end swaps with a drawn index below it, so the
    // order depends only on the seed.
    const auto shuffle = [this](std::vector<std::int64_t>& ids) {
        for (std::size_t i = ids.size(); i > 1; --i)
            std::swap(ids[i - 1], ids[static_cast<std::size_t>(random_.below(i))]);
    };
    shuffle(preferred);
    shuffle(others);
    preferred.insert(preferred.end(), others.begin(), others.end());
    std::int64_t made = 0;
    for (std::size_t i = 0; i < preferred.size() && made < returns_per_day_; ++i) {
        // The half hour before closing, a minute apart.
        Clock::pin(closes.addSecs(-1800 + 60 * (made % 29)));
        // Every third successful return (counts 2, 5, 8, ...) is made by the cashier.
        if (return_one(kasir, preferred[i], made % 3 == 2)) ++made;
    }
}

bool DemoReturnsSeeder::return_one(const UserRef& kasir, std::int64_t sale_id, bool by_cashier) {
    const ReturnService service(by_cashier ? kasir : admin_, authorization_);
    ReturnRequest request;
    request.transaction_id = sale_id;
    // At most two lines are taken, each with a drawn quantity from 1 to what is still returnable;
    // lines are also skipped at random.
    for (const ReturnableLine& line : service.get_items(sale_id)) {
        if (line.remain_qty <= 0 || random_.chance(400)) continue;
        request.items.push_back({line.id, random_.between(1, line.remain_qty)});
        if (request.items.size() == 2) break;
    }
    if (request.items.empty()) return false;
    request.reason = random_.chance(500) ? u"Kemasan rusak"_s : u"Salah beli, barang belum dibuka"_s;
    request.refund_method = by_cashier ? u"Cash"_s : (random_.chance(500) ? u"QRIS"_s : u"Transfer"_s);
    std::optional<SupervisorAuthorization> approval;
    try {
        const ReturnPreview preview = service.preview_return(sale_id, request.items);
        if (preview.total_return_amount <= 0) return false;
        if (by_cashier) {
            const QJsonObject context = service.build_authorization_context(request);
            // The administrator approves with the demo PIN against a context built from the
            // request; a refusal stops seeding instead of moving on to another sale.
            const SupervisorAuthorizeResult approved = authorization_->authorize(
                PermissionService::normalize_user(admin_).username, kDemoPin, ReturnService::kAction,
                ReturnService::kModule, ReturnService::kRecordType, QJsonValue(static_cast<qint64>(sale_id)), kasir,
                request.reason, context);
            if (!approved.ok) throw RuntimeError(u"demo approval refused: %1"_s.arg(approved.message.value_or(QString())));
            approval = approved.authorization;
        }
    } catch (const ValueError&) {
        return false;  // a return this sale cannot take; another sale is tried
    }
    const ReturnResult result = service.process_return(request, approval);
    if (!result.ok()) throw RuntimeError(u"demo return refused: %1"_s.arg(result.error.value_or(QString())));
    ++report_.returns;
    if (by_cashier) ++report_.by_cashier;
    if (result.stored->debt_reduction_amount > 0) ++report_.on_debt;
    if (result.stored->reversed_earned_points != 0 || result.stored->restored_redeemed_points != 0)
        ++report_.with_points;
    return true;
}

}  // namespace talvor::demo_seed
