#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "models/cart_item.h"
#include "models/member_model.h"
#include "models/pricing_stack_model.h"
#include "models/product_promotion_model.h"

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

// Every pricing layer of a sale, checked against the catalogue inside the sale's transaction.
struct PricedSale {
    std::vector<std::optional<MemberPriceEvidence>> member_prices;  // by line position
    std::vector<std::optional<PromotionSnapshot>> promotions;       // by line position
    PricingPreview preview;
};

// The one place a sale meets the pricing layers, inside the sale's transaction and at one instant:
// claim() each line in cart order (its member price and promotion must resolve exactly as the cart
// says; the evidence is kept), then price() all lines with the costs read in the transaction.
// Refusals are ValueError with the cashier's sentence.
class SalePricing {
  public:
    // `instant` is the sale's one reading of the clock in the stored text form.
    SalePricing(Cursor& cursor, const std::optional<Member>& member, QString instant);

    void claim(const CartItem& item, const SaleProductState& product);
    void price(const CartItems& items, const std::map<std::int64_t, SaleProductState>& products,
               const std::optional<ManualDiscountRequest>& discount);

    const PricedSale& result() const { return priced_; }

  private:
    Cursor& cursor_;
    const std::optional<Member>& member_;
    QString instant_;  // the sale's instant in the stored text form
    PricedSale priced_;
};

}  // namespace talvor
