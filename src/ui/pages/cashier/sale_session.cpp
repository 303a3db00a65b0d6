/*
 * Holds the sale being rung up: the cart, the attached member, the unit last chosen per product,
 * and the member-price, promotion and point services that price the cart's lines. `add` applies
 * member prices as soon as a line goes in. `refresh` then lays promotions over them, compares each
 * line's promotion before and after to tell whether any moved, drops a manual discount that no
 * longer fits, and gathers the figures to show. `load_held` sets a one-shot flag that makes the
 * next `refresh` skip the promotion reprice, so a resumed cart keeps the promotions it was held
 * with.
 */
#include "ui/pages/cashier/sale_session.h"

#include <QStringList>
#include <vector>

#include "utils/errors.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

// Prefers a positive id, then a non-empty barcode, then the name, so a product that was never
// saved still gets a remembered unit. For example, id 0 with barcode "899" gives "barcode:899".
// The prefixes keep an id 5 apart from a barcode "5".
QString unit_key(const Product& product) {
    if (product.id > 0) return u"id:"_s + QString::number(product.id);
    if (product.barcode && !product.barcode->isEmpty()) return u"barcode:"_s + *product.barcode;
    return u"name:"_s + product.name;
}

}  // namespace

SaleSession::SaleSession(const UserRef& session)
    : member_prices_(session), promotions_(session), points_(session) {}

QString SaleSession::last_unit(const Product& product) const {
    // A product with no remembered choice gets kBaseUnit.
    return last_unit_.value(unit_key(product), kBaseUnit);
}

void SaleSession::remember_unit(const Product& product, const QString& unit) {
    // Overwrites any earlier choice for the same key. `clear()` leaves this map alone, so choices
    // outlast a finished sale.
    last_unit_.insert(unit_key(product), unit);
}

CartOutcome SaleSession::add(const Product& product, const QString& unit) {
    // Prices are touched only when the line was accepted; a refused add leaves every line's price
    // as it was.
    const CartOutcome outcome = cart_.add_product(product, unit);
    // Member prices here; the refresh lays the promotions over them.
    if (outcome.ok) member_prices_.reprice_items(cart_.get_items(), member_);
    return outcome;
}

void SaleSession::reprice_for_member() {
    // Member prices go first and promotions second, in the same order `add` and `refresh` use.
    member_prices_.reprice_items(cart_.get_items(), member_);
    promotions_.reprice_items(cart_.get_items(), member_);
}

SaleSession::Refresh SaleSession::refresh() {
    Refresh result;
    // Promotions follow the rules in force at every change, so the points and split offered stay
    // valid only while no line's promotion moved.
    std::vector<std::pair<std::optional<std::int64_t>, Rupiah>> before;
    // Snapshot by position of each line's rule id and per-unit promotion discount, taken before
    // anything reprices.
    for (const CartItem& item : cart_.get_items())
        before.emplace_back(item.promotion_rule_id, item.unit_promo_discount);
    // The flag is read and cleared before the reprice, so it holds for exactly one refresh and is
    // spent even when the reprice throws.
    const bool preserve = preserve_held_promotions_;
    preserve_held_promotions_ = false;
    if (!preserve) promotions_.reprice_items(cart_.get_items(), member_);
    // Only positions present both before and after are compared. With the flag set nothing touches
    // the lines between snapshot and comparison, so `promotions_moved` stays false.
    for (std::size_t i = 0; i < before.size() && i < cart_.get_items().size(); ++i) {
        const CartItem& item = cart_.get_items()[i];
        if (before[i].first != item.promotion_rule_id || before[i].second != item.unit_promo_discount)
            result.promotions_moved = true;
    }

    DiscountResolution discount;
    try {
        discount = cart_.get_discount_preview();
    } catch (const ValueError&) {
        // The stored request no longer fits the lines: it is dropped rather than left to block payment,
        // and the page tells why.
        cart_.clear_manual_discount();
        result.dropped_discount = std::current_exception();
        // The second preview runs without a manual discount; if it throws as well, the error
        // leaves `refresh`.
        discount = cart_.get_discount_preview();
    }
    // Both summaries are read from the lines as they stand after the promotion step.
    const MemberPriceSummary member_summary = ProductMemberPriceService::summary(cart_.get_items());
    const PromotionSummary promo_summary = ProductPromotionService::summary(cart_.get_items());
    result.figures.total = discount.net_total;
    result.figures.gross_subtotal = discount.gross_subtotal;
    result.figures.discount_amount = discount.resolved_discount_amount;
    result.figures.catalog_subtotal = member_summary.catalog_subtotal;
    result.figures.member_saving = member_summary.member_saving;
    result.figures.automatic_promo_discount = promo_summary.automatic_promo_discount;
    result.figures.subtotal_after_promo = promo_summary.subtotal_after_promo;
    result.item_count = cart_.get_total_item();
    return result;
}

std::optional<std::pair<std::int64_t, std::int64_t>> SaleSession::member_points(Rupiah total) {
    if (!member_) return std::nullopt;
    // An empty cart skips the preview: stored balance, redeem limit 0.
    if (cart_.is_empty()) return std::pair<std::int64_t, std::int64_t>{member_->points_balance, 0};
    try {
        const PointPolicy policy =
            points_.preview_checkout(member_->id, cart_.get_items(), total, 0, cart_.get_manual_discount());
        return std::pair<std::int64_t, std::int64_t>{policy.balance_before, policy.redeem_limit_snapshot};
    } catch (const ValueError&) {
        // A price or promotion moved since the lines were priced: nothing may be redeemed until the
        // next refresh, but the balance is still the member's.
        return std::pair<std::int64_t, std::int64_t>{member_->points_balance, 0};
    }
}

QString SaleSession::member_status(const Member& member) const {
    // Parts are joined by " · ". Saving and promotion appear only when positive, so a member with
    // 120 points and neither gives just the name and "Poin 120".
    QStringList parts{member.name, u"Poin "_s + number(member.points_balance)};
    const Rupiah saving = ProductMemberPriceService::summary(cart_.get_items()).member_saving;
    const Rupiah promo = ProductPromotionService::summary(cart_.get_items()).automatic_promo_discount;
    if (saving > 0) parts << u"Harga member aktif · Hemat Rp"_s + number(saving);
    if (promo > 0) parts << u"Promo Rp"_s + number(promo);
    return parts.join(u" · "_s);
}

void SaleSession::load_held(const HeldCartResume& held) {
    // The held lines are assigned directly rather than through `add`, so they are not repriced.
    // The discount is applied only after they are in place.
    cart_.clear();
    cart_.get_items() = held.cart_items;
    if (held.discount) cart_.apply_manual_discount(*held.discount);
    member_ = held.member;
    preserve_held_promotions_ = true;
}

void SaleSession::clear() {
    // The remembered units and the preserve flag are left as they are.
    cart_.clear();
    member_.reset();
}

}  // namespace talvor::ui
