// Pricing a full cart as every refresh of the cashier page, the approval context and the checkout
// do: the pricing stack's preview over 50 lines with a percent manual discount, and the discount's
// resolution alone. Pure computation; the seeded shop is not used.

#include <benchmark/benchmark.h>

#include "models/manual_discount_model.h"
#include "models/pricing_stack_model.h"
#include "support/registration.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::bench {
namespace {

constexpr std::int64_t kLines = 50;

// Every third line member-priced, every fourth promoted, every fifth a pack of 12.
struct PricedCart {
    CartItems items;
    ProductCosts costs;
    ManualDiscountRequest discount{u"PERCENT"_s, 1250, u"Pelanggan tetap"_s};

    PricedCart() {
        for (std::int64_t i = 1; i <= kLines; ++i) {
            CartItem item;
            item.id = i;
            item.name = u"Produk %1"_s.arg(i);
            item.unit_multiplier = i % 5 == 0 ? 12 : 1;
            item.sale_unit = item.unit_multiplier > 1 ? u"dus"_s : u"pcs"_s;
            item.qty = 1 + i % 4;
            item.qty_base = item.qty * item.unit_multiplier;
            item.regular_price = 1000 * (3 + i % 17) * item.unit_multiplier;
            item.price = i % 3 == 0 ? item.regular_price - 500 : item.regular_price;
            if (i % 4 == 0) {
                item.unit_promo_discount = item.price / 10;
                item.price_after_promo = item.price - item.unit_promo_discount;
            }
            items.push_back(item);
            costs.emplace(i, 700 * (3 + i % 17));
        }
    }
};

const PricedCart& cart() {
    static const PricedCart priced;
    return priced;
}

void preview_with_discount(benchmark::State& state) {
    const PricedCart& priced = cart();
    for (auto _ : state) {
        PricingPreview preview = PricingStackModel::preview(priced.items, priced.discount, priced.costs);
        benchmark::DoNotOptimize(preview);
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}

void resolve_discount(benchmark::State& state) {
    const PricedCart& priced = cart();
    for (auto _ : state) {
        DiscountResolution resolution =
            ManualDiscountModel::resolve(priced.items, priced.discount, priced.costs);
        benchmark::DoNotOptimize(resolution);
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}

const bool registered = [] {
    register_real_time("pricing/preview_50_lines_percent_discount", benchmark::kMicrosecond,
                       preview_with_discount);
    register_real_time("pricing/resolve_50_lines_percent_discount", benchmark::kMicrosecond,
                       resolve_discount);
    return true;
}();

}  // namespace
}  // namespace talvor::bench
