// Repricing a cart, as the cashier page does after every change: member prices, then automatic
// promotions, for 50 lines on the seeded shop with 10,000 member-price rules and 10,000 promotion
// rules. The "bare" variant does the same lookups with SQLite's C API and prepared statements: per
// line the product, its member price and its promotion candidates, the winner chosen in memory.

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QString>
#include <string>
#include <vector>

#include "demo_seed/seed_random.h"
#include "models/member.h"
#include "models/product_member_price_model.h"
#include "services/product_member_price_service.h"
#include "services/product_promotion_service.h"
#include "support/bare_sqlite.h"
#include "support/bench_shop.h"
#include "support/registration.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::bench {
namespace {

// Builds once a copy of the seeded shop with 10,000 member-price rules, 10,000 promotion rules and
// a 50-line cart of products that carry both kinds of rule. It then times repricing that cart
// through the app's services and through a hand-written loop of prepared SQLite queries.
// pricing_shop shuffles the priced products with the shop's seed, writes the rules straight into
// the copy, and keeps the cart and a fixed pricing instant in a function-local static. Both
// variants read the same file and instant, and each fails its run when no promotion discount comes
// out.
constexpr std::size_t kCartLines = 50;
constexpr std::size_t kMemberRules = 10'000;
constexpr std::size_t kPromotionRules = 10'000;
constexpr std::size_t kPromotedProducts = kPromotionRules / 2;  // two rules each

struct ShopProduct {
    std::int64_t id = 0;
    std::int64_t price = 0;
    std::string base_unit;
    std::string pack_unit;
    std::int64_t pack_qty = 1;
    std::int64_t sell_price_pack = 0;

    // Needs a pack unit name and more than one base unit per pack.
    bool has_pack() const { return !pack_unit.empty() && pack_qty > 1; }
    // Regular price for one sale unit. A pack with no pack price sells at price × pack_qty: 3,000
    // × 12 = 36,000.
    std::int64_t regular(bool pack) const {
        if (!pack) return price;
        return sell_price_pack != 0 ? sell_price_pack : price * pack_qty;
    }
};

// The fixture shared by both variants: the file path, the unpriced cart, a member and the pricing
// instant.
struct PricingShop {
    QString path;
    CartItems cart;
    Member member;
    QDateTime at;
};

// Returns an empty string for a NULL column instead of building a string from a null pointer.
std::string text_column(const BareStatement& statement, int column) {
    const unsigned char* text = sqlite3_column_text(statement.handle(), column);
    return text ? reinterpret_cast<const char*>(text) : std::string();
}

// A copy of the seeded shop with the rules added, and a cart of products that carry both kinds.
const PricingShop& pricing_shop() {
    // Built on the first call only, through the function-local static.
    static const PricingShop shop = [] {
        const BenchShop& base = BenchShop::instance();
        PricingShop result;
        result.path = base.fresh_copy(u"pricing.db"_s);
        const BareDatabase db(result.path);

        std::vector<ShopProduct> products;
        BareStatement all(db,
                          "SELECT id, price, base_unit, pack_unit, pack_qty, sell_price_pack FROM products "
                          "WHERE is_active = 1 AND price > 0 ORDER BY id");
        while (all.step()) {
            ShopProduct product;
            product.id = sqlite3_column_int64(all.handle(), 0);
            product.price = sqlite3_column_int64(all.handle(), 1);
            product.base_unit = text_column(all, 2);
            product.pack_unit = text_column(all, 3);
            // A pack_qty of 0 or NULL is read as 1, so the pack checks treat it as no pack.
            product.pack_qty = std::max<std::int64_t>(1, sqlite3_column_int64(all.handle(), 4));
            product.sell_price_pack = sqlite3_column_int64(all.handle(), 5);
            products.push_back(std::move(product));
        }
        // Each member rule goes to a different product, so at least 10,000 priced products are
        // needed.
        if (products.size() < kMemberRules)
            qFatal("the shop needs at least %zu priced products", kMemberRules);
        demo_seed::SeedRandom random(base.seed());
        // Shuffles by swapping each slot from the end with one picked by random.below(i + 1). The
        // shop's seed drives it, so the same seed gives the same products and cart.
        for (std::size_t i = products.size() - 1; i > 0; --i)
            std::swap(products[i], products[static_cast<std::size_t>(random.below(i + 1))]);

        const std::int64_t admin_id = base.admin()->id;
        // All 20,000 rule inserts go into one transaction.
        db.exec("BEGIN IMMEDIATE");
        BareStatement member_rule(
            db,
            "INSERT INTO product_member_prices (product_id, sale_unit, regular_price_snapshot, "
            "member_price, is_active, created_by, created_at) "
            "VALUES (?, ?, ?, ?, 1, ?, '2026-01-01 00:00:00')");
        std::vector<bool> pack_line(kMemberRules);
        for (std::size_t i = 0; i < kMemberRules; ++i) {
            const ShopProduct& product = products[i];
            // Odd-numbered products that have a pack get their rule on the pack; all others get it
            // on the base unit.
            pack_line[i] = product.has_pack() && i % 2 == 1;
            const std::int64_t regular = product.regular(pack_line[i]);
            // Member price is 95% of the regular price, rounded down and at least 1: 36,000 gives
            // 34,200.
            member_rule.bind(1, product.id)
                .bind(2, std::string(pack_line[i] ? "PACK" : "BASE"))
                .bind(3, regular)
                .bind(4, std::max<std::int64_t>(1, regular * 95 / 100))
                .bind(5, admin_id);
            member_rule.run();
        }
        BareStatement promotion(
            db,
            "INSERT INTO product_promotion_rules (promo_code, name, product_id, sale_unit, "
            "customer_scope, discount_mode, requested_value, minimum_qty, starts_at, ends_at, "
            "priority, is_active, created_by, created_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, 1, ?, ?, ?, 1, ?, '2026-01-01 00:00:00')");
        for (std::size_t i = 0; i < kPromotionRules; ++i) {
            // Rules i and i + 5,000 land on the same product. The first is for everyone, 100 off;
            // the second is for members at 500 in the percent mode. Every third product's second
            // rule has a window that closes before the pricing instant. Both rules share priority
            // index % 4.
            const std::size_t index = i % kPromotedProducts;
            const bool second = i >= kPromotedProducts;
            const std::string code = "BENCH" + std::to_string(i);
            // One rule of each product in force, the other one either in force for members or over.
            promotion.bind(1, code)
                .bind(2, "Promo " + code)
                .bind(3, products[index].id)
                .bind(4, std::string(pack_line[index] ? "PACK" : "BASE"))
                .bind(5, std::string(second ? "MEMBER" : "ALL"))
                .bind(6, std::string(second ? "PERCENT" : "NOMINAL"))
                .bind(7, second ? std::int64_t{500} : std::int64_t{100})
                .bind(8,
                      std::string(second && index % 3 == 0 ? "2025-01-01 00:00:00" : "2026-01-01 00:00:00"))
                .bind(9,
                      std::string(second && index % 3 == 0 ? "2026-01-01 00:00:00" : "2027-01-01 00:00:00"))
                .bind(10, static_cast<std::int64_t>(index % 4))
                .bind(11, admin_id);
            promotion.run();
        }
        db.exec("COMMIT");

        // The cart takes the first 50 shuffled products, so every line has a member rule and at
        // least one promotion, in the same unit.
        for (std::size_t i = 0; i < kCartLines; ++i) {
            const ShopProduct& product = products[i];
            CartItem line;
            line.id = product.id;
            line.sale_unit = QString::fromStdString(pack_line[i] ? product.pack_unit : product.base_unit);
            // Quantities cycle 1, 2, 3, so every line meets the minimum quantity of 1.
            line.qty = 1 + static_cast<std::int64_t>(i % 3);
            line.price = product.regular(pack_line[i]);
            // Line price and regular price both start at the regular price; repricing then changes
            // them.
            line.regular_price = line.price;
            result.cart.push_back(std::move(line));
        }
        // The member id is set directly; the member rules written above are not tied to any
        // member.
        result.member.id = 1;
        result.member.name = u"Bench"_s;
        // Fixed pricing instant, passed to the promotion service and used by the bare queries.
        result.at = QDateTime(QDate(2026, 6, 1), QTime(3, 0), Qt::UTC);
        return result;
    }();
    return shop;
}

void reprice_service(benchmark::State& state) {
    const PricingShop& shop = pricing_shop();
    Database::configure_path(shop.path, std::nullopt);
    const ProductMemberPriceService members(BenchShop::instance().admin());
    const ProductPromotionService promotions(BenchShop::instance().admin());
    std::int64_t promoted = 0;
    for (auto _ : state) {
        // A fresh copy each iteration, since repricing changes the cart in place.
        CartItems cart = shop.cart;
        members.reprice_items(cart, shop.member);
        promotions.reprice_items(cart, shop.member, shop.at);
        // Keeps the last iteration's automatic discount, which is checked after the loop.
        promoted = ProductPromotionService::summary(cart).automatic_promo_discount;
        benchmark::DoNotOptimize(cart.data());
    }
    if (promoted <= 0) state.SkipWithError("no promotion applied: the fixture does not measure what it says");
    Database::close_connection();
}

struct BareLine {
    std::int64_t id = 0;
    std::string sale_unit;
    std::int64_t qty = 0;
};

void reprice_bare(benchmark::State& state) {
    const PricingShop& shop = pricing_shop();
    std::vector<BareLine> lines;
    for (const CartItem& item : shop.cart)
        lines.push_back({item.id, item.sale_unit.toStdString(), item.qty});
    // Formatted like the stored timestamps, so the SQL string comparisons against starts_at and
    // ends_at order correctly.
    const std::string at = shop.at.toString(u"yyyy-MM-dd HH:mm:ss"_s).toStdString();

    const BareDatabase db(shop.path);
    BareStatement product(db,
                          "SELECT price, base_unit, pack_unit, pack_qty, sell_price_pack, is_active "
                          "FROM products WHERE id = ?");
    BareStatement member(db,
                         "SELECT id, member_price FROM product_member_prices "
                         "WHERE product_id = ? AND sale_unit = ? AND is_active = 1");
    BareStatement promotion(
        db,
        "SELECT id, discount_mode, requested_value, priority FROM product_promotion_rules "
        "WHERE product_id = ? AND sale_unit = ? AND is_active = 1 AND starts_at <= ? "
        "AND ends_at > ? AND minimum_qty <= ? AND customer_scope IN ('ALL', 'MEMBER')");
    std::int64_t promoted = 0;
    for (auto _ : state) {
        promoted = 0;
        for (const BareLine& line : lines) {
            product.bind(1, line.id);
            // A product that is not found contributes nothing; the statement is still reset for
            // the next line.
            if (!product.step()) {
                product.reset();
                continue;
            }
            const std::int64_t price = sqlite3_column_int64(product.handle(), 0);
            const std::string pack_unit = text_column(product, 2);
            const std::int64_t pack_qty = sqlite3_column_int64(product.handle(), 3);
            const std::int64_t sell_price_pack = sqlite3_column_int64(product.handle(), 4);
            product.reset();
            // Pack pricing applies only when the line's unit names the product's pack and the pack
            // holds more than one unit.
            const bool pack = pack_qty > 1 && line.sale_unit == pack_unit;
            std::int64_t effective =
                pack ? (sell_price_pack != 0 ? sell_price_pack : price * pack_qty) : price;
            const std::string key = pack ? "PACK" : "BASE";

            member.bind(1, line.id).bind(2, key);
            // A matching member rule replaces the regular price, and the promotion below is
            // computed on that price.
            if (member.step()) effective = sqlite3_column_int64(member.handle(), 1);
            member.reset();

            // Only rules in force at the instant, met by the line's quantity and open to all
            // customers or to members are returned.
            promotion.bind(1, line.id).bind(2, key).bind(3, at).bind(4, at).bind(5, line.qty);
            std::int64_t best_id = 0, best_priority = 0, best_cut = 0;
            while (promotion.step()) {
                const std::int64_t id = sqlite3_column_int64(promotion.handle(), 0);
                const bool percent = text_column(promotion, 1) == "PERCENT";
                const std::int64_t value = sqlite3_column_int64(promotion.handle(), 2);
                const std::int64_t priority = sqlite3_column_int64(promotion.handle(), 3);
                // The percent value is read in hundredths of a percent, so 500 on 34,200 cuts
                // 1,710. A nominal cut never exceeds the price.
                const std::int64_t cut = percent ? effective * value / 10000 : std::min(value, effective);
                if (cut <= 0) continue;
                // Highest priority wins, then the larger cut, then the lower id. With equal
                // priority, the 1,710 percent cut beats the 100 nominal one; on a price of 1,500,
                // 5% is 75, so the nominal one wins.
                if (best_id == 0 || priority > best_priority ||
                    (priority == best_priority && (cut > best_cut || (cut == best_cut && id < best_id)))) {
                    best_id = id;
                    best_priority = priority;
                    best_cut = cut;
                }
            }
            promotion.reset();
            // Only the winning cut counts, times the line's quantity.
            promoted += best_cut * line.qty;
        }
        benchmark::DoNotOptimize(promoted);
    }
    if (promoted <= 0) state.SkipWithError("no promotion applied: the fixture does not measure what it says");
}

const bool registered = [] {
    // No fixed iteration count is set, so the library chooses how many times to reprice.
    register_real_time("Reprice/cart_50_lines/service", benchmark::kMillisecond, reprice_service);
    register_real_time("Reprice/cart_50_lines/bare", benchmark::kMillisecond, reprice_bare);
    return true;
}();

}  // namespace
}  // namespace talvor::bench
