#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "access/user_session.h"
#include "database/base_model.h"
#include "models/purchasing.h"

namespace talvor {

// Goods receipts against ordered purchase orders. One receipt is one immediate transaction: the
// receipt and its lines, one stock movement per accepted line through the stock ledger, the products'
// purchase prices, the PO lines' received quantities, the PO's state and the audit rows. Receipts
// never change afterwards.
class PurchaseReceiptModel : public BaseModel {
  public:
    using BaseModel::BaseModel;

    static inline const QString kAdminOnlyMessage = QStringLiteral("Hanya admin yang dapat menerima barang.");
    static inline const QString kAlreadyProcessedMessage = QStringLiteral("Penerimaan ini sudah diproses.");

    PurchaseReceipt create_receipt(const PurchaseReceiptRequest& request, const UserRef& current_user) const;

    // Ordered or partly received POs that have lines, with their sums; newest order date first.
    std::vector<PurchaseOrder> list_receivable_orders() const;
    // One PO with its lines, in any state (the caller checks it).
    std::optional<PurchaseOrder> get_order_for_receipt(std::int64_t po_id) const;
    std::optional<PurchaseReceipt> get_by_id(std::int64_t receipt_id) const;
    // Newest first, at most `limit` (a positive number, "Batas").
    std::vector<PurchaseReceipt> list_history(std::int64_t limit = 100) const;

    // The received_at a receipt stores: the full stored form as given, a bare date at its midnight (UTC),
    // or now when absent; anything else is refused.
    static QString receipt_time(const std::optional<QString>& given);
};

}  // namespace talvor
