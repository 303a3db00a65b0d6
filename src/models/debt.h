#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "utils/money.h"

// The customer debt records that the debts page and its services pass around; DebtModel reads and writes
// them.
namespace talvor {

// One sale that had customer debt, with what was paid and returned against it.
struct DebtRow {
    std::int64_t id = 0;
    QString invoice;
    QString customer_name;
    Rupiah total = 0;
    Rupiah paid_amount = 0;
    Rupiah debt_amount = 0;  // still owed
    QString payment_status;  // PAID, PARTIAL or UNPAID
    QString created_at;
    Rupiah total_installments = 0;  // sum of the debt payments
    QString last_payment_at;        // empty when none
    Rupiah returned_debt = 0;       // taken off the debt by returns
    Rupiah initial_debt = 0;        // debt_amount + installments + returned_debt
    QString debt_status;            // LUNAS, SEBAGIAN or BELUM_DIBAYAR
    std::optional<std::int64_t> member_id;

    bool outstanding() const { return debt_amount > 0; }
};

// One stored debt payment.
struct DebtPayment {
    std::int64_t id = 0;
    std::int64_t transaction_id = 0;
    QString invoice;
    QString customer_name;
    Rupiah amount = 0;
    QString note;
    QString created_at;
    std::optional<std::int64_t> shift_id;
    QString payment_method;
    std::optional<std::int64_t> user_id;
    QString username;
    std::optional<QString> reference_number;
};

// What the payment form hands over.
struct DebtPaymentRequest {
    std::int64_t transaction_id = 0;
    Rupiah amount = 0;
    QString note;
    QString payment_method = QStringLiteral("Cash");
    std::optional<QString> request_key;  // default: a new UUID
    std::optional<QString> reference_number;
};

struct DebtPaymentResult {
    std::int64_t payment_id = 0;
    Rupiah paid_amount = 0;
    Rupiah debt_amount = 0;
    QString payment_status;
    std::optional<std::int64_t> shift_id;
    std::optional<std::int64_t> cash_movement_id;
};

// The answer the debts page gets: success, or the sentence to show.
struct DebtPaymentOutcome {
    bool ok = false;
    std::optional<QString> message;
    std::optional<DebtPaymentResult> result;
};

// A return's money part taken off the sale's debt, inside the return's own transaction.
struct DebtReduction {
    std::int64_t transaction_id = 0;
    std::int64_t return_id = 0;
    Rupiah debt_before = 0;  // as the caller read it in the same transaction
    Rupiah amount = 0;       // above 0 and at most debt_before
    QString reason;
};

struct DebtReductionResult {
    Rupiah debt_after = 0;
    QString payment_status;
};

}  // namespace talvor
