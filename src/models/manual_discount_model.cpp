/*
 * Resolves a sale's single manual discount against the cart subtotal after promotions, spreads it
 * over the cart lines, reads a stored sale's discount summary, and works out how much promotion
 * and discount a return gives back. resolve validates the request, sums the line grosses (and
 * profit when unit costs are given), and turns a percent into whole rupiah. It then hands the
 * lines to allocate, whose largest-remainder shares must add up exactly to the resolved amount.
 * calculate_return_allocations reads each sold line's recorded promotion, discount allocation and
 * earlier returns through the caller's cursor. Every refusal is a ValueError carrying a
 * user-facing message.
 */
#include "models/manual_discount_model.h"

#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <map>

#include "database/statement.h"
#include "models/refusals.h"
#include "utils/errors.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

// Discount × line gross can pass 64 bits for large sales; the quotients never do.
__extension__ using Wide = __int128;

const QString kModeMessage = u"Mode diskon harus Nominal atau Persen."_s;
const QString kValueMessage = u"Nilai diskon harus lebih dari nol."_s;
const QString kPercentMessage = u"Diskon persen maksimal 100%. "_s;
const QString kReasonMessage = u"Alasan diskon wajib diisi."_s;
const QString kLineMessage = u"Snapshot item diskon tidak valid."_s;
const QString kProductMessage = u"Produk diskon tidak ditemukan."_s;
const QString kSubtotalMessage = u"Subtotal barang harus lebih dari nol."_s;
const QString kZeroMessage = u"Nilai diskon yang dihasilkan masih nol."_s;
const QString kAboveSubtotalMessage = u"Diskon tidak boleh melebihi subtotal barang."_s;
const QString kAllocationMessage = u"Alokasi diskon tidak valid."_s;
const QString kAllocationTotalMessage = u"Total alokasi diskon tidak konsisten."_s;

// A whole number from a loosely typed mapping value; fractions (even 2.0), booleans and text are refused.
std::int64_t whole_number(const QJsonValue& value, const QString& label) {
    // Only JSON numbers are considered, and the variant's type then tells whether the number is
    // held as an integer, which separates 5 from 5.5. Anything else, including a missing key,
    // falls through to the error naming `label`.
    if (value.isDouble()) {
        const QVariant variant = value.toVariant();
        if (variant.typeId() == QMetaType::LongLong || variant.typeId() == QMetaType::Int)
            return variant.toLongLong();
    }
    throw ValueError(label + u" harus berupa integer."_s);
}

// The product's unit cost is multiplied by qty_base, while the line's price in resolve is
// multiplied by qty. A product absent from `costs` refuses the whole resolution.
Rupiah line_cost(const ProductCosts& costs, const CartItem& item) {
    const auto found = costs.find(item.id);
    if (found == costs.end()) throw ValueError(kProductMessage);
    return checked_mul(found->second, item.qty_base);
}

}  // namespace

ManualDiscountRequest ManualDiscountModel::request_from_json(const QJsonValue& value) {
    if (!value.isObject()) throw ValueError(kInvalidRequestMessage);
    const QJsonObject object = value.toObject();
    ManualDiscountRequest request;
    request.discount_mode = object.value(u"discount_mode"_s).toString();
    // The newer key wins when it holds non-blank text. Otherwise the older "mode" key is used, and
    // a value that is text on neither key becomes empty and is refused later in resolve.
    if (request.discount_mode.trimmed().isEmpty()) request.discount_mode = object.value(u"mode"_s).toString();
    // The key is chosen by presence, not by type. A requested_value key holding text or null is
    // still used and fails whole_number rather than falling back to "value".
    const QJsonValue requested =
        object.contains(u"requested_value"_s) ? object.value(u"requested_value"_s) : object.value(u"value"_s);
    request.requested_value = whole_number(requested, u"Nilai diskon"_s);
    request.reason = object.value(u"reason"_s).toString();
    return request;
}

// Only the newer key names are written, so a request read back through request_from_json comes out
// unchanged.
QJsonObject ManualDiscountModel::request_to_json(const ManualDiscountRequest& request) {
    return QJsonObject{{u"discount_mode"_s, request.discount_mode},
                       {u"requested_value"_s, QJsonValue(qint64(request.requested_value))},
                       {u"reason"_s, request.reason}};
}

DiscountResolution ManualDiscountModel::resolve(const CartItems& items,
                                                const std::optional<ManualDiscountRequest>& request,
                                                const std::optional<ProductCosts>& costs) {
    DiscountResolution resolution;
    // With no discount, the subtotal becomes the net total, profit before and after stay equal,
    // and no allocations are produced. Lines are not checked for negative price or quantity here,
    // and an empty cart resolves to zeros.
    if (!request) {
        Rupiah gross = 0;
        Rupiah profit = 0;
        for (const CartItem& item : items) {
            const Rupiah line = checked_mul(item.price_after_promotion(), item.qty);
            gross = checked_add(gross, line);
            if (costs) profit = checked_add(profit, checked_sub(line, line_cost(*costs, item)));
        }
        resolution.gross_subtotal = gross;
        resolution.net_total = gross;
        if (costs) {
            resolution.gross_profit_before_discount = profit;
            resolution.gross_profit_after_discount = profit;
        }
        return resolution;
    }

    // The mode is compared after trimming and upper-casing, so " percent " is accepted, and this
    // normalised form is what the resolution records.
    const QString mode = request->discount_mode.trimmed().toUpper();
    const std::int64_t value = request->requested_value;
    const QString reason = request->reason.trimmed();
    if (mode != kDiscountModeNominal && mode != kDiscountModePercent) throw ValueError(kModeMessage);
    if (value <= 0) throw ValueError(kValueMessage);
    // Percent values are hundredths of a percent, because the amount below is gross × value /
    // 10000. So 10000 takes the whole subtotal and 1250 takes 12.5%.
    if (mode == kDiscountModePercent && value > 10000) throw ValueError(kPercentMessage);
    if (reason.isEmpty()) throw ValueError(kReasonMessage);

    std::vector<AllocationLine> lines;
    lines.reserve(items.size());
    Rupiah gross = 0;
    Rupiah profit = 0;
    for (std::size_t position = 0; position < items.size(); ++position) {
        const CartItem& item = items[position];
        const Rupiah price = item.price_after_promotion();
        // Each line needs a non-negative price and positive quantities. This keeps every line
        // gross non-negative, so allocate never sees a negative share from this path.
        if (price < 0 || item.qty <= 0 || item.qty_base <= 0) throw ValueError(kLineMessage);
        const Rupiah line = checked_mul(price, item.qty);
        gross = checked_add(gross, line);
        if (costs) profit = checked_add(profit, checked_sub(line, line_cost(*costs, item)));
        // The cart position is kept so allocations map back to lines and so ties in allocate break
        // by cart order.
        lines.push_back({position, item.id, line});
    }
    // A zero subtotal is refused before the percent step, which also guarantees allocate a
    // positive total.
    if (gross <= 0) throw ValueError(kSubtotalMessage);
    Rupiah resolved = value;
    if (mode == kDiscountModePercent) {
        // Worked example: gross 150000 at value 1250 gives 187500000 / 10000 = 18750 rupiah.
        // Division truncates, so gross 50 at value 1 gives 0 and is refused just below.
        const Wide product = static_cast<Wide>(gross) * value;
        resolved = static_cast<Rupiah>(product / 10000);
    }
    if (resolved <= 0) throw ValueError(kZeroMessage);
    // A percent result can never exceed the subtotal because its value is capped at 10000, so only
    // nominal amounts reach this refusal.
    if (resolved > gross) throw ValueError(kAboveSubtotalMessage);

    resolution.discount_mode = mode;
    resolution.requested_value = value;
    resolution.resolved_discount_amount = resolved;
    resolution.gross_subtotal = gross;
    resolution.net_total = gross - resolved;
    resolution.reason = reason;
    if (costs) {
        resolution.gross_profit_before_discount = profit;
        // The whole discount comes off profit, so profit after discount goes negative when the
        // discount exceeds the margin.
        resolution.gross_profit_after_discount = checked_sub(profit, resolved);
    }
    // allocate checks its shares against `resolved`, so net_total equals gross minus the sum of
    // the allocated shares.
    resolution.allocations = allocate(lines, resolved);
    return resolution;
}

std::vector<DiscountAllocation> ManualDiscountModel::allocate(const std::vector<AllocationLine>& lines,
                                                              Rupiah amount) {
    Rupiah total = 0;
    for (const AllocationLine& line : lines)
        total = checked_add(total, line.gross_subtotal);
    // The amount may be zero, and every share is then zero. The lines must sum to a positive
    // total, and the amount cannot exceed it.
    if (amount < 0 || total <= 0 || amount > total) throw ValueError(kAllocationMessage);

    struct Share {
        std::size_t index;
        Wide remainder;
    };
    std::vector<DiscountAllocation> allocations;
    std::vector<Share> shares;
    allocations.reserve(lines.size());
    shares.reserve(lines.size());
    Rupiah given = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const AllocationLine& line = lines[i];
        // Each line's exact share is amount × line gross / total. The product is formed in 128
        // bits, and only the floored quotient is narrowed back; for a non-negative line that
        // quotient is at most the line gross.
        const Wide product = static_cast<Wide>(amount) * line.gross_subtotal;
        const Wide quotient = product / total;
        // Rounded down also for a negative line, so its remainder stays comparable.
        const Wide floor = (product % total != 0 && product < 0) ? quotient - 1 : quotient;
        const Rupiah first = static_cast<Rupiah>(floor);
        allocations.push_back({line.position, line.product_id, line.gross_subtotal, first, 0});
        shares.push_back({i, product - floor * total});
        given += first;
    }
    // Ties on remainder are broken by position and then by product id, so equal remainders always
    // hand the leftover rupiah to the same lines.
    std::sort(shares.begin(), shares.end(), [&](const Share& a, const Share& b) {
        if (a.remainder != b.remainder) return a.remainder > b.remainder;
        const AllocationLine& left = lines[a.index];
        const AllocationLine& right = lines[b.index];
        if (left.position != right.position) return left.position < right.position;
        return left.product_id < right.product_id;
    });
    // Each floor loses less than one rupiah, so fewer rupiah than there are lines remain, and no
    // line receives more than one extra.
    for (std::size_t i = 0; given < amount && i < shares.size(); ++i, ++given)
        ++allocations[shares[i].index].allocated_discount;

    Rupiah sum = 0;
    for (DiscountAllocation& allocation : allocations) {
        allocation.net_subtotal = allocation.gross_subtotal - allocation.allocated_discount;
        // With resolve's line checks, a negative net can only arise for lines passed here directly
        // with a negative gross.
        if (allocation.net_subtotal < 0) throw ValueError(refusals::kNegativeNetLine);
        sum += allocation.allocated_discount;
    }
    if (sum != amount) throw ValueError(kAllocationTotalMessage);
    return allocations;
}

std::optional<TransactionDiscountSummary> ManualDiscountModel::get_transaction_summary(
    std::int64_t transaction_id, Cursor* cursor) const {
    // The caller's cursor is used when one is given, and otherwise the model's own, so the summary
    // is read on the same cursor as the caller's pending work.
    Statement statement(
        cursor ? *cursor : this->cursor(),
        u"SELECT discount_mode, requested_value, resolved_discount_amount, gross_subtotal, "
        u"net_total, gross_profit_before_discount, gross_profit_after_discount, reason, "
        u"policy_version, authorized_by_user_id, authorized_by_username_snapshot, created_by, "
        u"created_at FROM transaction_discount_summaries WHERE transaction_id = ?1"_s);
    statement.bind(1, transaction_id);
    // A sale without a summary row yields nullopt. The column indexes below follow the order of
    // the SELECT list.
    if (!statement.step()) return std::nullopt;
    TransactionDiscountSummary summary;
    summary.transaction_id = transaction_id;
    summary.discount_mode = statement.text(0);
    summary.requested_value = statement.integer(1);
    summary.resolved_discount_amount = statement.integer(2);
    summary.gross_subtotal = statement.integer(3);
    summary.net_total = statement.integer(4);
    summary.gross_profit_before_discount = statement.integer(5);
    summary.gross_profit_after_discount = statement.integer(6);
    summary.reason = statement.text(7);
    summary.policy_version = statement.text(8);
    // The approver columns are read as optional because they may hold null.
    summary.authorized_by_user_id = statement.optional_integer(9);
    summary.authorized_by_username_snapshot = statement.optional_text(10);
    summary.created_by = statement.integer(11);
    summary.created_at = statement.text(12);
    return summary;
}

ReturnDiscountAllocations ManualDiscountModel::calculate_return_allocations(
    Cursor& cursor, std::int64_t transaction_id, const std::vector<ReturnLineRequest>& lines) {
    // Requested quantity per sold line, in order of first mention.
    std::vector<std::pair<std::int64_t, std::int64_t>> requested;
    // Repeated mentions of a sold line are merged by adding their quantities, so the checks below
    // apply to the total returned in this call.
    for (const ReturnLineRequest& line : lines) {
        auto found = std::find_if(requested.begin(), requested.end(),
                                  [&](const auto& entry) { return entry.first == line.transaction_item_id; });
        if (found == requested.end()) {
            requested.emplace_back(line.transaction_item_id, line.qty);
        } else {
            found->second = checked_add(found->second, line.qty);
        }
    }

    ReturnDiscountAllocations result;
    // An empty request returns all-zero totals without touching the database.
    if (requested.empty()) return result;

    // The LEFT JOINs with COALESCE give 0 for a line without a promotion snapshot or a discount
    // allocation. The three subqueries sum what earlier returns of the line already took, and the
    // transaction_id condition refuses an item belonging to another sale.
    const QString sql =
        u"SELECT ti.qty, ti.price, COALESCE(ps.total_promo_discount, 0), COALESCE(da.allocated_discount, 0), "
        u"(SELECT COALESCE(SUM(ri.qty), 0) FROM return_items ri WHERE ri.transaction_item_id = ti.id), "
        u"(SELECT COALESCE(SUM(pa.promo_returned_amount), 0) FROM return_item_promotion_allocations pa "
        u" WHERE pa.transaction_item_id = ti.id), "
        u"(SELECT COALESCE(SUM(ra.discount_returned_amount), 0) FROM return_item_discount_allocations ra "
        u" WHERE ra.transaction_item_id = ti.id) "
        u"FROM transaction_items ti "
        u"LEFT JOIN transaction_item_promotion_snapshots ps ON ps.transaction_item_id = ti.id "
        u"LEFT JOIN transaction_item_discount_allocations da ON da.transaction_item_id = ti.id "
        u"WHERE ti.id = ?1 AND ti.transaction_id = ?2"_s;
    for (const auto& [item_id, qty] : requested) {
        Statement statement(cursor, sql);
        statement.bind(1, item_id).bind(2, transaction_id);
        if (!statement.step()) throw ValueError(u"Item transaksi untuk diskon retur tidak ditemukan."_s);
        const std::int64_t sold = statement.integer(0);
        const Rupiah unit_price = statement.money(1);
        const Rupiah promo = statement.integer(2);
        const Rupiah discount = statement.integer(3);
        const std::int64_t earlier_qty = statement.integer(4);
        const Rupiah earlier_promo = statement.integer(5);
        const Rupiah earlier_discount = statement.integer(6);
        const std::int64_t cumulative = checked_add(earlier_qty, qty);
        // The check uses the merged quantity, which must be positive and, added to earlier
        // returns, must not exceed the quantity sold.
        if (qty <= 0 || cumulative > sold) throw ValueError(u"Qty retur melebihi Qty transaksi."_s);

        // The last return of a line takes whatever is left, so partial returns add up exactly.
        const auto share = [&](Rupiah whole) {
            return cumulative == sold
                       ? whole
                       : round_rupiah(checked_mul(whole, cumulative), sold, RoundingMode::DropFraction);
        };
        ReturnDiscountItem item;
        item.transaction_item_id = item_id;
        item.original_promo_discount = promo;
        item.cumulative_promo_returned = share(promo);
        item.promo_returned_amount = item.cumulative_promo_returned - earlier_promo;
        // A negative difference means earlier stored returns took more than the cumulative share
        // allows.
        if (item.promo_returned_amount < 0) throw ValueError(u"Alokasi promo retur tidak konsisten."_s);
        item.cumulative_discount_returned = share(discount);
        item.discount_returned_amount = item.cumulative_discount_returned - earlier_discount;
        if (item.discount_returned_amount < 0) throw ValueError(u"Alokasi diskon retur tidak konsisten."_s);
        // The gross is the stored unit price times this return's quantity only. The promotion
        // comes off first, then the manual discount, and the result must not go negative.
        item.gross_return_value = checked_mul(unit_price, qty);
        item.after_promo_return_value = item.gross_return_value - item.promo_returned_amount;
        item.net_return_value_before_points = item.after_promo_return_value - item.discount_returned_amount;
        if (item.net_return_value_before_points < 0)
            throw ValueError(u"Nilai retur setelah diskon tidak valid."_s);

        // Totals accumulate line by line in order of first mention, matching the order of
        // result.items.
        result.gross_return_value = checked_add(result.gross_return_value, item.gross_return_value);
        result.promo_returned_amount = checked_add(result.promo_returned_amount, item.promo_returned_amount);
        result.after_promo_return_value =
            checked_add(result.after_promo_return_value, item.after_promo_return_value);
        result.discount_returned_amount =
            checked_add(result.discount_returned_amount, item.discount_returned_amount);
        result.net_return_value_before_points =
            checked_add(result.net_return_value_before_points, item.net_return_value_before_points);
        result.items.push_back(item);
    }
    return result;
}

}  // namespace talvor
