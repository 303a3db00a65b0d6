/*
 * Prices cart lines through the member price, promotion and manual discount layers into PricingRow
 * figures, and rebuilds the same figures for a stored sale from its snapshot tables. preview first
 * checks that costs cover every line, resolves the discount through ManualDiscountModel, then
 * walks lines in cart order, checking each line's prices agree and taking its discount share by
 * position. transaction_items reads lines through read_stored_lines, whose select order must match
 * stored_lines::Column, and falls back to the sale line's own figures where a snapshot is NULL.
 * Both paths finish each row with fill_derived, so derived figures come out the same way.
 */
#include "models/pricing_stack_model.h"

#include <cmath>

#include "database/statement.h"
#include "models/manual_discount_model.h"
#include "models/refusals.h"
#include "utils/errors.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

const QString kInconsistentMessage = u"Snapshot pricing item tidak konsisten."_s;
const QString kMissingProductMessage = u"Produk pricing tidak ditemukan."_s;

[[noreturn]] void refuse_money(const QString& label) {
    throw ValueError(label + u" harus berupa integer rupiah."_s);
}

// A stored figure as whole rupiah: INTEGER as it is, a REAL only without a fraction (1500.0 passes),
// anything else refused under `label`. NULL is absent.
std::optional<Rupiah> stored_money(const Statement& statement, int column, const QString& label) {
    // The REAL is cut with DropFraction and compared back with the stored value: 1500.0 becomes
    // 1500 and passes, 1500.5 becomes 1500, differs and is refused, as is a value round_real gives
    // nothing for.
    if (statement.is_null(column)) return std::nullopt;
    if (statement.is_integer(column)) return statement.integer(column);
    if (!statement.is_real(column)) refuse_money(label);
    const std::optional<Rupiah> whole = round_real(statement.real(column), RoundingMode::DropFraction);
    if (!whole || static_cast<double>(*whole) != statement.real(column)) refuse_money(label);
    return whole;
}

// Gross comes before net and both profits, which use it. Example: member 10000, promo 500, after
// promo 9500, qty 2 gives gross 19000; allocated 1000 gives net 18000; cost 7000 times qty_base 2
// gives 14000, so profit 5000 before and 4000 after the discount. Cost multiplies by qty_base, the
// quantity in base units, not by qty.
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
        // A regular price of 0 means the line was never repriced, so the member price stands in
        // and the member saving is 0.
        row.regular_unit_price = item.regular_price != 0 ? item.regular_price : item.price;
        row.unit_promo_discount = item.unit_promo_discount;
        row.unit_price_after_promo = item.price_after_promotion();
        // The layers must chain exactly: member price 10000 with promo 500 requires 9500 after
        // promo, and a regular price below the member price or a negative promo is refused.
        if (row.regular_unit_price < row.effective_member_unit_price || row.unit_promo_discount < 0 ||
            row.effective_member_unit_price - row.unit_promo_discount != row.unit_price_after_promo) {
            throw ValueError(kInconsistentMessage);
        }
        // Without costs every unit cost is 0, so each line's profit equals its subtotal.
        row.cost_snapshot = costs ? costs->at(item.id) : 0;
        // No allocations means no discount; otherwise the share is looked up by cart position, so
        // the resolution's allocations must follow cart order.
        const Rupiah allocated = preview.discount.allocations.empty()
                                     ? 0
                                     : preview.discount.allocations.at(position).allocated_discount;
        fill_derived(row, allocated);
        // A share larger than the line's gross subtotal leaves a negative net and is refused.
        if (row.net_subtotal_before_points < 0) throw ValueError(refusals::kNegativeNetLine);
        preview.gross_profit_before_manual_discount =
            checked_add(preview.gross_profit_before_manual_discount, row.gross_profit_before_manual_discount);
        preview.gross_profit_total = checked_add(preview.gross_profit_total, row.gross_profit_after_pricing);
        preview.items.push_back(row);
    }
    return preview;
}

void PricingStackModel::read_stored_lines(Cursor& cursor, std::int64_t transaction_id,
                                          const std::function<void(const Statement&)>& read) {
    // The select order is what stored_lines::Column numbers; the LEFT JOINs keep lines without a
    // discount share or snapshot, giving NULL in those columns.
    Statement statement(
        cursor,
        u"SELECT ti.id, ti.transaction_id, ti.product_id, ti.product_name, ti.cost_price, ti.price, ti.qty, "
        u"ti.sale_unit, ti.qty_base, ti.unit_price, ti.purchase_price_base_snapshot, ti.subtotal, ti.profit, "
        u"da.allocated_discount, da.net_subtotal, "
        u"mp.regular_unit_price_snapshot, mp.effective_member_unit_price, mp.unit_saving, "
        u"mp.total_member_saving, mp.member_price_rule_id, mp.policy_version, "
        u"ps.promo_code_snapshot, ps.promo_name_snapshot, ps.customer_scope, "
        u"ps.effective_unit_price_before_promo, ps.unit_promo_discount, ps.total_promo_discount, "
        u"ps.unit_price_after_promo, ps.policy_version "
        u"FROM transaction_items ti "
        u"LEFT JOIN transaction_item_discount_allocations da ON da.transaction_item_id = ti.id "
        u"LEFT JOIN transaction_item_member_price_snapshots mp ON mp.transaction_item_id = ti.id "
        u"LEFT JOIN transaction_item_promotion_snapshots ps ON ps.transaction_item_id = ti.id "
        u"WHERE ti.transaction_id = ?1 ORDER BY ti.id"_s);
    statement.bind(1, transaction_id);
    while (statement.step())
        read(statement);
}

std::vector<StoredPricingRow> PricingStackModel::transaction_items(Cursor& cursor,
                                                                   std::int64_t transaction_id) {
    using namespace stored_lines;
    std::vector<StoredPricingRow> rows;
    read_stored_lines(cursor, transaction_id, [&rows](const Statement& statement) {
        StoredPricingRow row;
        row.transaction_item_id = statement.integer(kLineId);
        row.product_id = statement.integer(kProductId);
        row.product_name = statement.text(kProductName);
        row.sale_unit = statement.text(kSaleUnit);
        // Quantities go through stored_money as well, so a fractional stored qty is refused and a
        // NULL one reads as 0.
        row.qty = stored_money(statement, kQty, u"Qty"_s).value_or(0);
        const Rupiah qty_base = stored_money(statement, kQtyBase, u"Qty dasar"_s).value_or(0);
        // A zero or NULL base quantity falls back to the sale quantity.
        row.qty_base = qty_base != 0 ? qty_base : row.qty;
        const Rupiah price = stored_money(statement, kPrice, u"Harga member"_s).value_or(0);
        row.effective_member_unit_price = price;
        const Rupiah base_cost = stored_money(statement, kPurchasePriceBase, u"HPP snapshot"_s).value_or(0);
        // The base purchase price snapshot wins when non-zero, else the line's cost price; both
        // must be whole rupiah.
        row.cost_snapshot =
            base_cost != 0 ? base_cost : stored_money(statement, kCostPrice, u"HPP snapshot"_s).value_or(0);
        // Without a member price snapshot the regular price is the member price.
        row.regular_unit_price = stored_money(statement, kRegularPrice, u"Harga reguler"_s).value_or(price);
        const Rupiah saving = stored_money(statement, kUnitSaving, u"Harga member"_s).value_or(0);
        row.unit_promo_discount = stored_money(statement, kUnitPromo, u"Promo"_s).value_or(0);
        // Without a promotion snapshot the price after promo is the member price and the promo
        // discounts are 0.
        row.unit_price_after_promo =
            stored_money(statement, kAfterPromo, u"Harga setelah promo"_s).value_or(price);
        row.total_promo_discount = stored_money(statement, kTotalPromo, u"Promo"_s).value_or(0);
        const Rupiah allocated = stored_money(statement, kAllocatedDiscount, u"Diskon manual"_s).value_or(0);
        fill_derived(row, allocated);
        // The snapshot's own saving is what was given, even where it disagrees with the prices.
        row.unit_member_saving = saving;
        rows.push_back(std::move(row));
    });
    return rows;
}

}  // namespace talvor
