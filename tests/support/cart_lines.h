#pragma once

#include <QString>
#include <cstdint>

#include "models/cart_item.h"
#include "models/product.h"
#include "models/product_member_price_model.h"

// Cart lines as the cart and its member and promotion repricing leave them.
namespace talvor::testing {

// A line as the cart adds it from the catalogue: `qty` of `sale_unit` (the product's base or pack unit
// name) at the unit's regular price, with the product's stock as last seen.
inline CartItem catalogue_line(const Product& product, const QString& sale_unit, std::int64_t qty) {
    CartItem item;
    item.id = product.id;
    item.name = product.name;
    item.base_unit = product.base_unit;
    item.pack_unit = product.pack_unit;
    item.pack_qty = product.pack_qty;
    item.stock = product.stock;
    item.sale_unit = sale_unit;
    item.unit_multiplier = sale_unit == product.pack_unit ? product.pack_qty : 1;
    item.qty = qty;
    item.qty_base = qty * item.unit_multiplier;
    item.price =
        ProductMemberPriceModel::regular_price(product, ProductMemberPriceModel::unit_key(product, sale_unit));
    item.regular_price = item.price;
    item.unit_price = item.price;
    return item;
}

// `qty` in a unit of `multiplier` base units; a price below the regular one is a member price.
inline CartItem cart_line(std::int64_t product_id, Rupiah regular, Rupiah price, std::int64_t qty,
                          std::int64_t multiplier = 1) {
    CartItem item;
    item.id = product_id;
    item.name = QStringLiteral("Produk %1").arg(product_id);
    item.sale_unit = multiplier > 1 ? QStringLiteral("dus") : QStringLiteral("pcs");
    item.unit_multiplier = multiplier;
    item.qty = qty;
    item.qty_base = qty * multiplier;
    item.regular_price = regular;
    item.price = price;
    item.unit_price = price;
    if (price < regular) {
        item.member_price_applied = true;
        item.member_price_rule_id = 40 + product_id;
        item.unit_member_saving = regular - price;
    }
    return item;
}

// The winning promotion's snapshot written onto a line: `value` rupiah or hundredths of a percent
// (rounded down per unit).
inline CartItem promoted(CartItem item, const QString& mode, std::int64_t value) {
    const Rupiah unit = mode == QStringLiteral("PERCENT") ? item.price * value / 10000 : value;
    item.promotion_policy_version = kPromotionPolicyVersion.toString();
    item.promotion_rule_id = 70 + item.id;
    item.promo_code = QStringLiteral("PROMO%1").arg(item.id);
    item.promo_discount_mode = mode;
    item.promo_requested_value = value;
    item.effective_unit_price_before_promo = item.price;
    item.unit_promo_discount = unit;
    item.total_promo_discount = unit * item.qty;
    item.price_after_promo = item.price - unit;
    item.unit_price_after_promo = item.price - unit;
    return item;
}

inline ManualDiscountRequest discount_request(const QString& mode, std::int64_t value,
                                              const QString& reason = QStringLiteral("Pelanggan tetap")) {
    return ManualDiscountRequest{mode, value, reason};
}

}  // namespace talvor::testing
