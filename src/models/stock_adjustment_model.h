#pragma once

#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "access/user_session.h"
#include "database/base_model.h"
#include "models/stock_count.h"

namespace talvor {

// A supervisor's approval as the model records it beside the change it approved.
struct ApprovalAudit {
    QJsonObject value;  // operator, supervisor and approved action
    QString record_type;
    QString record_id;
};

// A direct adjustment as asked for. `expected_before` and `expected_unit_cost` are the figures an
// approval was given for: the adjustment refuses when the product moved since.
struct AdjustmentRequest {
    std::int64_t product_id = 0;
    std::int64_t qty_delta = 0;
    QString adjustment_type;
    QString reason;
    std::optional<QString> request_key;  // default: a new one
    std::optional<std::int64_t> expected_before;
    std::optional<Rupiah> expected_unit_cost;
};

// Stock count sessions, their items, and stock adjustments. Every change of stock is one
// `stock_adjustments` row and one `ADJUSTMENT` row of the stock ledger, with its audit rows, in one
// transaction; unit costs are the whole-rupiah cost the sales use. Writers check the acting user
// (an active administrator or cashier); the permissions are the service's.
class StockAdjustmentModel : public BaseModel {
  public:
    using BaseModel::BaseModel;

    static inline const QString kCountCompletionReason = QStringLiteral("Penyelesaian stok opname");
    static inline const QString kDuplicateAdjustmentMessage =
        QStringLiteral("Penyesuaian stok ini sudah diproses.");

    StockCount create_count(const UserRef& user) const;
    StockCountItem save_count_item(std::int64_t count_id, std::int64_t product_id, std::int64_t physical_qty,
                                   const QString& reason, const UserRef& user) const;
    StockCountItem update_count_item(std::int64_t count_id, std::int64_t product_id,
                                     std::int64_t physical_qty, const QString& reason,
                                     const UserRef& user) const;
    bool delete_count_item(std::int64_t count_id, std::int64_t product_id, const UserRef& user) const;
    StockCount complete_count(std::int64_t count_id, const UserRef& user,
                              const std::optional<ApprovalAudit>& approval = std::nullopt) const;
    StockCount cancel_count(std::int64_t count_id, const QString& reason, const UserRef& user) const;
    StockAdjustment create_adjustment(const AdjustmentRequest& request, const UserRef& user,
                                      const std::optional<ApprovalAudit>& approval = std::nullopt) const;

    // What a supervisor approves: the session's items as stored, in item order.
    QJsonObject build_count_context(std::int64_t count_id, const UserRef& user) const;
    // The adjustment against the product as it is now; refuses what the adjustment would refuse.
    QJsonObject build_adjustment_context(std::int64_t product_id, std::int64_t qty_delta,
                                         const QString& adjustment_type, const QString& reason) const;

    std::optional<StockCount> get_count(std::int64_t count_id) const;
    std::optional<StockCountItem> get_count_item(std::int64_t count_id, std::int64_t product_id) const;
    std::vector<StockCountItem> get_count_items(std::int64_t count_id) const;
    std::optional<StockAdjustment> get_adjustment(std::int64_t adjustment_id) const;
    std::vector<StockCount> list_counts(int limit = 100) const;
    std::vector<StockAdjustment> list_adjustments(const QString& adjustment_type = {}, int limit = 100) const;

    // Refuses a physical quantity below zero ("Stok fisik tidak valid.").
    static void require_physical_qty(std::int64_t physical_qty);
    // Type, direction and reason of a direct adjustment, in that order.
    static void validate_adjustment(std::int64_t qty_delta, const QString& adjustment_type,
                                    const QString& reason);
};

}  // namespace talvor
