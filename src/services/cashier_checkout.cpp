/*
 * Turns the cart into a saved sale: checkout checks the cart lines, takes the discounted total,
 * settles the payment into a SaleRequest, checks each product against freshly read stock and
 * activity, then hands the request to the transaction service. Every refusal comes back as a
 * CheckoutOutcome carrying the message, not as an exception. Payment settles either as a list of
 * split payments through payment_summary or as one method with one cash figure.
 */
#include <QVariant>
#include <cmath>
#include <map>

#include "models/refusals.h"
#include "services/cashier_service.h"
#include "services/product_service.h"
#include "services/transaction_service.h"
#include "utils/errors.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

CheckoutOutcome refused(QString message) {
    return CheckoutOutcome{false, std::move(message), std::nullopt};
}

// An integer kind or integer text; booleans, fractions and floating kinds are not.
std::optional<std::int64_t> integer_value(const QVariant& value) {
    // A boolean is refused before read_numeric, so it is never taken as a number.
    if (value.typeId() == QMetaType::Bool) return std::nullopt;
    const std::optional<Numeric> numeric = read_numeric(value);
    if (!numeric) return std::nullopt;
    if (const auto* integer = std::get_if<std::int64_t>(&*numeric)) return *integer;
    // A floating result is refused even without a fraction, unlike whole_number in the cashier
    // service.
    return std::nullopt;
}

// The sale's money as the cart settles it before handing over: the request's payment fields, or the
// cashier's sentence.
struct SettledPayment {
    SaleRequest request;
    std::optional<QString> refusal;
};

SettledPayment settle_payment(const CheckoutPayment& payment, Rupiah total) {
    SettledPayment settled;
    SaleRequest& request = settled.request;
    // refuse records the message and returns the partly filled result, so the caller must check
    // refusal before using request.
    const auto refuse = [&settled](const QString& message) {
        settled.refusal = message;
        return settled;
    };
    request.total = total;
    const std::optional<std::int64_t> points = integer_value(payment.redeemed_points);
    if (!points) return refuse(u"Poin yang digunakan harus integer."_s);
    // Zero points always passes; other values must lie between 1 and the total and need a member.
    if (*points != 0 && (*points < 0 || *points > total)) return refuse(refusals::kInvalidSalePoints);
    if (*points != 0 && !payment.member) return refuse(refusals::kPointsNeedMember);
    request.redeemed_points = *points;
    // The amount money must cover: total 50000 with 2000 points gives 48000.
    const Rupiah due = total - *points;
    request.customer_name = payment.customer_name;
    request.member = payment.member;

    if (payment.payments) {
        PaymentSummary summary;
        try {
            // A ValueError from payment_summary becomes the refusal text instead of escaping
            // checkout.
            summary = payment_summary(*payment.payments, due);
        } catch (const ValueError& error) {
            return refuse(error.message());
        }
        const std::optional<std::int64_t> cash = integer_value(payment.cash);
        if (!cash) return refuse(u"Nominal uang harus berupa integer rupiah."_s);
        const Rupiah cash_part = summary.amount_of(PAYMENT_METHOD_CASH);
        if (*cash < cash_part) return refuse(refusals::kCashShort);
        // A debt needs either a typed customer name or a member.
        if (summary.debt_amount > 0 && payment.customer_name.trimmed().isEmpty() && !payment.member)
            return refuse(u"Pelanggan wajib dipilih untuk pembayaran hutang."_s);
        request.cash = *cash;
        // Change comes only from the cash part: cash part 30000 with 50000 handed over gives
        // 20000; with no cash part the change is 0.
        request.change_amount = cash_part > 0 ? *cash - cash_part : 0;
        request.payment_method = summary.summary_method;
        request.paid_amount = summary.non_debt_amount;
        request.debt_amount = summary.debt_amount;
        request.payment_status = summary.payment_status;
        request.payments = summary.payments;
        return settled;
    }

    // Single-method path: the cash figure, integer or floating, must be finite, whole and within
    // kMaxRupiahAmount in size, so 10000.0 passes, 10000.5 is refused, and unreadable input
    // becomes NaN and is refused.
    const std::optional<Numeric> read =
        payment.cash.typeId() == QMetaType::Bool ? std::nullopt : read_numeric(payment.cash);
    const double typed = !read ? NAN
                         : std::holds_alternative<std::int64_t>(*read)
                             ? static_cast<double>(std::get<std::int64_t>(*read))
                             : std::get<double>(*read);
    if (!std::isfinite(typed) || typed != std::floor(typed) ||
        std::fabs(typed) > static_cast<double>(kMaxRupiahAmount))
        return refuse(u"Nominal uang tidak valid."_s);
    Rupiah cash = static_cast<Rupiah>(typed);
    const QString method = payment.payment_method.trimmed();
    request.payment_method = method;
    request.payment_status = PAYMENT_STATUS_PAID.toString();
    if (method == PAYMENT_METHOD_CASH) {
        if (cash < due) return refuse(u"Uang yang diterima tidak mencukupi."_s);
        request.change_amount = cash - due;
    } else if (method == PAYMENT_METHOD_QRIS || method == PAYMENT_METHOD_TRANSFER) {
        // What the customer pays by QR code or transfer: the total less the redeemed points.
        cash = due;
    } else if (method == PAYMENT_METHOD_HUTANG) {
        if (payment.customer_name.trimmed().isEmpty())
            return refuse(u"Nama pelanggan wajib diisi untuk hutang."_s);
        if (cash < 0) return refuse(u"Uang dibayar untuk hutang tidak boleh negatif."_s);
        // Debt is what the cash leaves unpaid and change what it exceeds: due 48000 with 20000
        // paid gives debt 28000, change 0 and status partial; 0 paid gives unpaid.
        request.debt_amount = std::max<Rupiah>(due - cash, 0);
        request.change_amount = std::max<Rupiah>(cash - due, 0);
        request.payment_status = cash <= 0                 ? PAYMENT_STATUS_UNPAID.toString()
                                 : request.debt_amount > 0 ? PAYMENT_STATUS_PARTIAL.toString()
                                                           : PAYMENT_STATUS_PAID.toString();
    } else {
        return refuse(u"Metode pembayaran tidak didukung."_s);
    }
    // For QRIS and transfer these become due, whatever cash was typed.
    request.cash = cash;
    request.paid_amount = cash;
    return settled;
}

CheckoutResult result_of(const SaleResult& sale, const SaleRequest& request) {
    CheckoutResult result;
    static_cast<SaleSummary&>(result) = sale.summary;
    // Reached only after sale.ok() in checkout, and takes transaction_id as present.
    result.transaction_id = *sale.transaction_id;
    result.items = request.items;
    result.change = sale.summary.change_amount;
    return result;
}

}  // namespace

CheckoutOutcome CashierService::checkout(const CheckoutPayment& payment,
                                         const TransactionService& transaction_service,
                                         const ProductService& product_service) {
    if (items_.empty()) return refused(refusals::kEmptyCart);
    for (const CartItem& line : items_) {
        // Every line needs a positive quantity and base quantity before any money is settled.
        if (line.qty <= 0 || line.qty_base <= 0) return refused(refusals::kSaleQty);
    }
    Rupiah total = 0;
    try {
        // get_total can raise ValueError from discount resolution, such as a nominal discount
        // above the subtotal; it becomes a refusal.
        total = get_total();
    } catch (const ValueError& error) {
        return refused(error.message());
    }
    SettledPayment settled = settle_payment(payment, total);
    if (settled.refusal) return refused(*settled.refusal);

    std::vector<std::int64_t> ids;
    std::map<std::int64_t, std::int64_t> sold_base;
    // Base quantities of lines of the same product are summed, because pcs and pack lines of one
    // product are separate lines: 1 pack of 12 plus 3 pcs needs stock 15. ids keeps first-seen
    // order without duplicates.
    for (const CartItem& line : items_) {
        if (!sold_base.contains(line.id)) ids.push_back(line.id);
        sold_base[line.id] = checked_add(sold_base[line.id], line.qty_base);
    }
    // One lookup for all products; stock and activity are judged on this fresh read, not on the
    // cart's copies.
    const std::map<std::int64_t, Product> products = product_service.get_by_ids(ids);
    for (const std::int64_t id : ids) {
        const auto found = products.find(id);
        if (found == products.end()) return refused(u"Produk tidak ditemukan."_s);
        if (!found->second.is_active) return refused(refusals::kInactiveProduct);
        if (found->second.stock < sold_base[id])
            return refused(u"Stok tidak cukup (tersedia: %1)."_s.arg(found->second.stock));
    }
    for (CartItem& line : items_)
        line.stock = products.at(line.id).stock;

    SaleRequest& request = settled.request;
    request.items = items_;
    request.total_item = get_total_item();
    request.request_key = payment.request_key;
    request.manual_discount = discount_;
    request.loss_confirmed = payment.loss_confirmed;
    // Payment fields come from settle_payment; cart lines, item count, discount and request key
    // are filled in just above.
    const SaleResult sale = transaction_service.create(request, payment.supervisor_authorization);
    if (!sale.ok()) return refused(sale.error.value_or(u"Gagal menyimpan transaksi."_s));
    CheckoutOutcome outcome{true, std::nullopt, result_of(sale, request)};
    // The cart and discount are cleared only after a successful save, so a refused checkout keeps
    // the cart for another try.
    clear();
    return outcome;
}

}  // namespace talvor
