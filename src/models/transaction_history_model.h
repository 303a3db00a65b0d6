#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "database/base_model.h"
#include "utils/money.h"

namespace talvor {

// A stored sale with the figures its snapshots add. Money columns stored as REAL are read back as whole
// rupiah.
struct SaleHeader {
    std::int64_t id = 0;
    QString invoice;
    Rupiah total = 0;
    Rupiah cash = 0;
    Rupiah change_amount = 0;
    QString payment_method;
    Rupiah paid_amount = 0;
    QString customer_name;
    Rupiah debt_amount = 0;
    QString payment_status;
    std::optional<std::int64_t> member_id;
    QString member_name;
    std::int64_t member_points_before = 0;
    std::int64_t member_points_earned = 0;
    std::int64_t member_points_after = 0;
    Rupiah gross_profit = 0;
    std::int64_t total_item = 0;
    QString created_at;
    std::optional<std::int64_t> shift_id;

    // The point summary.
    std::int64_t member_points_redeemed = 0;
    std::optional<QString> points_policy_version;

    // The manual discount summary; without one the gross subtotal and net total are the sale's total.
    std::optional<QString> discount_mode;
    std::optional<std::int64_t> requested_value;
    Rupiah manual_discount = 0;
    Rupiah gross_subtotal = 0;
    Rupiah net_total = 0;
    std::optional<Rupiah> gross_profit_before_discount;
    Rupiah gross_profit_after_discount = 0;
    std::optional<QString> discount_reason;
    std::optional<QString> discount_policy_version;
    std::optional<QString> authorized_by_username_snapshot;

    // Sums over the member price and promotion snapshots of the sale's lines.
    Rupiah member_saving = 0;
    Rupiah member_catalog_part = 0;
    Rupiah automatic_promo_discount = 0;

    bool has_manual_discount() const { return discount_mode.has_value(); }
};

// One sold line with its snapshots; the snapshot fields are absent when the line has none.
struct SaleDetailLine {
    std::int64_t id = 0;
    std::int64_t transaction_id = 0;
    std::int64_t product_id = 0;
    QString product_name;
    Rupiah cost_price = 0;
    Rupiah price = 0;  // unit price after member pricing, before promotion
    std::int64_t qty = 0;
    QString sale_unit;
    std::int64_t qty_base = 0;
    Rupiah unit_price = 0;
    Rupiah purchase_price_base_snapshot = 0;
    Rupiah subtotal = 0;
    Rupiah profit = 0;

    Rupiah allocated_discount = 0;
    Rupiah net_subtotal = 0;

    std::optional<Rupiah> regular_unit_price_snapshot;
    std::optional<Rupiah> effective_member_unit_price;
    std::optional<Rupiah> unit_saving;
    std::optional<Rupiah> total_member_saving;
    std::optional<std::int64_t> member_price_rule_id;
    std::optional<QString> member_price_policy_version;

    std::optional<QString> promo_code_snapshot;
    std::optional<QString> promo_name_snapshot;
    std::optional<QString> promotion_customer_scope;
    std::optional<Rupiah> effective_unit_price_before_promo;
    std::optional<Rupiah> unit_promo_discount;
    std::optional<Rupiah> total_promo_discount;
    std::optional<Rupiah> unit_price_after_promo;
    std::optional<QString> promotion_policy_version;
};

// A payment row of a sale as the allocation view gives it; older sales without stored rows get a
// derived row (is_legacy).
struct SalePayment {
    QString payment_method;
    Rupiah amount = 0;
    std::optional<QString> reference_number;
    bool is_legacy = false;
};

// One sale as the history lists it.
struct SaleHistoryRow {
    std::int64_t id = 0;
    QString invoice;
    Rupiah total = 0;
    std::int64_t total_item = 0;
    QString created_at;
    QString customer_name;
    QString payment_method;      // the methods of its payment rows joined by " + "
    QString transaction_status;  // COMPLETED, PARTIAL_RETURN, FULL_RETURN
    QString payment_status;      // PAID, PARTIAL, UNPAID
};

// Filters of the history; only given ones apply. Times are stored-form UTC, the end exclusive. The
// list comes a page at a time: `limit` rows from `offset`, newest first.
struct SaleHistoryFilter {
    QString keyword;
    std::optional<QString> created_from;
    std::optional<QString> created_until;
    std::optional<QString> payment_method;
    std::optional<QString> transaction_status;
    std::optional<QString> payment_status;
    std::int64_t limit = 200;
    std::int64_t offset = 0;
};

// Read queries over the sales ledger and its snapshots. Only reads.
class TransactionHistoryModel : public BaseModel {
  public:
    using BaseModel::BaseModel;

    // One page of the sales that pass the filters, newest first; every filter is applied by the query.
    std::vector<SaleHistoryRow> list_filtered(const SaleHistoryFilter& filter = {}) const;
    std::vector<SaleHistoryRow> get_all() const { return list_filtered(); }
    std::vector<SaleHistoryRow> search(const QString& keyword) const;

    // Absent for an unknown id.
    std::optional<SaleHeader> get_header(std::int64_t transaction_id) const;
    // Ordered by line id.
    std::vector<SaleDetailLine> get_detail(std::int64_t transaction_id) const;
    // Ordered Cash, QRIS, Transfer, then the others.
    std::vector<SalePayment> get_payments(std::int64_t transaction_id) const;
};

}  // namespace talvor
