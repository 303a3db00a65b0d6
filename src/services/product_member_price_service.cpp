/*
 * Every member-price call is gated by a permission check for the session's user and then handed to
 * ProductMemberPriceModel. Reading and repricing need member_price.view. Saving and deactivating
 * rules need member_price.manage, and these two also pass the user on to the model.
 * PermissionService::require runs before the model call in each method, so the model is reached
 * only after the check has returned.
 */
#include "services/product_member_price_service.h"

#include "access/permission_service.h"

namespace talvor {
namespace {

// kView guards listing, single lookups and repricing; kManage guards save and deactivate.
constexpr QStringView kView = u"member_price.view";
constexpr QStringView kManage = u"member_price.manage";

}  // namespace

ProductMemberPriceService::ProductMemberPriceService(UserRef current_user, std::optional<Database> db)
    : current_user_(std::move(current_user)), model_(db) {}

std::vector<MemberPriceRule> ProductMemberPriceService::list_rules(std::optional<std::int64_t> product_id,
                                                                   bool include_inactive) const {
    PermissionService::require(current_user_, kView);
    return model_.list_rules(product_id, include_inactive);
}

std::optional<MemberPriceRule> ProductMemberPriceService::get_rule(std::int64_t product_id,
                                                                   const QString& sale_unit) const {
    PermissionService::require(current_user_, kView);
    return model_.get_rule(product_id, sale_unit);
}

MemberPriceRule ProductMemberPriceService::save(std::int64_t product_id, const QString& sale_unit,
                                                const QVariant& member_price) const {
    PermissionService::require(current_user_, kManage);
    return model_.save(current_user_, product_id, sale_unit, member_price);
}

bool ProductMemberPriceService::deactivate(std::int64_t product_id, const QString& sale_unit,
                                           const QString& reason) const {
    PermissionService::require(current_user_, kManage);
    return model_.deactivate(current_user_, product_id, sale_unit, reason);
}

// Repricing counts as a read and needs only kView, so a user who cannot manage rules can still
// price a cart. The static model call works through the service's cursor and edits the caller's
// lines in place. The same reference is returned so the call can be chained.
CartItems& ProductMemberPriceService::reprice_items(CartItems& items,
                                                    const std::optional<Member>& member) const {
    PermissionService::require(current_user_, kView);
    ProductMemberPriceModel::reprice_items(model_.cursor(), items, member);
    return items;
}

}  // namespace talvor
