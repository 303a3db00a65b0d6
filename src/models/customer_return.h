#pragma once

#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "models/manual_discount_model.h"
#include "utils/money.h"

namespace talvor {

inline constexpr QStringView kRefundCash = u"Cash";
inline constexpr QStringView kRefundQris = u"QRIS";
inline constexpr QStringView kRefundTransfer = u"Transfer";
inline constexpr QStringView kRefundDebtReduction = u"Debt Reduction";

// One sale line asked back, in the sale line's unit.
struct ReturnItemRequest {
    std::int64_t transaction_item_id = 0;
    std::int64_t qty = 0;
};

// Everything a return is asked with.
struct ReturnRequest {
    std::int64_t transaction_id = 0;
    std::vector<ReturnItemRequest> items;
    QString reason;
    QString invoice;  // used only when the sale has none
    bool restock = true;
    std::optional<QString> refund_method;  // "Cash", "QRIS", "Transfer" or "Debt Reduction"
    // Sent again with every attempt of the same return; a return already booked under it is answered
    // instead of booking a second one.
    std::optional<QString> request_key;
};

// The figures of a return before anything is written.
struct ReturnPreview {
    Rupiah total_return_amount = 0;
    Rupiah gross_return_value = 0;
    Rupiah promo_returned_amount = 0;
    Rupiah after_promo_return_value = 0;
    Rupiah discount_returned_amount = 0;
    Rupiah net_return_value_before_points = 0;
    Rupiah debt_reduction_amount = 0;
    Rupiah actual_refund_amount = 0;
    Rupiah debt_before = 0;
    Rupiah debt_after = 0;
    bool requires_refund_method = false;
    std::int64_t reversed_earned_points = 0;
    std::int64_t restored_redeemed_points = 0;
    Rupiah monetary_return_after_points = 0;
    std::int64_t point_balance_after = 0;
    std::optional<QString> point_evidence_status;  // absent for a sale without member
    std::vector<ReturnDiscountItem> discount_items;
};

// A sale line with what is left to return of it.
struct ReturnableLine {
    std::int64_t id = 0;
    std::int64_t product_id = 0;
    QString product_name;
    Rupiah price = 0;
    std::int64_t qty = 0;
    QString sale_unit;
    std::int64_t qty_base = 0;
    Rupiah subtotal = 0;
    Rupiah allocated_discount = 0;
    Rupiah net_subtotal = 0;
    std::optional<Rupiah> regular_unit_price_snapshot;
    std::optional<Rupiah> effective_member_unit_price;
    std::optional<Rupiah> unit_saving;
    std::optional<Rupiah> total_member_saving;
    std::int64_t returned_qty = 0;
    std::int64_t remain_qty = 0;
};

// A sale that still has something to return, as the returns screen lists it.
struct ReturnableSale {
    std::int64_t id = 0;
    QString invoice;
    QString created_at;
    QString customer;
    QString phone;
    Rupiah total = 0;
    QString payment_method;
    QString normalized_payment_status;  // PAID, PARTIAL, UNPAID
    QString return_status;              // COMPLETED, PARTIAL_RETURN, FULL_RETURN
    std::int64_t remaining_item_count = 0;
    std::int64_t remaining_qty = 0;
};

// A sale row found by its invoice.
struct ReturnSale {
    std::int64_t id = 0;
    QString invoice;
    QString created_at;
    Rupiah total = 0;
    QString payment_method;
    Rupiah paid_amount = 0;
    Rupiah debt_amount = 0;
    QString payment_status;
    QString customer_name;
    std::optional<std::int64_t> member_id;
    QString member_name;
};

struct StoredReturnLine {
    std::int64_t id = 0;
    std::int64_t transaction_item_id = 0;
    std::int64_t product_id = 0;
    QString product_name;
    std::int64_t qty = 0;
    QString unit;
    std::int64_t qty_base = 0;
    Rupiah subtotal = 0;
    Rupiah refund_amount = 0;
    std::optional<Rupiah> unit_cost_snapshot;
    bool restock = true;
    Rupiah gross_return_value = 0;
    Rupiah promo_returned_amount = 0;
    Rupiah after_promo_return_value = 0;
    Rupiah discount_returned_amount = 0;
    Rupiah net_return_value_before_points = 0;
    std::optional<Rupiah> regular_price;
    std::optional<Rupiah> effective_member_unit_price;
    std::optional<Rupiah> member_unit_saving;
};

// One stored return with its lines and totals.
struct StoredReturn {
    std::int64_t id = 0;
    QString return_number;
    std::int64_t transaction_id = 0;
    QString invoice;
    QString source_invoice;
    QString reason;
    bool restock = true;
    QString created_at;
    std::optional<std::int64_t> shift_id;
    QString refund_method;
    Rupiah total_return_amount = 0;
    Rupiah debt_reduction_amount = 0;
    Rupiah actual_refund_amount = 0;
    std::optional<QString> actual_refund_method;
    Rupiah debt_before = 0;
    Rupiah debt_after = 0;
    std::int64_t points_restored_amount = 0;
    std::optional<std::int64_t> user_id;
    QString username_snapshot;
    std::int64_t reversed_earned_points = 0;
    std::int64_t restored_redeemed_points = 0;
    Rupiah monetary_return_after_points = 0;
    std::int64_t point_balance_after = 0;
    std::optional<QString> point_evidence_status;
    std::vector<StoredReturnLine> items;
    std::int64_t total_qty = 0;
    Rupiah total_refund = 0;
    Rupiah gross_return_value = 0;
    Rupiah discount_returned_amount = 0;
    Rupiah promo_returned_amount = 0;
    Rupiah after_promo_return_value = 0;
    Rupiah net_return_value_before_points = 0;
};

// A row of the return history.
struct ReturnHistoryRow {
    std::int64_t id = 0;
    QString return_number;
    std::int64_t transaction_id = 0;
    QString invoice;
    QString reason;
    QString refund_method;
    std::optional<Rupiah> total_return_amount;  // absent on returns of older versions
    Rupiah debt_reduction_amount = 0;
    Rupiah actual_refund_amount = 0;
    std::optional<QString> actual_refund_method;
    std::int64_t points_restored_amount = 0;
    Rupiah debt_before = 0;
    Rupiah debt_after = 0;
    std::optional<std::int64_t> user_id;
    QString username_snapshot;
    QString created_at;
    std::int64_t total_qty = 0;
    Rupiah total_refund = 0;
    bool all_restocked = true;
    std::int64_t reversed_earned_points = 0;
    std::int64_t point_balance_after = 0;
};

// A supervisor's approval as the return checks it: the context the supervisor approved and who did.
struct ReturnApproval {
    QJsonObject context;
    std::int64_t operator_user_id = 0;
    std::int64_t supervisor_user_id = 0;
    QString supervisor_username;
    QString action;
    QString module;
    QString record_type;
    std::optional<QString> record_id;
};

// The stored return, or the sentence that refused it (nothing written then).
struct ReturnResult {
    std::optional<StoredReturn> stored;
    std::optional<QString> error;
    bool replayed = false;

    bool ok() const { return stored.has_value(); }
    static ReturnResult refused(QString message) {
        ReturnResult result;
        result.error = std::move(message);
        return result;
    }
};

}  // namespace talvor
