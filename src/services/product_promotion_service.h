#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "access/user_session.h"
#include "models/member.h"
#include "models/product_promotion_model.h"

namespace talvor {

// Automatic promotions for the session that owns the service: both roles read and reprice,
// administrators manage the rules.
class ProductPromotionService {
  public:
    explicit ProductPromotionService(UserRef current_user, std::optional<Database> db = std::nullopt);

    std::vector<PromotionRule> list_rules(std::optional<std::int64_t> product_id = std::nullopt,
                                          bool include_inactive = true) const;
    PromotionRule save(const PromotionRuleValues& values,
                       std::optional<std::int64_t> rule_id = std::nullopt) const;
    bool deactivate(std::int64_t rule_id, const QString& reason) const;

    // Resolves every line (its member-priced `price`) at `at`, the clock when absent, and writes the
    // winner, or no promotion, into it; returns the lines.
    CartItems& reprice_items(CartItems& items, const std::optional<Member>& member,
                             const std::optional<QDateTime>& at = std::nullopt) const;
    static PromotionSummary summary(const CartItems& items) { return ProductPromotionModel::summary(items); }

  private:
    UserRef current_user_;
    ProductPromotionModel model_;
};

}  // namespace talvor
