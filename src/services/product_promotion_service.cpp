/*
 * Wraps ProductPromotionModel with permission checks for the session's user. Listing and repricing
 * need promotion.view; saving and deactivating rules need promotion.manage and pass the user on to
 * the model. Repricing resolves the whole cart in one model call and then writes each line's
 * result back into that line.
 */
#include "services/product_promotion_service.h"

#include "access/permission_service.h"
#include "utils/time_utils.h"

namespace talvor {
namespace {

constexpr QStringView kView = u"promotion.view";
constexpr QStringView kManage = u"promotion.manage";

}  // namespace

ProductPromotionService::ProductPromotionService(UserRef current_user, std::optional<Database> db)
    : current_user_(std::move(current_user)), model_(db) {}

std::vector<PromotionRule> ProductPromotionService::list_rules(std::optional<std::int64_t> product_id,
                                                               bool include_inactive) const {
    PermissionService::require(current_user_, kView);
    return model_.list_rules(product_id, include_inactive);
}

PromotionRule ProductPromotionService::save(const PromotionRuleValues& values,
                                            std::optional<std::int64_t> rule_id) const {
    PermissionService::require(current_user_, kManage);
    return model_.save(current_user_, values, rule_id);
}

bool ProductPromotionService::deactivate(std::int64_t rule_id, const QString& reason) const {
    PermissionService::require(current_user_, kManage);
    return model_.deactivate(current_user_, rule_id, reason);
}

CartItems& ProductPromotionService::reprice_items(CartItems& items, const std::optional<Member>& member,
                                                  const std::optional<QDateTime>& at) const {
    PermissionService::require(current_user_, kView);
    // One instant for the whole cart, so a window edge cannot split it.
    const std::optional<QDateTime> instant = at ? at : std::optional(utc_now());
    // Results are matched to lines by index, so resolve_items must give one entry per item in item
    // order. An empty entry makes apply write no promotion into that line.
    const std::vector<std::optional<PromotionSnapshot>> results =
        model_.resolve_items(items, member, instant);
    for (std::size_t index = 0; index < items.size(); ++index)
        ProductPromotionModel::apply(items[index], results[index]);
    return items;
}

}  // namespace talvor
