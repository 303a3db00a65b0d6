/*
 * Checks that every cart line's member price and promotion still resolve as the catalogue gives
 * them at one instant, throwing the ValueError of the first line that disagrees.
 */
#include "database/database.h"
#include "models/member_model.h"
#include "models/pricing_stack_model.h"
#include "models/product_member_price_model.h"
#include "models/product_model.h"
#include "models/product_promotion_model.h"
#include "utils/errors.h"
#include "utils/time_utils.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {

bool PricingStackModel::validate_current_pricing(const CartItems& items, const std::optional<Member>& member,
                                                 const std::optional<QDateTime>& at, Cursor* cursor) {
    const Database db;
    // The caller's cursor when given, else one from the Database made here.
    Cursor& reader = cursor ? *cursor : db.cursor();
    const ProductPromotionModel promotions(db);
    // One instant for the whole cart, so a window edge cannot split it.
    const QDateTime instant = at ? *at : utc_now();
    for (const CartItem& item : items) {
        const std::optional<Product> product = ProductMemberPriceModel::read_pricing_product(reader, item.id);
        if (!product || !product->is_active) throw ValueError(u"Produk tidak tersedia untuk pricing."_s);
        const ExpectedMemberPrice expected =
            ProductMemberPriceModel::expected_price(reader, *product, item.sale_unit, member);
        // Only the price and rule id are compared here; the member id a line carries is not
        // checked.
        if (item.price != expected.price || item.member_price_rule_id != expected.rule_id)
            throw ValueError(ProductMemberPriceModel::kChangedMessage);
        // The promotion is checked after the member price, so a changed member price is the
        // refusal reported first.
        ProductPromotionModel::verify_line(item, promotions.resolve_item(item, member, instant, &reader));
    }
    return true;
}

}  // namespace talvor
