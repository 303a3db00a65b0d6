/*
 * Keeps the cashier's cart in memory: lines are found by cart_key, each holding a quantity in its
 * sale unit and the same amount in base units (qty_base = qty times unit_multiplier), checked
 * against stock in base units. The manual discount request is stored beside the lines and resolved
 * again by ManualDiscountModel whenever a total is asked for, so totals follow every cart change.
 * get_change and can_pay answer the payment screen, changing nothing except dropping the discount
 * of an empty cart.
 */
#include "services/cashier_service.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "models/manual_discount_model.h"
#include "models/refusals.h"
#include "services/product_service.h"
#include "services/transaction_service.h"
#include "utils/errors.h"
#include "utils/units.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

// A whole number read from what a screen hands over: an integer kind, integer text, or a floating value
// or decimal text without fraction ("3.0"). Booleans, fractions and anything unreadable give nullopt.
std::optional<std::int64_t> whole_number(const QVariant& value) {
    // A boolean is refused before read_numeric, so it is never taken as a number.
    if (value.typeId() == QMetaType::Bool) return std::nullopt;
    const std::optional<Numeric> numeric = read_numeric(value);
    if (!numeric) return std::nullopt;
    if (const auto* integer = std::get_if<std::int64_t>(&*numeric)) return *integer;
    const double real = std::get<double>(*numeric);
    // 3.0 gives 3 and 3.5 gives nullopt; values beyond kMaxRupiahAmount in size are refused before
    // the cast.
    if (!std::isfinite(real) || real != std::floor(real) ||
        std::fabs(real) > static_cast<double>(kMaxRupiahAmount))
        return std::nullopt;
    return static_cast<std::int64_t>(real);
}

// Cash as the change display reads it: any number, whole rupiah toward zero, unreadable as 0.
Rupiah cash_or_zero(const QVariant& value) {
    if (value.typeId() == QMetaType::Bool) return 0;
    const std::optional<Numeric> numeric = read_numeric(value);
    if (!numeric) return 0;
    if (const auto* integer = std::get_if<std::int64_t>(&*numeric)) return *integer;
    const double real = std::get<double>(*numeric);
    // The cast cuts fractions toward zero, so 1500.9 gives 1500; NaN, infinite or oversized values
    // give 0.
    return std::isfinite(real) && std::fabs(real) <= static_cast<double>(kMaxRupiahAmount)
               ? static_cast<Rupiah>(real)
               : 0;
}

QString stock_text(const CartItem& line) {
    return format_stock(QVariant::fromValue<qint64>(line.stock), line.base_unit, line.pack_unit,
                        QVariant::fromValue<qint64>(line.pack_qty));
}

CartItem line_for(const Product& product, bool pack) {
    CartItem line;
    line.id = product.id;
    line.name = product.name;
    // A blank base unit falls back to pcs, and a pack_qty below 1 becomes 1, so unit_multiplier is
    // at least 1 and set_qty never divides by zero.
    line.base_unit = product.base_unit.trimmed().isEmpty() ? u"pcs"_s : product.base_unit;
    line.pack_unit = product.pack_unit;
    line.pack_qty = std::max<std::int64_t>(product.pack_qty, 1);
    line.sale_unit = pack ? product.pack_unit : line.base_unit;
    line.unit_multiplier = pack ? line.pack_qty : 1;
    line.qty = 1;
    line.qty_base = line.unit_multiplier;
    line.stock = product.stock;
    // A pack line uses the pack sell price when positive, else unit price times pack size: 2500
    // with 12 per pack gives 30000.
    const Rupiah price = pack ? (product.sell_price_pack > 0 ? product.sell_price_pack
                                                             : checked_mul(product.price, line.pack_qty))
                              : product.price;
    line.price = price;
    line.regular_price = price;
    line.unit_price = price;
    return line;
}

}  // namespace

void CashierService::clear() {
    items_.clear();
    discount_.reset();
}

CartItem* CashierService::find(const QString& cart_key) {
    const auto it = std::find_if(items_.begin(), items_.end(),
                                 [&cart_key](const CartItem& line) { return line.cart_key() == cart_key; });
    return it == items_.end() ? nullptr : &*it;
}

CartOutcome CashierService::add_product(const Product& product, const QString& unit_type) {
    if (!product.is_active) return CartOutcome::refused(refusals::kInactiveProduct);
    // Pack needs a named pack unit and more than one per pack; otherwise the request quietly
    // becomes a base-unit line.
    const bool pack =
        unit_type == u"pack"_s && !product.pack_unit.trimmed().isEmpty() && product.pack_qty > 1;
    CartItem line = line_for(product, pack);
    const auto short_of = [](const CartItem& of) {
        return CartOutcome::refused(u"Stok '%1' tidak cukup. Tersedia: %2."_s.arg(of.name, stock_text(of)));
    };
    // Even one unit must fit: one pack of 12 needs stock 12.
    if (product.stock < line.unit_multiplier) return short_of(line);
    if (CartItem* existing = find(line.cart_key())) {
        // Adding to an existing line checks the grown base quantity against the product's current
        // stock; a refused add leaves the line unchanged.
        if (existing->qty_base + existing->unit_multiplier > product.stock) return short_of(*existing);
        existing->qty += 1;
        existing->qty_base = existing->qty * existing->unit_multiplier;
        existing->stock = product.stock;
        return CartOutcome::success();
    }
    items_.push_back(std::move(line));
    return CartOutcome::success();
}

bool CashierService::remove_product(const QString& cart_key) {
    const auto before = items_.size();
    // Every line with that key is removed; the result says whether any was.
    std::erase_if(items_, [&cart_key](const CartItem& line) { return line.cart_key() == cart_key; });
    return items_.size() != before;
}

bool CashierService::increase_qty(const QString& cart_key) {
    CartItem* line = find(cart_key);
    // Checks against the stock stored on the line when it was last added or refreshed, not a fresh
    // read.
    if (!line || line->qty_base + line->unit_multiplier > line->stock) return false;
    line->qty += 1;
    line->qty_base = line->qty * line->unit_multiplier;
    return true;
}

bool CashierService::decrease_qty(const QString& cart_key) {
    CartItem* line = find(cart_key);
    if (!line) return false;
    // Going below 1 removes the line instead of leaving a zero quantity.
    if (line->qty <= 1) return remove_product(cart_key);
    line->qty -= 1;
    line->qty_base = line->qty * line->unit_multiplier;
    return true;
}

CartOutcome CashierService::set_qty(const QString& cart_key, const QVariant& qty) {
    CartItem* line = find(cart_key);
    if (!line) return CartOutcome::refused(u"Produk tidak ada di keranjang."_s);
    const std::optional<std::int64_t> wanted = whole_number(qty);
    if (!wanted || *wanted <= 0)
        return CartOutcome::refused(u"Jumlah harus berupa bilangan bulat lebih dari 0."_s);
    // Integer division gives the most whole sale units the stock covers: stock 30 with 12 per pack
    // allows 2.
    if (*wanted > line->stock / line->unit_multiplier)
        return CartOutcome::refused(u"Jumlah melebihi stok tersedia (%1)."_s.arg(stock_text(*line)));
    line->qty = *wanted;
    line->qty_base = *wanted * line->unit_multiplier;
    return CartOutcome::success();
}

// A request the changed cart no longer fits (a nominal amount above the new subtotal) is kept and its
// error raised: the cashier sees why and changes or drops it, and until then the cart cannot be paid.
DiscountResolution CashierService::get_discount_preview() {
    // An empty cart keeps no discount: its total is always 0.
    if (items_.empty()) discount_.reset();
    return ManualDiscountModel::resolve(items_, discount_);
}

DiscountResolution CashierService::apply_manual_discount(const ManualDiscountRequest& request) {
    // The stored request takes the mode the resolution settled on, or the one asked for, with the
    // resolved value and reason, so each later total resolves against it again.
    DiscountResolution resolution = ManualDiscountModel::resolve(items_, request);
    discount_ = ManualDiscountRequest{resolution.discount_mode.value_or(request.discount_mode),
                                      resolution.requested_value, resolution.reason};
    return resolution;
}

Rupiah CashierService::get_total() {
    return get_discount_preview().net_total;
}

std::int64_t CashierService::get_total_item() const {
    std::int64_t total = 0;
    for (const CartItem& line : items_)
        total = checked_add(total, line.qty_base);
    return total;
}

Rupiah CashierService::get_change(const QVariant& cash) {
    // Negative when cash is short; measured against the full total, without points.
    return cash_or_zero(cash) - get_total();
}

bool CashierService::can_pay(const QVariant& cash, const QString& payment_method,
                             const QString& customer_name,
                             const std::optional<std::vector<PaymentRow>>& payments,
                             const QVariant& redeemed_points) {
    try {
        const Rupiah total = get_total();
        const std::optional<std::int64_t> points = whole_number(redeemed_points);
        // Unreadable or fractional points mean the cart cannot be paid.
        if (!points) return false;
        const Rupiah due = total - *points;
        // Points above the total mean the cart cannot be paid.
        if (due < 0) return false;
        if (payments) {
            const PaymentSummary summary = payment_summary(*payments, due);
            if (summary.debt_amount > 0 && customer_name.trimmed().isEmpty()) return false;
            const std::optional<std::int64_t> tendered = whole_number(cash);
            // With split payments only the cash portion must be covered by the tendered cash, and
            // any debt needs a customer name.
            return tendered && *tendered >= summary.amount_of(PAYMENT_METHOD_CASH);
        }
        const QString method = payment_method.trimmed();
        // QRIS and transfer need no cash figure.
        if (method == PAYMENT_METHOD_QRIS || method == PAYMENT_METHOD_TRANSFER) return true;
        const std::optional<Numeric> read =
            cash.typeId() == QMetaType::Bool ? std::nullopt : read_numeric(cash);
        if (!read) return false;
        const double amount = std::holds_alternative<std::int64_t>(*read)
                                  ? static_cast<double>(std::get<std::int64_t>(*read))
                                  : std::get<double>(*read);
        if (method == PAYMENT_METHOD_HUTANG) return amount >= 0 && !customer_name.trimmed().isEmpty();
        // What the cash must cover is what is left after points, not the total.
        if (method == PAYMENT_METHOD_CASH) return amount >= static_cast<double>(due);
        return false;
    } catch (const ValueError&) {
        return false;
    }
}

}  // namespace talvor
