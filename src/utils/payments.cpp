/*
 * Validates how a sale's total is split among payment methods and summarises the split. Screen
 * input arrives as QVariant and is checked by kind before reaching the typed normalize_payments.
 * That function merges rows per method in SUPPORTED_PAYMENT_METHODS order and requires them to sum
 * exactly to the total. legacy_payments rebuilds rows from the older cash-or-debt form through the
 * same normalization, and payment_summary normalizes before summarise derives per-method amounts,
 * debt, status and a summary method. Refusals here throw ValueError with a sentence for the user.
 */
#include "utils/payments.h"

#include "utils/errors.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

const QString kNotInteger = u"Nominal pembayaran harus berupa integer rupiah."_s;
const QString kNotPositive = u"Nominal pembayaran harus lebih dari nol."_s;
const QString kUnsupportedMethod = u"Metode pembayaran tidak didukung."_s;

// Sizes the per-method arrays in normalize_payments, where index i means
// SUPPORTED_PAYMENT_METHODS[i].
constexpr std::size_t kMethodCount = SUPPORTED_PAYMENT_METHODS.size();

std::optional<std::size_t> method_index(QStringView method) {
    // Exact, case-sensitive match giving the canonical position: "QRIS" is 1, "qris" is nullopt.
    const auto it = std::find(SUPPORTED_PAYMENT_METHODS.begin(), SUPPORTED_PAYMENT_METHODS.end(), method);
    if (it == SUPPORTED_PAYMENT_METHODS.end()) return std::nullopt;
    return static_cast<std::size_t>(it - SUPPORTED_PAYMENT_METHODS.begin());
}

Rupiah require_positive(Rupiah amount, bool allow_zero) {
    // A negative amount is always refused and zero is refused unless allow_zero; the amount is
    // returned so calls can be chained.
    if (amount < 0 || (amount == 0 && !allow_zero)) throw ValueError(kNotPositive);
    return amount;
}

std::size_t require_method(const QString& method) {
    const auto index = method_index(method.trimmed());
    if (!index) throw ValueError(kUnsupportedMethod);
    return *index;
}

std::optional<QString> clean_reference(const std::optional<QString>& reference) {
    if (!reference) return std::nullopt;
    const QString trimmed = reference->trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    return trimmed;
}

// Exact value of an integer kind; bool and every other kind give nullopt.
std::optional<Rupiah> integer_kind(const QVariant& value) {
    // Bool has its own type id and falls to default, so true never counts as 1; negative signed
    // values pass here and are caught by require_positive.
    switch (value.typeId()) {
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
            return static_cast<Rupiah>(value.toLongLong());
        case QMetaType::ULong:
        case QMetaType::ULongLong:
            // Unsigned kinds above the largest Rupiah go to refuse_amount_overflow before the
            // cast.
            if (value.toULongLong() > static_cast<qulonglong>(std::numeric_limits<Rupiah>::max())) {
                refuse_amount_overflow();
            }
            return static_cast<Rupiah>(value.toULongLong());
        default:
            return std::nullopt;
    }
}

// The older sale form stored paid and debt amounts that may be floating values with a whole value.
Rupiah legacy_amount(const QVariant& value) {
    if (const auto integer = integer_kind(value)) return require_positive(*integer, true);
    if (value.typeId() != QMetaType::Double && value.typeId() != QMetaType::Float)
        throw ValueError(kNotInteger);
    const double real = value.toDouble();
    // 1500.0 passes; 1500.5, NaN and infinity are refused.
    if (!std::isfinite(real) || real != std::floor(real)) throw ValueError(kNotInteger);
    if (real < 0) throw ValueError(kNotPositive);
    // Doubles from 2^63 up are refused before the cast to Rupiah.
    if (real >= 9223372036854775808.0) refuse_amount_overflow();
    return static_cast<Rupiah>(real);
}

bool is_record(const QVariant& value) {
    const int type = value.typeId();
    return type == QMetaType::QVariantMap || type == QMetaType::QVariantHash ||
           type == QMetaType::QJsonObject;
}

bool is_list(const QVariant& value) {
    const int type = value.typeId();
    return type == QMetaType::QVariantList || type == QMetaType::QJsonArray;
}

PaymentRow row_from_variant(const QVariant& item) {
    if (!is_record(item)) throw ValueError(u"Data pembayaran tidak valid."_s);
    // A missing key reads as an invalid QVariant: no method text gives the unsupported-method
    // error and no amount the not-integer one. The reference is kept untrimmed here;
    // normalize_payments trims it later.
    const QVariantMap record = item.toMap();
    PaymentRow row;
    row.payment_method =
        SUPPORTED_PAYMENT_METHODS.at(require_method(record.value(u"payment_method"_s).toString())).toString();
    row.amount = validate_rupiah_amount(record.value(u"amount"_s));
    const QVariant reference = record.value(u"reference_number"_s);
    if (reference.isValid() && !reference.isNull()) row.reference_number = reference.toString();
    return row;
}

PaymentSummary summarise(std::vector<PaymentRow> rows, Rupiah total) {
    // Every supported method is seeded with 0 so amount_of finds each one. Rows come from
    // normalize_payments with one row per method, so assignment rather than addition suffices.
    PaymentSummary summary;
    for (QStringView method : SUPPORTED_PAYMENT_METHODS)
        summary.method_amounts[method.toString()] = 0;
    for (const PaymentRow& row : rows)
        summary.method_amounts[row.payment_method] = row.amount;
    summary.debt_amount = summary.amount_of(PAYMENT_METHOD_HUTANG);
    summary.non_debt_amount = checked_sub(total, summary.debt_amount);
    // Total 100000 paid as Cash 40000 and Hutang 60000 gives debt 60000, non-debt 40000, PARTIAL
    // and summary method Split; a zero total has no rows and reads as PAID with Cash.
    if (summary.debt_amount == 0) {
        summary.payment_status = PAYMENT_STATUS_PAID.toString();
    } else if (summary.non_debt_amount != 0) {
        summary.payment_status = PAYMENT_STATUS_PARTIAL.toString();
    } else {
        summary.payment_status = PAYMENT_STATUS_UNPAID.toString();
    }
    if (rows.size() == 1) {
        summary.summary_method = rows.front().payment_method;
    } else if (rows.size() > 1) {
        summary.summary_method = PAYMENT_METHOD_SPLIT.toString();
    } else {
        summary.summary_method = PAYMENT_METHOD_CASH.toString();
    }
    summary.payments = std::move(rows);
    return summary;
}

}  // namespace

Rupiah PaymentSummary::amount_of(QStringView method) const {
    const auto it = method_amounts.find(method.toString());
    return it == method_amounts.end() ? 0 : it->second;
}

bool is_supported_payment_method(QStringView method) {
    return method_index(method).has_value();
}

Rupiah validate_rupiah_amount(const QVariant& value, bool allow_zero) {
    const auto integer = integer_kind(value);
    // Text such as "500", doubles and bool all fail here as not integer.
    if (!integer) throw ValueError(kNotInteger);
    return require_positive(*integer, allow_zero);
}

std::vector<PaymentRow> normalize_payments(const std::vector<PaymentRow>& payments, Rupiah total) {
    // A zero total must come with no rows at all; a nonzero one needs at least one.
    require_positive(total, true);
    if (total == 0) {
        if (!payments.empty()) throw ValueError(u"Transaksi nol tidak boleh memiliki alokasi pembayaran."_s);
        return {};
    }
    if (payments.empty()) throw ValueError(u"Tambahkan minimal satu metode pembayaran."_s);

    std::array<Rupiah, kMethodCount> amounts{};
    std::array<std::optional<QString>, kMethodCount> references{};
    Rupiah sum = 0;
    for (const PaymentRow& row : payments) {
        const std::size_t index = require_method(row.payment_method);
        // Zero-amount rows are refused, so each amounts entry ends either 0 for an unused method
        // or positive.
        const Rupiah amount = require_positive(row.amount, false);
        amounts[index] = checked_add(amounts[index], amount);
        sum = checked_add(sum, amount);
        // The last row of a method that carries a reference wins.
        if (auto reference = clean_reference(row.reference_number)) references[index] = std::move(reference);
    }
    // Cash 30000, QRIS 20000 and Cash 50000 against 100000 sum exactly and merge into Cash 80000
    // then QRIS 20000; against 90000 the message says lebih.
    if (sum != total) {
        throw ValueError(u"Total alokasi pembayaran %1 dari total transaksi."_s.arg(
            sum < total ? u"kurang"_s : u"lebih"_s));
    }

    std::vector<PaymentRow> result;
    for (std::size_t i = 0; i < kMethodCount; ++i) {
        if (amounts[i] > 0)
            result.push_back({SUPPORTED_PAYMENT_METHODS[i].toString(), amounts[i], references[i]});
    }
    return result;
}

std::vector<PaymentRow> normalize_payments(const QVariant& payments, const QVariant& total) {
    const Rupiah checked_total = validate_rupiah_amount(total, true);
    const bool absent = !payments.isValid() || payments.isNull();
    // A value that is not a list reads as an empty list. With a zero total only an absent value or
    // an empty list passes, and with a nonzero total an empty or non-list value is refused.
    const QVariantList list = is_list(payments) ? payments.toList() : QVariantList();
    if (checked_total == 0) {
        if (absent || (is_list(payments) && list.isEmpty())) return {};
        throw ValueError(u"Transaksi nol tidak boleh memiliki alokasi pembayaran."_s);
    }
    if (list.isEmpty()) throw ValueError(u"Tambahkan minimal satu metode pembayaran."_s);

    std::vector<PaymentRow> rows;
    rows.reserve(static_cast<std::size_t>(list.size()));
    for (const QVariant& item : list)
        rows.push_back(row_from_variant(item));
    return normalize_payments(rows, checked_total);
}

std::vector<PaymentRow> legacy_payments(Rupiah total, const QString& payment_method, Rupiah paid_amount,
                                        Rupiah debt_amount) {
    require_positive(total, true);
    if (total == 0) return {};
    const QString method = payment_method.trimmed();
    // Any method but Hutang puts the whole total in one row, and normalize_payments refuses an
    // unsupported name.
    if (method != PAYMENT_METHOD_HUTANG) return normalize_payments({{method, total, std::nullopt}}, total);

    Rupiah paid = require_positive(paid_amount, true);
    Rupiah debt = require_positive(debt_amount, true);
    // Both are non-negative, so total - paid cannot overflow while paid + debt could.
    if (debt != total - paid) {
        debt = total - std::min(paid, total);
        paid = total - debt;
    }
    std::vector<PaymentRow> rows;
    if (paid > 0) rows.push_back({PAYMENT_METHOD_CASH.toString(), paid, std::nullopt});
    if (debt > 0) rows.push_back({PAYMENT_METHOD_HUTANG.toString(), debt, std::nullopt});
    return normalize_payments(rows, total);
}

std::vector<PaymentRow> legacy_payments(const QVariant& total, const QString& payment_method,
                                        const QVariant& paid_amount, const QVariant& debt_amount) {
    const Rupiah checked_total = validate_rupiah_amount(total, true);
    if (checked_total == 0) return {};
    if (payment_method.trimmed() != PAYMENT_METHOD_HUTANG)
        return legacy_payments(checked_total, payment_method, 0, 0);
    return legacy_payments(checked_total, payment_method, legacy_amount(paid_amount),
                           legacy_amount(debt_amount));
}

PaymentSummary payment_summary(const std::vector<PaymentRow>& payments, Rupiah total) {
    return summarise(normalize_payments(payments, total), total);
}

PaymentSummary payment_summary(const QVariant& payments, const QVariant& total) {
    std::vector<PaymentRow> rows = normalize_payments(payments, total);
    // normalize_payments has already validated the total; this second call yields its Rupiah value
    // for summarise.
    return summarise(std::move(rows), validate_rupiah_amount(total, true));
}

}  // namespace talvor
