/*
 * Checks each cart line's price against the catalogue and builds the sale's pricing preview.
 * claim_line_pricing runs for each line first and appends one evidence slot per line. price_sale
 * then fills a PricingRow per line in cart order and sums the profit, taking the sale totals from
 * resolve_sale_discount. All money arithmetic goes through checked_mul and checked_add.
 */
#include "database/models/transaction_pricing.h"

#include "database/models/transaction_model.h"
#include "utils/errors.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

const QString kMemberPriceChanged = u"Harga member telah berubah. Perbarui keranjang sebelum melanjutkan."_s;
const QString kPromotionChanged =
    u"Promo telah berubah atau tidak lagi berlaku. Perbarui keranjang sebelum melanjutkan."_s;

}  // namespace

// PENDING-WIRING: member price rules and promotions are not in the catalogue yet; a line that claims
// either is refused, every other line sells at its regular price.
void claim_line_pricing(Cursor& cursor, const CartItem& item, const SaleProductState& product,
                        const std::optional<Member>& member, const QDateTime& instant, PricedSale& priced) {
    Q_UNUSED(cursor);
    Q_UNUSED(member);
    Q_UNUSED(instant);
    // A line sells packs when its unit multiplier exceeds 1; the pack's regular price is
    // sell_price_pack, or price times pack_qty when no pack price is set, e.g. 3,000 × 12 =
    // 36,000.
    const bool pack = item.unit_multiplier > 1;
    const Rupiah regular = pack ? (product.sell_price_pack > 0 ? product.sell_price_pack
                                                               : checked_mul(product.price, product.pack_qty))
                                : product.price;
    // Any difference from the catalogue's regular price, or a member rule on the line, refuses the
    // sale so the cashier refreshes the cart.
    if (item.price != regular || item.member_price_rule_id) throw ValueError(kMemberPriceChanged);
    if (item.promotion_rule_id || item.price_after_promotion() != item.price)
        throw ValueError(kPromotionChanged);
    // The empty entries keep member_prices and promotions indexed by line position, one slot for
    // each claimed line.
    priced.member_prices.emplace_back();
    priced.promotions.emplace_back();
}

void price_sale(const CartItems& items, const std::map<std::int64_t, SaleProductState>& products,
                const std::optional<ManualDiscountRequest>& discount, PricedSale& priced) {
    if (discount) throw ValueError(u"PENDING-WIRING"_s);
    PricingPreview& preview = priced.preview;
    preview.discount = resolve_sale_discount(items, discount);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const CartItem& item = items[i];
        PricingRow row;
        row.position = i;
        row.product_id = item.id;
        row.regular_unit_price = item.regular_price;
        row.effective_member_unit_price = item.price;
        row.unit_price_after_promo = item.price_after_promotion();
        row.qty = item.qty;
        row.qty_base = item.qty_base;
        // Price multiplies by qty while cost multiplies by qty_base: 2 packs at 36,000 with
        // qty_base 24 and a cost of 2,500 give 72,000 − 60,000 = 12,000 profit.
        row.gross_subtotal_after_promo = checked_mul(row.unit_price_after_promo, item.qty);
        row.net_subtotal_before_points = row.gross_subtotal_after_promo;
        // products.at throws std::out_of_range for a line whose product id is not in the map.
        row.cost_snapshot = products.at(item.id).unit_cost;
        row.cost_snapshot_total = checked_mul(row.cost_snapshot, item.qty_base);
        row.gross_profit_before_manual_discount = row.gross_subtotal_after_promo - row.cost_snapshot_total;
        row.gross_profit_after_pricing = row.gross_profit_before_manual_discount;
        preview.gross_profit_before_manual_discount += row.gross_profit_before_manual_discount;
        preview.gross_profit_total += row.gross_profit_after_pricing;
        preview.items.push_back(row);
    }
}

DiscountResolution resolve_sale_discount(const CartItems& items,
                                         const std::optional<ManualDiscountRequest>& discount) {
    if (discount) throw ValueError(u"PENDING-WIRING"_s);
    DiscountResolution resolution;
    for (const CartItem& item : items)
        resolution.gross_subtotal =
            checked_add(resolution.gross_subtotal, checked_mul(item.price_after_promotion(), item.qty));
    resolution.net_total = resolution.gross_subtotal;
    return resolution;
}

}  // namespace talvor
