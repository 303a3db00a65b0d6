// The cashier's point preview, apart from the rest of MemberPointService: it prices the cart through
// the whole pricing stack.
#include "access/permission_service.h"
#include "models/pricing_stack_model.h"
#include "models/product_model.h"
#include "services/member_service.h"
#include "utils/errors.h"
#include "models/member_model.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {

// Loads the member and refuses one that is missing or inactive, then checks the cart's
// member-price and promotion claims against the current rules for that member. It then prices the
// cart with current costs, and the policy is applied only after the caller's total is confirmed.
PointPolicy MemberPointService::preview_checkout(
    std::int64_t member_id, const CartItems& items, Rupiah total, std::int64_t redeemed_points,
    const std::optional<ManualDiscountRequest>& manual_discount) const {
    PermissionService::require(current_user_, u"member_points.redeem");
    const std::optional<Member> member = MemberModel(model_.db()).get_by_id(member_id);
    if (!member || !member->is_active) throw ValueError(u"Member tidak valid atau sedang nonaktif."_s);
    PricingStackModel::validate_current_pricing(items, member);

    std::vector<std::int64_t> ids;
    ids.reserve(items.size());
    for (const CartItem& item : items)
        ids.push_back(item.id);
    const std::map<std::int64_t, Product> products = ProductModel(model_.db()).get_by_ids(ids);
    ProductCosts costs;
    // Every cart line must have a stored product; one missing product refuses the whole preview
    // instead of pricing without its cost.
    for (const CartItem& item : items) {
        const auto found = products.find(item.id);
        if (found == products.end()) throw ValueError(ProductModel::kNotFoundMessage);
        costs.emplace(item.id, found->second.whole_unit_cost());
    }
    const PricingPreview pricing = PricingStackModel::preview(items, manual_discount, costs);
    // The total passed in must equal the priced net total exactly, so a total from a stale screen
    // is refused.
    if (total != pricing.discount.net_total) throw ValueError(u"Total preview poin tidak sesuai diskon."_s);
    return MemberPointModel::policy(pricing.gross_profit_total, total, model_.balance(member_id),
                                    redeemed_points);
}

}  // namespace talvor
