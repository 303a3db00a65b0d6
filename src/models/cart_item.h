#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>
#include <vector>

#include "utils/money.h"

namespace talvor {

inline constexpr QStringView kMemberPricePolicyVersion = u"MEMBER_PRICE_POLICY_V1";
inline constexpr QStringView kPromotionPolicyVersion = u"AUTOMATIC_PROMOTION_POLICY_V1";
inline constexpr QStringView kManualDiscountPolicyVersion = u"MANUAL_DISCOUNT_POLICY_V1";

// Unit keys: what rules and snapshots store for the unit a line is sold in.
inline constexpr QStringView kUnitKeyBase = u"BASE";
inline constexpr QStringView kUnitKeyPack = u"PACK";

// One cart line: what the cart holds, what checkout takes, what held carts store and restore, and what
// member repricing and promotion repricing write into. Money is whole rupiah; absent ids are nullopt.
struct CartItem {
    // Written by the cart.
    std::int64_t id = 0;  // product id
    QString name;
    QString base_unit = QStringLiteral("pcs");
    QString pack_unit;
    std::int64_t pack_qty = 1;
    QString sale_unit;                 // the unit's display name ("pcs", "dus")
    std::int64_t unit_multiplier = 1;  // base units per sale unit
    std::int64_t qty = 1;              // in the sale unit
    std::int64_t qty_base = 1;         // qty × unit_multiplier
    std::int64_t stock = 0;            // base units as last seen; the limit for quantity changes

    // Catalogue price when added, then rewritten by member repricing.
    Rupiah price = 0;          // effective unit price in the sale unit
    Rupiah regular_price = 0;  // regular unit price in the sale unit
    Rupiah unit_price = 0;     // same as price; stored on the sale line

    // Member repricing.
    bool member_price_applied = false;
    std::optional<std::int64_t> member_price_rule_id;
    std::optional<std::int64_t> member_price_member_id;
    QString member_price_unit;  // unit key
    QString member_price_policy_version;
    Rupiah unit_member_saving = 0;

    // Promotion repricing (the winning rule's snapshot; all absent or zero without a promotion).
    QString promotion_policy_version;
    std::optional<std::int64_t> promotion_rule_id;
    std::optional<QString> promo_code;
    std::optional<QString> promo_name;
    std::optional<QString> promo_customer_scope;
    std::optional<std::int64_t> promo_priority;
    std::optional<QString> promo_discount_mode;
    std::optional<std::int64_t> promo_requested_value;
    std::optional<std::int64_t> promo_minimum_qty;
    Rupiah effective_unit_price_before_promo = 0;
    Rupiah unit_promo_discount = 0;
    Rupiah total_promo_discount = 0;
    // Price after promotion; nullopt means "same as price" (a line never repriced for promotions).
    std::optional<Rupiah> price_after_promo;
    std::optional<Rupiah> unit_price_after_promo;

    // The product id and the unit name joined by a colon: "12:pcs", "12:dus".
    QString cart_key() const { return QString::number(id) + u':' + sale_unit; }
    // The price the manual discount and the line gross work on.
    Rupiah price_after_promotion() const { return price_after_promo.value_or(price); }
    bool is_pack_line() const { return unit_multiplier > 1; }
};

using CartItems = std::vector<CartItem>;

// The sale's one manual discount as the cart keeps it: NOMINAL rupiah or PERCENT in hundredths of a
// percent (1 = 0.01 %, 10000 = 100 %).
struct ManualDiscountRequest {
    QString discount_mode;
    std::int64_t requested_value = 0;
    QString reason;
};

}  // namespace talvor
