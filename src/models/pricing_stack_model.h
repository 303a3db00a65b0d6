#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "models/cart_item.h"
#include "utils/money.h"

namespace talvor {

class Cursor;
class Statement;
struct Member;

// Whole-rupiah unit cost per base unit, by product id: the product's base purchase price when set and
// not 0, else its cost price, else 0, cut once to its whole part so a pack cost divided by its content
// never leaves a fraction in a sale (Product::whole_unit_cost()).
using ProductCosts = std::unordered_map<std::int64_t, Rupiah>;

// One line's share of the manual discount.
struct DiscountAllocation {
    std::size_t position = 0;
    std::int64_t product_id = 0;
    Rupiah gross_subtotal = 0;
    Rupiah allocated_discount = 0;
    Rupiah net_subtotal = 0;
};

// The manual discount resolved over a cart. Without a request the mode is empty, the amount 0 and
// there are no allocations.
struct DiscountResolution {
    std::optional<QString> discount_mode;
    std::int64_t requested_value = 0;
    Rupiah resolved_discount_amount = 0;
    Rupiah gross_subtotal = 0;
    Rupiah net_total = 0;
    std::optional<Rupiah> gross_profit_before_discount;  // only with product costs
    std::optional<Rupiah> gross_profit_after_discount;
    QString reason;
    QString policy_version = kManualDiscountPolicyVersion.toString();
    std::vector<DiscountAllocation> allocations;

    bool has_discount() const { return resolved_discount_amount > 0; }
};

// One line through every pricing layer.
struct PricingRow {
    std::size_t position = 0;
    std::int64_t product_id = 0;
    Rupiah regular_unit_price = 0;
    Rupiah effective_member_unit_price = 0;
    Rupiah unit_member_saving = 0;
    Rupiah unit_promo_discount = 0;
    Rupiah unit_price_after_promo = 0;
    std::int64_t qty = 0;
    std::int64_t qty_base = 0;
    Rupiah gross_subtotal_after_promo = 0;
    Rupiah allocated_manual_discount = 0;
    Rupiah net_subtotal_before_points = 0;
    Rupiah cost_snapshot = 0;
    Rupiah cost_snapshot_total = 0;
    Rupiah gross_profit_before_manual_discount = 0;
    Rupiah gross_profit_after_pricing = 0;
};

struct PricingPreview {
    std::vector<PricingRow> items;
    DiscountResolution discount;
    Rupiah gross_profit_before_manual_discount = 0;
    Rupiah gross_profit_total = 0;  // after promotions and the manual discount, before points
};

// A sold line rebuilt from its sale line and snapshots.
struct StoredPricingRow : PricingRow {
    std::int64_t transaction_item_id = 0;
    Rupiah total_promo_discount = 0;
    QString product_name;
    QString sale_unit;
};

// Columns of a stored sale's line row as `PricingStackModel::read_stored_lines` gives it: the sale line,
// then its discount share, member price snapshot and promotion snapshot (NULL where the line has none).
namespace stored_lines {
enum Column : int {
    kLineId,
    kTransactionId,
    kProductId,
    kProductName,
    kCostPrice,
    kPrice,
    kQty,
    kSaleUnit,
    kQtyBase,
    kUnitPrice,
    kPurchasePriceBase,
    kSubtotal,
    kProfit,
    kAllocatedDiscount,
    kAllocatedNet,
    kRegularPrice,
    kMemberPrice,
    kUnitSaving,
    kTotalSaving,
    kMemberRuleId,
    kMemberPolicy,
    kPromoCode,
    kPromoName,
    kPromoScope,
    kBeforePromo,
    kUnitPromo,
    kTotalPromo,
    kAfterPromo,
    kPromoPolicy,
};
}  // namespace stored_lines

// The order of the pricing layers and the figures that follow from them. No state, no table of its
// own: the cart, the approval context, the checkout, the point preview and the point ledger all price
// through here so they compute the same numbers. Refusals are ValueError.
class PricingStackModel {
  public:
    // Every line priced in cart order, the discount resolved and allocated over them. With costs, a
    // line's product must be present; without them every unit cost is 0.
    static PricingPreview preview(const CartItems& items,
                                  const std::optional<ManualDiscountRequest>& discount,
                                  const std::optional<ProductCosts>& costs);

    // Fail-closed: every line's member-price and promotion claims resolve exactly as the catalogue
    // says at `at` (now when absent), for `member` (counted when active). Returns true or throws the
    // ValueError of the first line that disagrees. Reads through `cursor` when given.
    static bool validate_current_pricing(const CartItems& items, const std::optional<Member>& member,
                                         const std::optional<QDateTime>& at = std::nullopt,
                                         Cursor* cursor = nullptr);

    // The sold lines of a stored sale, ordered by sale line id, with the figures rebuilt from their
    // snapshots.
    static std::vector<StoredPricingRow> transaction_items(Cursor& cursor, std::int64_t transaction_id);

    // The one read of a stored sale's lines with their snapshots, ordered by sale line id: `read` gets
    // each row, its columns numbered by stored_lines::Column. The pricing figures above and the sale
    // history both go through it.
    static void read_stored_lines(Cursor& cursor, std::int64_t transaction_id,
                                  const std::function<void(const Statement&)>& read);
};

}  // namespace talvor
