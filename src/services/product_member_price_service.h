#pragma once

#include <QString>
#include <QVariant>
#include <cstdint>
#include <optional>
#include <vector>

#include "access/user_session.h"
#include "models/member.h"
#include "models/product_member_price_model.h"

namespace talvor {

// Member prices for the session that owns the service: both roles read and reprice, administrators
// manage the rules.
class ProductMemberPriceService {
  public:
    explicit ProductMemberPriceService(UserRef current_user, std::optional<Database> db = std::nullopt);

    std::vector<MemberPriceRule> list_rules(std::optional<std::int64_t> product_id = std::nullopt,
                                            bool include_inactive = true) const;
    std::optional<MemberPriceRule> get_rule(std::int64_t product_id, const QString& sale_unit) const;
    MemberPriceRule save(std::int64_t product_id, const QString& sale_unit,
                         const QVariant& member_price) const;
    bool deactivate(std::int64_t product_id, const QString& sale_unit, const QString& reason) const;

    // Every line priced for `member` (regular prices when it is absent or inactive); returns the lines.
    CartItems& reprice_items(CartItems& items, const std::optional<Member>& member) const;
    static MemberPriceSummary summary(const CartItems& items) {
        return ProductMemberPriceModel::summary(items);
    }

  private:
    UserRef current_user_;
    ProductMemberPriceModel model_;
};

}  // namespace talvor
