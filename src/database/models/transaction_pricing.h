#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "database/models/cart_item.h"
#include "database/models/member_model.h"
#include "database/models/pricing_stack_model.h"

namespace talvor {

class Cursor;
struct SaleProductState;

// A line sold at a member price, as its snapshot row records it.
struct MemberPriceEvidence {
    std::int64_t member_id = 0;
    std::int64_t rule_id = 0;
    QString unit_key;
    Rupiah regular_price = 0;
    Rupiah member_price = 0;
    Rupiah unit_saving = 0;
    std::int64_t qty = 0;
};

// A line's winning promotion, as its snapshot row records it.
struct PromotionEvidence {
    std::int64_t rule_id = 0;
    QString promo_code;
    QString promo_name;
    QString customer_scope;
    QString unit_key;
    std::int64_t priority = 0;
    QString discount_mode;
    std::int64_t requested_value = 0;
    std::int64_t minimum_qty = 1;
    Rupiah effective_unit_price_before_promo = 0;
    Rupiah unit_promo_discount = 0;
    std::int64_t qty = 0;
    Rupiah total_promo_discount = 0;
    Rupiah unit_price_after_promo = 0;
    QString policy_version;
};

// Every pricing layer of a sale, checked against the catalogue inside the sale's transaction.
struct PricedSale {
    std::vector<std::optional<MemberPriceEvidence>> member_prices;  // by line position
    std::vector<std::optional<PromotionEvidence>> promotions;       // by line position
    PricingPreview preview;
};

// The one place a sale meets the pricing layers, in two steps inside the sale's transaction:
// claim_line_pricing for each line in cart order (its member price and promotion must resolve exactly as
// the cart claims at `instant`, on the sale's cursor; the evidence is kept), then price_sale over all
// lines with the costs read in the transaction. Refusals are ValueError with the cashier's sentence.
void claim_line_pricing(Cursor& cursor, const CartItem& item, const SaleProductState& product,
                        const std::optional<Member>& member, const QDateTime& instant, PricedSale& priced);
void price_sale(const CartItems& items, const std::map<std::int64_t, SaleProductState>& products,
                const std::optional<ManualDiscountRequest>& discount, PricedSale& priced);

// The manual discount over the lines without costs.
DiscountResolution resolve_sale_discount(const CartItems& items,
                                         const std::optional<ManualDiscountRequest>& discount);

}  // namespace talvor
