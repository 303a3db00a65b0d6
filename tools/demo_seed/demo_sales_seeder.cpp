/*
 * Writes a reproducible sales history by driving the cashier cart, the pricing services and
 * checkout as a cashier the seeder creates. run first seeds pricing rules. Then for each day it
 * pins the clock, opens a shift, builds and pays the day's carts, passes each sale id and the
 * day's closing time to the caller's hooks, and closes the shift with its expected cash. Shelf
 * keeps the seeder's own copy of each active product's stock, restocking through the
 * administrator's ProductService when it runs low and lowering it after each checkout, so carts
 * never ask for more than is there. Stock mutation batches let many sales share one commit.
 */
#include "demo_seed/demo_sales_seeder.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <vector>

#include "database/database.h"
#include "demo_seed/seed_random.h"
#include "models/stock_mutation_model.h"
#include "services/cashier_service.h"
#include "services/member_service.h"
#include "services/product_member_price_service.h"
#include "services/product_promotion_service.h"
#include "services/product_service.h"
#include "services/shift_service.h"
#include "services/transaction_service.h"
#include "services/user_management_service.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/time_utils.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::demo_seed {
namespace {

// Float placed in the drawer when each day's shift opens.
constexpr Rupiah kOpeningCash = 500'000;
constexpr std::int64_t kRestockBelow = 24;
constexpr std::int64_t kRestockQty = 240;
// The shop is open from 08:00 to 21:00 WIB; sales spread evenly over it.
constexpr qint64 kOpenMs = 13LL * 3600 * 1000;

constexpr const char* kDebtors[] = {"Bu Ani", "Pak Darto", "Mbak Rini", "Bu Wati", "Pak Usman", "Mas Eko"};
// Index i of the weighted draw gives i + 1 lines; the weights sum to 100, so two lines carry 25 of
// them.
constexpr int kLineWeights[] = {30, 25, 18, 12, 8, 4, 3};  // 1 to 7 lines

// Cash as a customer hands it over: the amount itself, or the next round note above it.
Rupiah tendered_for(Rupiah due, SeedRandom& random) {
    static constexpr Rupiah kNotes[] = {1'000, 5'000, 10'000, 50'000, 100'000};
    const Rupiah note = kNotes[random.below(std::size(kNotes))];
    if (random.chance(300)) return due;
    // Example: with a due of 23,400 and a 5,000 note drawn, (23,400 + 4,999) / 5,000 * 5,000 gives
    // 25,000; a due that is already a multiple stays as it is.
    return (due + note - 1) / note * note;
}

// What the cart already takes of a product, its base and pack lines together, in base units.
std::int64_t in_cart(const CartItems& items, std::int64_t product_id) {
    std::int64_t taken = 0;
    for (const CartItem& item : items) {
        // Summing qty_base counts a pack line as its whole pack size, so a product's base and pack
        // lines are weighed together.
        if (item.id == product_id) taken += item.qty_base;
    }
    return taken;
}

// The counter's products: every active article with what the seeder knows of its stock.
class Shelf {
  public:
    Shelf(std::vector<Product> products, const ProductService& admin, std::uint64_t seed)
        : products_(std::move(products)), admin_(admin), seed_(seed) {
        // Maps a product id to its position for sold(); products_ is never resized afterwards, so
        // the positions stay valid.
        for (std::size_t i = 0; i < products_.size(); ++i)
            index_.emplace(products_[i].id, i);
    }

    bool empty() const { return products_.empty(); }
    const std::vector<Product>& all() const { return products_; }

    // An article with at least a pack's worth on the shelf, restocked by the owner first when low.
    Product& pick(SeedRandom& random, DemoSalesReport& report) {
        Product& product = products_[random.below(products_.size())];
        // Example: with pack_qty 36 the article is restocked below 36 units by 360; with pack_qty
        // 6 the limits are 24 and 240. The threshold keeps at least one pack on the shelf.
        if (product.stock < std::max(kRestockBelow, product.pack_qty)) {
            const std::int64_t qty = std::max(kRestockQty, product.pack_qty * 10);
            // The reference carries the seed and a running restock count, so the same seed gives
            // the same references.
            admin_.add_stock(product.id, qty, std::nullopt, 0, u"Restok rutin"_s, {},
                             u"demo-seed:%1:restock:%2"_s.arg(seed_).arg(++restocks_));
            product.stock += qty;
            ++report.restocks;
        }
        return product;
    }

    void sold(const CartItems& items) {
        for (const CartItem& item : items)
            products_[index_.at(item.id)].stock -= item.qty_base;
    }

  private:
    std::vector<Product> products_;
    std::unordered_map<std::int64_t, std::size_t> index_;
    const ProductService& admin_;
    std::uint64_t seed_;
    std::int64_t restocks_ = 0;
};

// Member prices on about one article in a hundred and promotions on about one in fifty, in force over
// the whole history, so sales carry every pricing layer.
void seed_pricing_rules(const UserRef& admin, const std::vector<Product>& products, const QDate& first_day,
                        std::int64_t days, SeedRandom& random, DemoSalesReport& report) {
    const ProductMemberPriceService member_prices(admin);
    const ProductPromotionService promotions(admin);
    const QString starts =
        to_db_string(QDateTime(first_day, QTime(0, 0), Qt::UTC).addSecs(-kLocalOffsetSeconds));
    const QString ends = to_db_string(QDateTime(first_day.addDays(days + 1), QTime(0, 0), Qt::UTC));
    for (const Product& product : products) {
        // Articles under 1,000 get no rules, because rounding down to hundreds would leave little
        // or nothing of them.
        if (product.price < 1000) continue;
        if (random.chance(10)) {
            member_prices.save(product.id, u"BASE"_s,
                               QVariant::fromValue<qint64>(product.price * 9 / 10 / 100 * 100));
            ++report.member_price_rules;
        }
        if (random.chance(20)) {
            PromotionRuleValues rule;
            rule.promo_code = u"DEMO%1"_s.arg(product.id);
            rule.name = u"Hemat %1"_s.arg(product.name.left(40));
            rule.product_id = QVariant::fromValue(product.id);
            rule.sale_unit = u"BASE"_s;
            rule.customer_scope = random.chance(300) ? u"MEMBER"_s : u"ALL"_s;
            const bool percent = random.chance(600);
            rule.discount_mode = percent ? u"PERCENT"_s : u"NOMINAL"_s;
            rule.requested_value = QVariant::fromValue<qint64>(
                percent ? 500 * random.between(1, 4) : product.price / 10 / 100 * 100 + 100);
            rule.minimum_qty = QVariant::fromValue<qint64>(random.chance(250) ? 2 : 1);
            rule.starts_at = starts;
            rule.ends_at = ends;
            rule.priority = QVariant::fromValue<qint64>(0);
            promotions.save(rule);
            ++report.promotions;
        }
    }
}

}  // namespace

DemoSalesSeeder::DemoSalesSeeder(DemoSalesOptions options, UserRef admin)
    : options_(std::move(options)), admin_(std::move(admin)) {}

DemoSalesReport DemoSalesSeeder::run(const QDateTime& after) {
    DemoSalesReport report;
    // With no days or no sales per day nothing is written, not even the cashier account.
    if (options_.days <= 0 || options_.sales_per_day <= 0) return report;
    const Database db;
    report.cashier_id = UserManagementService(admin_, db)
                            .create_user(options_.cashier_username, u"Kasir Demo"_s, u"kasir"_s,
                                         options_.cashier_password, options_.cashier_password, false);
    const UserRef kasir =
        SessionRegistry::issue({report.cashier_id, options_.cashier_username, u"kasir"_s, false});
    const ProductService admin_products(admin_, db);
    // The seed is mixed with a constant of its own, so this stream differs from the other seeders'
    // streams for the same seed.
    SeedRandom random(options_.seed ^ 0x73616c6573ULL);
    Shelf shelf(admin_products.get_all(true), admin_products, options_.seed);
    if (shelf.empty()) throw ValueError(u"Sales need at least one active product."_s);
    std::vector<Member> members;
    for (Member& member : MemberService(admin_, db).get_all()) {
        if (member.is_active) members.push_back(std::move(member));
    }

    // Sales start on the local day after `after`, leaving the day the catalogue was entered
    // without sales.
    const QDate first_day = local_date_of(after).addDays(1);
    seed_pricing_rules(admin_, shelf.all(), first_day, options_.days, random, report);
    const ProductMemberPriceService member_pricing(kasir, db);
    const ProductPromotionService promotion_pricing(kasir, db);
    const TransactionService sales(kasir, db);
    const ProductService counter(kasir, db);
    const ShiftService shifts(kasir, db);
    const StockMutationModel mutations(db);
    CashierService cart;
    std::optional<StockMutationBatch> batch;
    const std::int64_t total = options_.days * options_.sales_per_day;
    // Example: 100 sales a day give a step of 468,000 ms. Sale n falls n steps past opening plus a
    // jitter under half a step, so sales keep their order and the last one ends before 21:00.
    const qint64 step_ms = kOpenMs / options_.sales_per_day;

    try {
        for (std::int64_t day = 0; day < options_.days; ++day) {
            // 08:00 WIB is 01:00 UTC.
            const QDateTime opens(first_day.addDays(day), QTime(1, 0), Qt::UTC);
            Clock::pin(opens);
            // The batch is absent only before the first day, because every commit opens the next
            // batch at once.
            if (!batch) batch.emplace(mutations);
            shifts.open_shift(kOpeningCash);
            ++report.shifts;
            for (std::int64_t n = 0; n < options_.sales_per_day; ++n) {
                Clock::pin(opens.addMSecs(n * step_ms + static_cast<qint64>(random.below(step_ms / 2 + 1))));
                cart.clear();
                const std::size_t lines = random.weighted(kLineWeights) + 1;
                for (std::size_t l = 0; l < lines; ++l) {
                    Product& product = shelf.pick(random, report);
                    const bool pack = product.pack_qty > 1 && random.chance(120);
                    const std::int64_t qty = random.chance(700) ? 1 : random.between(2, 4);
                    const std::int64_t step = pack ? product.pack_qty : 1;
                    for (std::int64_t q = 0; q < qty; ++q) {
                        // Checkout weighs a product's base and pack lines together against its stock.
                        if (in_cart(cart.get_items(), product.id) + step > product.stock) break;
                        if (!cart.add_product(product, pack ? u"pack"_s : u"base"_s).ok) break;
                    }
                }
                // Every pick may be refused, and then no sale is made or counted.
                if (cart.is_empty()) continue;

                CheckoutPayment payment;
                if (!members.empty() && random.chance(300)) {
                    payment.member = members[random.below(members.size())];
                    payment.customer_name = payment.member->name;
                    ++report.member_sales;
                }
                // As the page does after every change: member prices first, then promotions.
                member_pricing.reprice_items(cart.get_items(), payment.member);
                promotion_pricing.reprice_items(cart.get_items(), payment.member);
                const Rupiah due = cart.get_total();
                const std::uint64_t kind = random.below(1000);
                // Of the 1,000 values drawn, 650 pay cash, 150 QRIS, 50 transfer, 100 split and 50
                // on debt. A due under 2 always pays cash, because it cannot be split into two
                // positive parts.
                if (kind < 650 || due < 2) {
                    payment.cash = QVariant::fromValue<qint64>(tendered_for(due, random));
                } else if (kind < 800) {
                    payment.payment_method = u"QRIS"_s;
                } else if (kind < 850) {
                    payment.payment_method = u"Transfer"_s;
                } else if (kind < 950) {
                    // Example: a due of 23,400 splits into 11,000 cash and 12,400 QRIS; a due of
                    // 1,500 rounds to 0 and is raised to 1, so both parts stay positive.
                    const Rupiah cash_part = std::max<Rupiah>(1, due / 2 / 1000 * 1000);
                    payment.payments = std::vector<PaymentRow>{{u"Cash"_s, cash_part, std::nullopt},
                                                               {u"QRIS"_s, due - cash_part, std::nullopt}};
                    payment.cash = QVariant::fromValue<qint64>(tendered_for(cash_part, random));
                    ++report.split_sales;
                } else {
                    payment.payment_method = u"Hutang"_s;
                    // A member sale keeps the member's name as the debtor's.
                    if (payment.customer_name.isEmpty())
                        payment.customer_name = QString::fromLatin1(random.pick<const char*>(kDebtors));
                    payment.cash =
                        QVariant::fromValue<qint64>(random.chance(500) ? 0 : due / 2 / 1000 * 1000);
                    ++report.debt_sales;
                }
                // The key is built from the seed and the sale's number, so a rerun with the same
                // seed gives the same keys.
                payment.request_key = u"demo-seed:%1:sale:%2"_s.arg(options_.seed).arg(report.sales + 1);
                const CheckoutOutcome outcome = cart.checkout(payment, sales, counter);
                if (!outcome.ok)
                    throw RuntimeError(u"demo sale refused: %1"_s.arg(outcome.message.value_or(QString())));
                shelf.sold(outcome.result->items);
                ++report.sales;
                if (options_.sale_made) options_.sale_made(outcome.result->transaction_id);
                // After the commit a fresh batch takes the following sales; progress is reported
                // only at commits and once at the end.
                if (report.sales % options_.sales_per_commit == 0) {
                    batch->commit();
                    batch.emplace(mutations);
                    if (options_.progress) options_.progress(report.sales, total);
                }
            }
            // Runs before the shift closes, so returns made here belong to the shift and their
            // cash refunds are part of the expected cash read below.
            if (options_.day_closing) options_.day_closing(kasir, opens.addMSecs(kOpenMs));
            // 21:00 WIB: the drawer holds exactly what the cash book says.
            Clock::pin(opens.addMSecs(kOpenMs));
            shifts.close_shift(shifts.get_active_summary().expected_cash);
        }
        // Commits the sales made since the last full batch.
        if (batch) batch->commit();
    } catch (...) {
        // The cashier session is revoked before the exception travels on, as it is on a normal
        // return.
        SessionRegistry::revoke(kasir);
        throw;
    }
    if (options_.progress) options_.progress(report.sales, total);
    SessionRegistry::revoke(kasir);
    return report;
}

}  // namespace talvor::demo_seed
