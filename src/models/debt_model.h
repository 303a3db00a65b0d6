#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "access/user_session.h"
#include "database/base_model.h"
#include "models/debt.h"

namespace talvor {

class Cursor;

// Customer debts. The outstanding amount lives on the sale (`debt_amount`, `paid_amount`,
// `payment_status`); it falls through debt payments (immutable rows of `debt_payments`, cash ones also in
// the payer's shift) and through returns, whose money part pays the debt off first. Every change of a
// sale's debt is conditional on the amount read in the same transaction, so two writers at once cannot
// both take from the same debt.
class DebtModel : public BaseModel {
  public:
    using BaseModel::BaseModel;

    static inline const QString kAmountMessage =
        QStringLiteral("Nominal pembayaran harus integer lebih dari 0.");
    static inline const QString kMethodMessage = QStringLiteral("Metode pembayaran tidak valid.");
    static inline const QString kInvalidKeyMessage = QStringLiteral("Identitas pembayaran tidak valid.");
    static inline const QString kReplayMessage = QStringLiteral("Pembayaran hutang ini sudah diproses.");
    static inline const QString kNotFoundMessage = QStringLiteral("Transaksi tidak ditemukan.");
    static inline const QString kSettledMessage = QStringLiteral("Hutang transaksi ini sudah lunas.");
    static inline const QString kOverpaidMessage = QStringLiteral("Nominal melebihi sisa hutang.");
    static inline const QString kChangedMessage =
        QStringLiteral("Sisa hutang berubah saat pembayaran diproses. Muat ulang dan coba kembali.");
    static inline const QString kReturnChangedMessage =
        QStringLiteral("Sisa hutang berubah saat retur diproses.");
    static inline const QString kFailedMessage = QStringLiteral("Pembayaran hutang gagal disimpan.");

    // Every sale that had a debt part (a "Hutang" payment row or method, a debt payment, or a return that
    // took debt off), settled ones included. `status_filter`: active/aktif, unpaid/belum_dibayar,
    // partial/sebagian, paid/lunas, anything else all. The keyword is literal text.
    std::vector<DebtRow> get_debts(const QString& keyword = {}, const QString& status_filter = QStringLiteral("all")) const;
    std::optional<DebtRow> get_debt(std::int64_t transaction_id) const;
    // One sale's payments, or the latest `limit` of all sales; newest first.
    std::vector<DebtPayment> get_payment_history(std::optional<std::int64_t> transaction_id = std::nullopt,
                                                 int limit = 100) const;

    // One payment in one immediate transaction: the payment row, the sale's new figures, the cash
    // movement of the payer's own open shift for cash, and the audit rows. Refusals are ValueError or
    // PermissionError and change nothing.
    DebtPaymentResult record_payment(const DebtPaymentRequest& request, const UserRef& current_user) const;

    // A return's debt reduction on the caller's cursor (never commits): the sale's debt goes from
    // `debt_before` (as the caller read it) down by the amount, on the condition that it still holds that
    // value, with its audit row. Refused with "Sisa hutang berubah saat retur diproses." otherwise.
    static DebtReductionResult reduce_debt_with_cursor(Cursor& cursor, const DebtReduction& reduction,
                                                       const UserRef& current_user);

    // "PAID" at no debt, else "PARTIAL" once something was paid, else "UNPAID".
    static QString payment_status_for(Rupiah debt_amount, Rupiah paid_amount);
};

}  // namespace talvor
