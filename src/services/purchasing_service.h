/*
 * Declares four purchasing services, each binding one session user to one model and an optional
 * database handle. Every public method is const and checks its permission in the implementation
 * before delegating. PurchaseCostValuationService adds a private role gate and the message that
 * gate throws.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "access/user_session.h"
#include "models/purchase_cost_valuation_model.h"
#include "models/purchase_order_model.h"
#include "models/purchase_receipt_model.h"
#include "models/purchasing.h"
#include "models/supplier_model.h"

namespace talvor {

// Suppliers for the session that owns the service: reads need `purchasing.view`, writes
// `purchasing.manage`; the model admits administrators only.
class SupplierService {
  public:
    // explicit keeps a bare UserRef from converting into a service; db defaults to empty and is
    // handed to the model as given.
    explicit SupplierService(UserRef current_user, std::optional<Database> db = std::nullopt);

    // When code is omitted, the model receives nullopt instead of a caller-chosen code.
    Supplier create(const SupplierFields& fields, const std::optional<QString>& code = std::nullopt) const;
    Supplier update(std::int64_t supplier_id, const SupplierFields& fields) const;
    Supplier deactivate(std::int64_t supplier_id) const;
    std::optional<Supplier> get_by_id(std::int64_t supplier_id) const;
    // By default the model gets an empty keyword and no active filter.
    std::vector<Supplier> list_filtered(const QString& keyword = {},
                                        std::optional<bool> active = std::nullopt) const;

  private:
    UserRef current_user_;
    SupplierModel model_;
};

// Purchase orders: reads need `purchasing.view`, writes `purchasing.manage`.
class PurchaseOrderService {
  public:
    explicit PurchaseOrderService(UserRef current_user, std::optional<Database> db = std::nullopt);

    PurchaseOrder save_draft(const PurchaseOrderDraft& draft) const;
    PurchaseOrder mark_ordered(std::int64_t po_id) const;
    // A cancel without a reason reaches the model with an empty string.
    PurchaseOrder cancel(std::int64_t po_id, const QString& reason = {}) const;
    std::optional<PurchaseOrder> get_by_id(std::int64_t po_id) const;
    std::vector<PurchaseOrder> list_filtered(const PurchaseOrderFilter& filter = {}) const;

  private:
    UserRef current_user_;
    PurchaseOrderModel model_;
};

// Goods receipts: `purchase_receipt.create` to receive, `purchase_receipt.view` to read.
class PurchaseReceiptService {
  public:
    explicit PurchaseReceiptService(UserRef current_user, std::optional<Database> db = std::nullopt);

    PurchaseReceipt create_receipt(const PurchaseReceiptRequest& request) const;
    std::vector<PurchaseOrder> list_receivable_orders() const;
    std::optional<PurchaseOrder> get_order_for_receipt(std::int64_t po_id) const;
    std::optional<PurchaseReceipt> get_by_id(std::int64_t receipt_id) const;
    // When the caller gives no limit, 100 is used.
    std::vector<PurchaseReceipt> list_history(std::int64_t limit = 100) const;

  private:
    UserRef current_user_;
    PurchaseReceiptModel model_;
};

// The purchase cost figures: `inventory_cost.view`, and then administrators only.
class PurchaseCostValuationService {
  public:
    // This is thrown to a user who holds inventory_cost.view but is not an administrator. Being
    // inline static, it is one shared string for every translation unit.
    static inline const QString kAdminOnlyMessage =
        QStringLiteral("Data harga beli hanya tersedia untuk admin.");

    explicit PurchaseCostValuationService(UserRef current_user, std::optional<Database> db = std::nullopt);

    std::vector<CostValuationRow> list_products(const CostValuationFilter& filter = {}) const;
    CostValuationSummary summary(const CostValuationFilter& filter = {}) const;
    // The date bounds are optional texts passed to the model as they are; the service checks no
    // format.
    std::vector<CostHistoryEntry> history(std::int64_t product_id, const std::optional<QString>& date_from = {},
                                          const std::optional<QString>& date_to = {},
                                          std::optional<std::int64_t> supplier_id = {}) const;
    std::vector<std::pair<std::int64_t, QString>> suppliers() const;
    QStringList categories() const;

  private:
    // Each public method calls this before touching the model.
    void require_admin() const;

    UserRef current_user_;
    PurchaseCostValuationModel model_;
};

}  // namespace talvor
