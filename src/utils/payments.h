#pragma once

#include "utils/money.h"

#include <QString>
#include <QStringView>
#include <QVariant>
#include <array>
#include <map>
#include <optional>
#include <vector>

namespace talvor {

inline constexpr QStringView PAYMENT_METHOD_CASH = u"Cash";
inline constexpr QStringView PAYMENT_METHOD_QRIS = u"QRIS";
inline constexpr QStringView PAYMENT_METHOD_TRANSFER = u"Transfer";
inline constexpr QStringView PAYMENT_METHOD_HUTANG = u"Hutang";
// Summary code of a sale paid with more than one method; never a payment row.
inline constexpr QStringView PAYMENT_METHOD_SPLIT = u"Split";
// A return refunded by reducing the customer's debt.
inline constexpr QStringView PAYMENT_METHOD_DEBT_REDUCTION = u"Debt Reduction";

// Canonical order of the methods a payment row may carry.
inline constexpr std::array<QStringView, 4> SUPPORTED_PAYMENT_METHODS{
    PAYMENT_METHOD_CASH, PAYMENT_METHOD_QRIS, PAYMENT_METHOD_TRANSFER, PAYMENT_METHOD_HUTANG};

inline constexpr QStringView PAYMENT_STATUS_PAID = u"PAID";
inline constexpr QStringView PAYMENT_STATUS_PARTIAL = u"PARTIAL";
inline constexpr QStringView PAYMENT_STATUS_UNPAID = u"UNPAID";

struct PaymentRow {
    QString payment_method;
    Rupiah amount = 0;
    std::optional<QString> reference_number;

    bool operator==(const PaymentRow&) const = default;
};

struct PaymentSummary {
    std::vector<PaymentRow> payments;
    // Every supported method is present, 0 when it was not used.
    std::map<QString, Rupiah> method_amounts;
    QString summary_method;
    Rupiah non_debt_amount = 0;
    Rupiah debt_amount = 0;
    QString payment_status;

    Rupiah amount_of(QStringView method) const;
};

bool is_supported_payment_method(QStringView method);

// A payment amount from outside: an integer kind (never bool, text or a floating value) that is above 0,
// or at least 0 when allow_zero. Throws ValueError with the sentence to show.
Rupiah validate_rupiah_amount(const QVariant& value, bool allow_zero = false);

// Validated, merged rows in canonical order, summing exactly to the total. Throws ValueError.
// The QVariant forms take what a screen hands over (a list of QVariantMap rows with "payment_method",
// "amount" and optionally "reference_number"); the typed forms serve internal callers.
std::vector<PaymentRow> normalize_payments(const QVariant& payments, const QVariant& total);
std::vector<PaymentRow> normalize_payments(const std::vector<PaymentRow>& payments, Rupiah total);

// Rows built from the older single-method form of a sale (method, paid amount, debt amount).
std::vector<PaymentRow> legacy_payments(const QVariant& total, const QString& payment_method,
                                        const QVariant& paid_amount, const QVariant& debt_amount);
std::vector<PaymentRow> legacy_payments(Rupiah total, const QString& payment_method, Rupiah paid_amount,
                                        Rupiah debt_amount);

PaymentSummary payment_summary(const QVariant& payments, const QVariant& total);
PaymentSummary payment_summary(const std::vector<PaymentRow>& payments, Rupiah total);

}  // namespace talvor
