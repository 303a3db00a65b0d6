/*
 * Resolves, prices and gets approval for a cart's manual discount for one session. `preview`
 * resolves the discount alone. `build_authorization_context` also prices the whole cart with
 * current product costs and turns the result into a JSON object whose items do not depend on cart
 * order. `authorize` sends that object, with an administrator's username and PIN, to the shared
 * authorization service. `prepare_checkout` rebuilds the object from the checkout's values so
 * `consume` can match it against the approval given earlier, which means any change to the
 * context's fields changes what an approval must match.
 */
#include "services/manual_discount_service.h"

#include <QJsonArray>
#include <algorithm>
#include <vector>

#include "access/permission_service.h"
#include "models/product_model.h"
#include "utils/errors.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

constexpr QStringView kApply = u"manual_discount.apply";

// Casting to qint64 picks the integer constructor of QJsonValue.
QJsonValue json_integer(std::int64_t value) {
    return QJsonValue(static_cast<qint64>(value));
}

// An absent value becomes JSON null instead of a missing key, so every context entry has the same
// keys.
QJsonValue json_optional(const std::optional<std::int64_t>& value) {
    return value ? json_integer(*value) : QJsonValue(QJsonValue::Null);
}

QJsonValue json_optional(const std::optional<QString>& value) {
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// Totals are unit figures multiplied by the row's quantity through `checked_mul`. For example, a
// unit promotion discount of 500 with qty 3 gives a total_promo_discount of 1500. An empty policy
// version is written as null.
QJsonObject context_item(const CartItem& item, const PricingRow& row) {
    return QJsonObject{
        {u"product_id"_s, json_integer(item.id)},
        {u"product_name"_s, item.name},
        {u"qty"_s, json_integer(item.qty)},
        {u"qty_base"_s, json_integer(item.qty_base)},
        {u"sale_unit"_s, item.sale_unit},
        {u"regular_price_snapshot"_s, json_integer(row.regular_unit_price)},
        {u"member_price_rule_id"_s, json_optional(item.member_price_rule_id)},
        {u"effective_member_price"_s, json_integer(row.effective_member_unit_price)},
        {u"member_saving"_s, json_integer(checked_mul(row.unit_member_saving, row.qty))},
        {u"promotion_rule_id"_s, json_optional(item.promotion_rule_id)},
        {u"promo_code_snapshot"_s, json_optional(item.promo_code)},
        {u"promotion_policy_version"_s, item.promotion_policy_version.isEmpty()
                                            ? QJsonValue(QJsonValue::Null)
                                            : QJsonValue(item.promotion_policy_version)},
        {u"unit_promo_discount"_s, json_integer(row.unit_promo_discount)},
        {u"total_promo_discount"_s, json_integer(checked_mul(row.unit_promo_discount, row.qty))},
        {u"price_after_promo"_s, json_integer(row.unit_price_after_promo)},
        {u"allocated_manual_discount"_s, json_integer(row.allocated_manual_discount)},
        {u"subtotal_after_promo"_s, json_integer(row.gross_subtotal_after_promo)},
    };
}

}  // namespace

// Without an injected service the instance creates its own. An approval can then be consumed only
// through this instance, so a page and its dialog must share the pointer.
ManualDiscountService::ManualDiscountService(UserRef current_user,
                                             std::shared_ptr<SupervisorAuthorizationService> authorization,
                                             std::optional<Database> db)
    : current_user_(std::move(current_user)),
      authorization_(authorization ? std::move(authorization)
                                   : std::make_shared<SupervisorAuthorizationService>()),
      model_(std::move(db)) {}

DiscountResolution ManualDiscountService::preview(
    const CartItems& items, const std::optional<ManualDiscountRequest>& discount) const {
    PermissionService::require(current_user_, kApply);
    return ManualDiscountModel::resolve(items, discount);
}

// Only products returned by `get_by_ids` get an entry. A product missing from the result is simply
// absent here, and a cart that lists a product twice adds it once because `emplace` keeps the
// first entry.
ProductCosts ManualDiscountService::current_costs(const CartItems& items) const {
    std::vector<std::int64_t> ids;
    ids.reserve(items.size());
    for (const CartItem& item : items)
        ids.push_back(item.id);
    ProductCosts costs;
    for (const auto& [id, product] : ProductModel(model_.db()).get_by_ids(ids))
        costs.emplace(id, product.whole_unit_cost());
    return costs;
}

QJsonObject ManualDiscountService::build_authorization_context(
    const CartItems& items, const std::optional<ManualDiscountRequest>& discount,
    const std::optional<Member>& member, const QString& customer_name,
    std::optional<std::int64_t> shift_id) const {
    PermissionService::require(current_user_, kApply);
    const DiscountResolution resolution = ManualDiscountModel::resolve(items, discount);
    // A discount that resolves to zero is refused, so no approval is ever requested for nothing.
    // This also makes `prepare_checkout` throw for such a discount.
    if (resolution.resolved_discount_amount == 0)
        throw ValueError(u"Tidak ada diskon yang perlu diotorisasi."_s);
    // Of the pricing figures, only the item rows and the sign of the gross profit reach the
    // context; no cost or profit amount is written.
    const PricingPreview pricing = PricingStackModel::preview(items, discount, current_costs(items));

    // Sorted by product and unit so the same cart in another order asks for the same approval.
    std::vector<std::size_t> order(items.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // `stable_sort` keeps cart order among lines with the same product and unit. `pricing.items`
    // is read by the same index, so each entry pairs an item with its own row. For example, [B
    // pcs, A pcs, A pack] becomes A pack, A pcs, B pcs.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (items[a].id != items[b].id) return items[a].id < items[b].id;
        return items[a].sale_unit < items[b].sale_unit;
    });
    QJsonArray entries;
    for (const std::size_t index : order)
        entries.append(context_item(items[index], pricing.items[index]));

    // A missing shift is written as 0, giving record_id "shift:0", so a missing shift and shift 0
    // produce the same context.
    const std::int64_t shift = shift_id.value_or(0);
    const std::optional<std::int64_t> operator_id = PermissionService::normalize_user(current_user_).id;
    return QJsonObject{
        {u"action"_s, kAction},
        {u"module"_s, kModule},
        {u"record_type"_s, kRecordType},
        {u"record_id"_s, u"shift:"_s + QString::number(shift)},
        {u"items"_s, entries},
        {u"gross_subtotal"_s, json_integer(resolution.gross_subtotal)},
        {u"discount_mode"_s, resolution.discount_mode.value_or(QString())},
        {u"requested_value"_s, json_integer(resolution.requested_value)},
        {u"resolved_discount_amount"_s, json_integer(resolution.resolved_discount_amount)},
        {u"net_total"_s, json_integer(resolution.net_total)},
        {u"reason"_s, resolution.reason},
        {u"member_id"_s, member ? json_integer(member->id) : QJsonValue(QJsonValue::Null)},
        {u"customer_name"_s, customer_name.trimmed()},
        {u"shift_id"_s, json_integer(shift)},
        {u"operator_user_id"_s, json_optional(operator_id)},
        {u"loss_warning"_s, pricing.gross_profit_total < 0},
    };
}

SupervisorAuthorizeResult ManualDiscountService::authorize(
    const QString& admin_username, const QString& pin, const CartItems& items,
    const std::optional<ManualDiscountRequest>& discount, const std::optional<Member>& member,
    const QString& customer_name, std::optional<std::int64_t> shift_id) const {
    // The context is built first, so the permission and zero-discount checks run before any
    // credentials reach the authorization service. The record id and the reason are taken from
    // that context.
    const QJsonObject context = build_authorization_context(items, discount, member, customer_name, shift_id);
    return authorization_->authorize(admin_username, pin, kAction, kModule, kRecordType,
                                     context.value(u"record_id"_s), current_user_,
                                     context.value(u"reason"_s).toString(), context);
}

std::optional<PreparedCheckoutDiscount> ManualDiscountService::prepare_checkout(
    const CartItems& items, const std::optional<ManualDiscountRequest>& discount,
    const std::optional<Member>& member, const QString& customer_name, std::optional<std::int64_t> shift_id,
    const std::optional<SupervisorAuthorization>& authorization) const {
    PermissionService::require(current_user_, kApply);
    // Without a discount the checkout has nothing to prepare and no approval is consumed.
    if (!discount) return std::nullopt;
    const QJsonObject context = build_authorization_context(items, discount, member, customer_name, shift_id);
    const DiscountResolution resolution = ManualDiscountModel::resolve(items, discount);

    PreparedCheckoutDiscount prepared;
    // Only the administrator role skips `consume`, and in that case the authorized_by fields keep
    // their defaults.
    if (PermissionService::normalize_user(current_user_).role != u"admin"_s) {
        // Any role but an administrator's needs the approval; consume refuses what is not a cashier.
        const ConsumedSupervisorAuthorization consumed =
            authorization_->consume(authorization, context, current_user_);
        prepared.authorized_by_user_id = consumed.supervisor.id;
        prepared.authorized_by_username_snapshot = consumed.supervisor.username;
    }
    // An absent discount mode is stored as an empty string, as it is in the context.
    prepared.discount_mode = resolution.discount_mode.value_or(QString());
    prepared.requested_value = resolution.requested_value;
    prepared.resolved_discount_amount = resolution.resolved_discount_amount;
    prepared.gross_subtotal = resolution.gross_subtotal;
    prepared.net_total = resolution.net_total;
    prepared.reason = resolution.reason;
    prepared.policy_version = resolution.policy_version;
    // The prepared discount keeps the exact object that was consumed, together with the full
    // resolution.
    prepared.authorization_context = context;
    prepared.resolution = resolution;
    return prepared;
}

}  // namespace talvor
