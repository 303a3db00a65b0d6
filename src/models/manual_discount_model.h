#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "database/base_model.h"
#include "models/cart_item.h"
#include "models/pricing_stack_model.h"
#include "utils/money.h"

namespace talvor {

inline constexpr QStringView kDiscountModeNominal = u"NOMINAL";
inline constexpr QStringView kDiscountModePercent = u"PERCENT";

// One line handed to the allocation: its cart position, product and gross after promotion.
struct AllocationLine {
    std::size_t position = 0;
    std::int64_t product_id = 0;
    Rupiah gross_subtotal = 0;
};

// What checkout writes into the sale's discount summary; the approver is absent for an
// administrator's own sale.
struct PreparedCheckoutDiscount {
    QString discount_mode;
    std::int64_t requested_value = 0;
    Rupiah resolved_discount_amount = 0;
    Rupiah gross_subtotal = 0;
    Rupiah net_total = 0;
    QString reason;
    QString policy_version = kManualDiscountPolicyVersion.toString();
    std::optional<std::int64_t> authorized_by_user_id;
    std::optional<QString> authorized_by_username_snapshot;
    QJsonObject authorization_context;
    // The resolution the figures come from, with its allocation per cart line.
    DiscountResolution resolution;
};

// A stored sale's discount summary row.
struct TransactionDiscountSummary {
    std::int64_t transaction_id = 0;
    QString discount_mode;
    std::int64_t requested_value = 0;
    Rupiah resolved_discount_amount = 0;
    Rupiah gross_subtotal = 0;
    Rupiah net_total = 0;
    Rupiah gross_profit_before_discount = 0;
    Rupiah gross_profit_after_discount = 0;
    QString reason;
    QString policy_version;
    std::optional<std::int64_t> authorized_by_user_id;
    std::optional<QString> authorized_by_username_snapshot;
    std::int64_t created_by = 0;
    QString created_at;
};

// A sold line being returned now, in sale units.
struct ReturnLineRequest {
    std::int64_t transaction_item_id = 0;
    std::int64_t qty = 0;
};

struct ReturnDiscountItem {
    std::int64_t transaction_item_id = 0;
    Rupiah gross_return_value = 0;
    Rupiah promo_returned_amount = 0;
    Rupiah after_promo_return_value = 0;
    Rupiah original_promo_discount = 0;
    Rupiah cumulative_promo_returned = 0;
    Rupiah discount_returned_amount = 0;
    Rupiah net_return_value_before_points = 0;
    Rupiah cumulative_discount_returned = 0;
};

// The promotion and manual discount a return gives back, per sold line and in total.
struct ReturnDiscountAllocations {
    Rupiah gross_return_value = 0;
    Rupiah promo_returned_amount = 0;
    Rupiah after_promo_return_value = 0;
    Rupiah discount_returned_amount = 0;
    Rupiah net_return_value_before_points = 0;
    std::vector<ReturnDiscountItem> items;  // in order of first mention
};

// The one manual discount of a sale: resolved on the subtotal after member prices and promotions,
// then spread over the lines by largest remainder so the shares add up exactly. All whole rupiah;
// refusals are ValueError.
class ManualDiscountModel : public BaseModel {
  public:
    using BaseModel::BaseModel;

    static inline const QString kInvalidRequestMessage = QStringLiteral("Data diskon manual tidak valid.");

    // The request as stored in a mapping, accepting the older key names ("mode", "value"). Anything
    // but a mapping is refused.
    static ManualDiscountRequest request_from_json(const QJsonValue& value);
    static QJsonObject request_to_json(const ManualDiscountRequest& request);

    // The discount over `items` in cart order. With `costs` (whole-rupiah unit cost by product id)
    // the profit figures are filled and every line's product must be present.
    static DiscountResolution resolve(const CartItems& items,
                                      const std::optional<ManualDiscountRequest>& request,
                                      const std::optional<ProductCosts>& costs = std::nullopt);

    // Largest remainder: first shares rounded down, the leftover rupiah one each by remainder (largest
    // first), then position, then product id.
    static std::vector<DiscountAllocation> allocate(const std::vector<AllocationLine>& lines, Rupiah amount);

    std::optional<TransactionDiscountSummary> get_transaction_summary(std::int64_t transaction_id,
                                                                      Cursor* cursor = nullptr) const;

    // What returning `lines` of the sale gives back of each line's promotion and manual discount,
    // computed on cumulative quantities so the last return of a line takes the whole remainder.
    static ReturnDiscountAllocations calculate_return_allocations(
        Cursor& cursor, std::int64_t transaction_id, const std::vector<ReturnLineRequest>& lines);
};

}  // namespace talvor
