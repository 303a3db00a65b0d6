/*
 * Computes each cart line's pricing stack for a preview, and reads the same stack back for a
 * stored transaction. The stack runs from regular and member price through automatic promotion and
 * allocated manual discount to cost and profit. preview takes prices from the cart items and
 * allocations from ManualDiscountModel::resolve, and refuses lines whose figures disagree.
 * transaction_items joins the snapshot tables onto stored items and fills gaps with fallbacks.
 * Both go through fill_derived, so derived figures follow one set of formulas.
 */
#include "database/models/pricing_stack_model.h"

#include <cmath>

#include "database/models/manual_discount_model.h"
#include "database/statement.h"
#include "utils/errors.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

const QString kInconsistentMessage = u"Snapshot pricing item tidak konsisten."_s;
const QString kNegativeNetMessage = u"Subtotal net item tidak boleh negatif."_s;
const QString kMissingProductMessage = u"Produk pricing tidak ditemukan."_s;

[[noreturn]] void refuse_money(const QString& label) {
    throw ValueError(label + u" harus berupa integer rupiah."_s);
}

// A stored figure as whole rupiah: INTEGER as it is, a REAL only without a fraction (1500.0 passes),
// anything else refused under `label`. NULL is absent.
std::optional<Rupiah> stored_money(const Statement& statement, int column, const QString& label) {
    if (statement.is_null(column)) return std::nullopt;
    if (statement.is_integer(column)) return statement.integer(column);
    if (!statement.is_real(column)) refuse_money(label);
    const std::optional<Rupiah> whole = round_real(statement.real(column), RoundingMode::DropFraction);
    // The round trip refuses fractions: 1500.5 drops to 1500, which differs from 1500.5, so it is
    // refused. A rounding that yields no value is refused as well.
    if (!whole || static_cast<double>(*whole) != statement.real(column)) refuse_money(label);
    return whole;
}

// Example: regular 12000, member 10000, promo 1000 (so 9000 after promo), qty 2, allocated 500,
// cost 7000, qty_base 2. That gives saving 2000, gross 18000, net 17500, cost total 14000, and
// profit 4000 before and 3500 after the manual discount. Cost is multiplied by qty_base, not by
// qty.
void fill_derived(PricingRow& row, Rupiah allocated) {
    row.unit_member_saving = checked_sub(row.regular_unit_price, row.effective_member_unit_price);
    row.gross_subtotal_after_promo = checked_mul(row.unit_price_after_promo, row.qty);
    row.allocated_manual_discount = allocated;
    row.net_subtotal_before_points = checked_sub(row.gross_subtotal_after_promo, allocated);
    row.cost_snapshot_total = checked_mul(row.cost_snapshot, row.qty_base);
    row.gross_profit_before_manual_discount =
        checked_sub(row.gross_subtotal_after_promo, row.cost_snapshot_total);
    row.gross_profit_after_pricing = checked_sub(row.net_subtotal_before_points, row.cost_snapshot_total);
}

}  // namespace

PricingPreview PricingStackModel::preview(const CartItems& items,
                                          const std::optional<ManualDiscountRequest>& discount,
                                          const std::optional<ProductCosts>& costs) {
    // A vanished product is a pricing refusal before it is a discount one.
    if (costs) {
        // Checked before the discount is resolved, which also guarantees that the costs->at lookup
        // below finds every product.
        for (const CartItem& item : items) {
            if (!costs->contains(item.id)) throw ValueError(kMissingProductMessage);
        }
    }
    PricingPreview preview;
    preview.discount = ManualDiscountModel::resolve(items, discount, costs);
    preview.items.reserve(items.size());
    for (std::size_t position = 0; position < items.size(); ++position) {
        const CartItem& item = items[position];
        PricingRow row;
        row.position = position;
        row.product_id = item.id;
        row.qty = item.qty;
        row.qty_base = item.qty_base;
        row.effective_member_unit_price = item.price;
        // A regular price of 0 means none was given, so the member price stands in and the member
        // saving comes out 0.
        row.regular_unit_price = item.regular_price != 0 ? item.regular_price : item.price;
        row.unit_promo_discount = item.unit_promo_discount;
        row.unit_price_after_promo = item.price_after_promotion();
        // The line must have regular at least member, a promo that is not negative, and member
        // minus promo equal to price_after_promotion(). For example, member 10000 with promo 1000
        // must give 9000.
        if (row.regular_unit_price < row.effective_member_unit_price || row.unit_promo_discount < 0 ||
            row.effective_member_unit_price - row.unit_promo_discount != row.unit_price_after_promo) {
            throw ValueError(kInconsistentMessage);
        }
        row.cost_snapshot = costs ? costs->at(item.id) : 0;
        // Allocations are looked up by line position, so a non-empty list must cover every line in
        // cart order. An empty list means no manual discount.
        const Rupiah allocated = preview.discount.allocations.empty()
                                     ? 0
                                     : preview.discount.allocations.at(position).allocated_discount;
        fill_derived(row, allocated);
        if (row.net_subtotal_before_points < 0) throw ValueError(kNegativeNetMessage);
        preview.gross_profit_before_manual_discount =
            checked_add(preview.gross_profit_before_manual_discount, row.gross_profit_before_manual_discount);
        preview.gross_profit_total = checked_add(preview.gross_profit_total, row.gross_profit_after_pricing);
        preview.items.push_back(row);
    }
    return preview;
}

std::vector<StoredPricingRow> PricingStackModel::transaction_items(Cursor& cursor,
                                                                   std::int64_t transaction_id) {
    // The LEFT JOINs keep items that have no snapshot. The member and promotion snapshot tables
    // are keyed by transaction_item_id, so each adds at most one row.
    Statement statement(
        cursor,
        u"SELECT ti.id, ti.product_id, ti.product_name, ti.sale_unit, ti.qty, ti.qty_base, ti.price, "
        u"ti.purchase_price_base_snapshot, ti.cost_price, mp.regular_unit_price_snapshot, mp.unit_saving, "
        u"ps.unit_promo_discount, ps.unit_price_after_promo, ps.total_promo_discount, da.allocated_discount "
        u"FROM transaction_items ti "
        u"LEFT JOIN transaction_item_member_price_snapshots mp ON mp.transaction_item_id = ti.id "
        u"LEFT JOIN transaction_item_promotion_snapshots ps ON ps.transaction_item_id = ti.id "
        u"LEFT JOIN transaction_item_discount_allocations da ON da.transaction_item_id = ti.id "
        u"WHERE ti.transaction_id = ?1 ORDER BY ti.id"_s);
    statement.bind(1, transaction_id);
    std::vector<StoredPricingRow> rows;
    while (statement.step()) {
        StoredPricingRow row;
        row.transaction_item_id = statement.integer(0);
        row.product_id = statement.integer(1);
        row.product_name = statement.text(2);
        row.sale_unit = statement.text(3);
        // Figures go through stored_money, so a whole REAL is accepted, a fractional or text value
        // throws, and NULL falls back as given.
        row.qty = stored_money(statement, 4, u"Qty"_s).value_or(0);
        const Rupiah qty_base = stored_money(statement, 5, u"Qty dasar"_s).value_or(0);
        // A qty_base of 0 or NULL falls back to qty.
        row.qty_base = qty_base != 0 ? qty_base : row.qty;
        const Rupiah price = stored_money(statement, 6, u"Harga member"_s).value_or(0);
        row.effective_member_unit_price = price;
        const Rupiah base_cost = stored_money(statement, 7, u"HPP snapshot"_s).value_or(0);
        // The base purchase price snapshot is preferred; when it is 0 or NULL, cost_price is used.
        row.cost_snapshot =
            base_cost != 0 ? base_cost : stored_money(statement, 8, u"HPP snapshot"_s).value_or(0);
        // Without a member snapshot the regular price falls back to the charged price, and without
        // a promo snapshot so does the price after promo. Such an item therefore shows no saving
        // and no promotion.
        row.regular_unit_price = stored_money(statement, 9, u"Harga reguler"_s).value_or(price);
        const Rupiah saving = stored_money(statement, 10, u"Harga member"_s).value_or(0);
        row.unit_promo_discount = stored_money(statement, 11, u"Promo"_s).value_or(0);
        row.unit_price_after_promo = stored_money(statement, 12, u"Harga setelah promo"_s).value_or(price);
        // The total comes from the snapshot, not from qty times the unit discount; preview never
        // fills it.
        row.total_promo_discount = stored_money(statement, 13, u"Promo"_s).value_or(0);
        const Rupiah allocated = stored_money(statement, 14, u"Diskon manual"_s).value_or(0);
        fill_derived(row, allocated);
        // The snapshot's own saving is what was given, even where it disagrees with the prices.
        row.unit_member_saving = saving;
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace talvor
