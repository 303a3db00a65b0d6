#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "access/user_session.h"
#include "database/base_model.h"
#include "models/cart_item.h"
#include "models/manual_discount_model.h"
#include "models/member_model.h"
#include "models/pricing_stack_model.h"
#include "utils/money.h"
#include "utils/payments.h"

namespace talvor {

// A product as a sale needs it, read inside the sale's transaction.
struct SaleProductState {
    std::int64_t id = 0;
    QString name;
    std::int64_t stock = 0;
    Rupiah unit_cost = 0;  // whole rupiah per base unit
    bool is_active = true;
    QString base_unit = QStringLiteral("pcs");
    QString pack_unit;
    std::int64_t pack_qty = 1;
    Rupiah price = 0;
    Rupiah sell_price_pack = 0;
};

// The administrator who approved a cashier's manual discount.
struct DiscountApprover {
    std::int64_t user_id = 0;
    QString username;
};

// What the cart hands to checkout. The caller's change, paid, debt and status figures are not trusted:
// they are recomputed from the payment rows.
struct SaleRequest {
    CartItems items;
    Rupiah total = 0;
    Rupiah cash = 0;
    Rupiah change_amount = 0;
    std::int64_t total_item = 0;
    QString payment_method = QStringLiteral("Cash");
    Rupiah paid_amount = 0;
    QString customer_name;
    Rupiah debt_amount = 0;
    QString payment_status = QStringLiteral("PAID");
    std::optional<Member> member;
    // Absent: the single-method form (method, paid and debt amounts).
    std::optional<std::vector<PaymentRow>> payments;
    std::int64_t redeemed_points = 0;
    std::optional<QString> request_key;
    std::optional<ManualDiscountRequest> manual_discount;
    bool loss_confirmed = false;
};

// What a committed sale answers with, for the cart's result and the receipt.
struct SaleSummary {
    QString invoice;
    QString created_at;
    std::optional<std::int64_t> member_id;
    QString member_name;
    std::int64_t member_points_before = 0;
    std::int64_t member_points_earned = 0;
    std::int64_t member_points_after = 0;
    Rupiah gross_profit = 0;
    std::int64_t shift_id = 0;
    std::optional<std::int64_t> cash_movement_id;
    std::vector<PaymentRow> payments;
    std::int64_t redeemed_points = 0;
    Rupiah monetary_due = 0;
    Rupiah catalog_subtotal = 0;
    Rupiah member_price_subtotal = 0;
    Rupiah member_saving = 0;
    Rupiah automatic_promo_discount = 0;
    Rupiah subtotal_after_promo = 0;
    std::optional<TransactionDiscountSummary> discount;
    // The stored header, for the cart's result.
    Rupiah total = 0;
    Rupiah cash = 0;
    Rupiah change_amount = 0;
    QString payment_method;
    Rupiah paid_amount = 0;
    Rupiah debt_amount = 0;
    QString payment_status;
    QString customer_name;
    std::int64_t total_item = 0;
};

// (sale id, absent, summary) on success; (absent, message, empty) on refusal.
struct SaleResult {
    std::optional<std::int64_t> transaction_id;
    std::optional<QString> error;
    SaleSummary summary;
    // True when the request key had already booked this sale and nothing new was written.
    bool replayed = false;

    bool ok() const { return transaction_id.has_value(); }
    static SaleResult refused(QString message) {
        SaleResult result;
        result.error = std::move(message);
        return result;
    }
};

// The sales ledger: one write transaction per sale that re-validates everything the cart claims and
// writes the header, payment rows, lines, pricing evidence, points, stock, cash and audit rows, or
// nothing at all.
class TransactionModel : public BaseModel {
  public:
    using BaseModel::BaseModel;

    static inline const QString kNoShiftMessage = QStringLiteral(
        "Transaksi tidak dapat diproses karena belum ada shift aktif. Buka shift terlebih dahulu.");
    static inline const QString kUnexpectedMessage =
        QStringLiteral("Terjadi kesalahan saat menyimpan transaksi.");
    static inline const QString kStockChangedMessage =
        QStringLiteral("Stok berubah saat transaksi diproses.");
    // A line whose pack content changed (or whose pack was removed) after it entered the cart.
    static inline const QString kUnitChangedMessage = QStringLiteral(
        "Isi satuan %1 berubah sejak masuk keranjang. Hapus item itu dari keranjang lalu tambahkan lagi.");

    // The next invoice number of the local day of `now` (the shop's day starts at 17:00 UTC). Reads on
    // the caller's cursor, inside the sale's transaction.
    static QString generate_invoice(Cursor& cursor, const QDateTime& now);
    QString generate_invoice() const;
    std::int64_t count_today_transactions(const QString& start_utc, const QString& end_utc) const;
    static std::int64_t count_transactions(Cursor& cursor, const QString& start_utc, const QString& end_utc);

    // Product state by id for the lines' products, in one query.
    static std::map<std::int64_t, SaleProductState> load_product_state(Cursor& cursor,
                                                                       const CartItems& items);
    std::map<std::int64_t, SaleProductState> load_product_state(const CartItems& items) const;

    // Writes the sale. `current_user` is the seller; `approver` the administrator who approved a
    // cashier's manual discount. Refusals and unexpected errors come back as the result's message.
    SaleResult create(const SaleRequest& request, const UserRef& current_user,
                      const std::optional<DiscountApprover>& approver = std::nullopt) const;

    // The sale a request key already booked (its stock movements carry the key), if any. The first form
    // runs inside the caller's transaction; the second takes one of its own and writes nothing.
    static std::optional<SaleResult> find_replay(Cursor& cursor, const QString& request_key,
                                                 std::int64_t first_product_id);
    std::optional<SaleResult> find_replay(const SaleRequest& request) const;

    // The summary of a stored sale, rebuilt from its rows.
    static SaleSummary read_summary(Cursor& cursor, std::int64_t transaction_id);
};

}  // namespace talvor
