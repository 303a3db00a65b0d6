/*
 * Checks each cart line's member price and promotion against the catalogue through the sale's
 * cursor, then runs the pricing stack over all lines with costs read in the same transaction.
 * claim() is called once per line in cart order before price(), because member_prices and
 * promotions are filled by line position. result() then exposes the accumulated evidence and
 * preview.
 */
#include "models/transaction_pricing.h"

#include "models/product_member_price_model.h"
#include "models/product_model.h"
#include "models/transaction_model.h"

namespace talvor {

SalePricing::SalePricing(Cursor& cursor, const std::optional<Member>& member, QString instant)
    : cursor_(cursor), member_(member), instant_(std::move(instant)) {}

// A Product is rebuilt from the state read inside the transaction, so the expected price comes
// from current catalogue values and not from the cart's copy. verify_line compares the cart's
// figures with that expectation.
void SalePricing::claim(const CartItem& item, const SaleProductState& state) {
    Product product;
    product.id = state.id;
    product.price = state.price;
    product.base_unit = state.base_unit;
    product.pack_unit = state.pack_unit;
    product.pack_qty = state.pack_qty;
    product.sell_price_pack = state.sell_price_pack;
    product.is_active = state.is_active;
    const ExpectedMemberPrice expected =
        ProductMemberPriceModel::expected_price(cursor_, product, item.sale_unit, member_);
    ProductMemberPriceModel::verify_line(item, expected);
    std::optional<MemberPriceEvidence> member_price;
    // Evidence is recorded only when a member rule applied. Otherwise an empty slot is still
    // pushed, so positions stay aligned with the lines. Example: regular 12000, member 10500 and
    // qty 3 give a unit_saving of 1500.
    if (expected.rule_id && expected.member_id) {
        member_price = MemberPriceEvidence{*expected.member_id,
                                           *expected.rule_id,
                                           expected.unit_key,
                                           expected.regular_price,
                                           expected.price,
                                           expected.regular_price - expected.price,
                                           item.qty};
    }
    priced_.member_prices.push_back(std::move(member_price));

    std::optional<PromotionSnapshot> promotion =
        ProductPromotionModel::resolve_for_product(cursor_, item, product, member_, instant_);
    ProductPromotionModel::verify_line(item, promotion);
    priced_.promotions.push_back(std::move(promotion));
}

void SalePricing::price(const CartItems& items, const std::map<std::int64_t, SaleProductState>& products,
                        const std::optional<ManualDiscountRequest>& discount) {
    // Each product's unit_cost is keyed by its id, so the preview's profit uses the costs read in
    // this transaction.
    ProductCosts costs;
    for (const auto& [id, product] : products)
        costs.emplace(id, product.unit_cost);
    priced_.preview = PricingStackModel::preview(items, discount, costs);
}

}  // namespace talvor
