#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#include "access/user_session.h"
#include "database/base_model.h"
#include "models/purchasing.h"

namespace talvor {

// Purchase orders: a draft is edited freely, marking it ordered freezes what was ordered, and it is
// then received (PurchaseReceiptModel) or cancelled. Writers require an administrator, run in one
// immediate transaction each and write their audit row on the same cursor.
class PurchaseOrderModel : public BaseModel {
  public:
    using BaseModel::BaseModel;

    static inline const QString kAdminOnlyMessage =
        QStringLiteral("Hanya admin yang dapat mengelola Purchase Order.");

    // Without `po_id` a new draft numbered "PO-" + order date + "-" + four digits; with it that draft's
    // supplier, dates, notes and lines replaced (its number stays).
    PurchaseOrder save_draft(const PurchaseOrderDraft& draft, const UserRef& current_user) const;
    PurchaseOrder mark_ordered(std::int64_t po_id, const UserRef& current_user) const;
    // A reason is required unless the PO is a draft.
    PurchaseOrder cancel(std::int64_t po_id, const QString& reason, const UserRef& current_user) const;

    // With the supplier's code and name and the lines in id order.
    std::optional<PurchaseOrder> get_by_id(std::int64_t po_id) const;
    // Newest order date first, then highest id; with item counts and quantity sums, without lines.
    std::vector<PurchaseOrder> list_filtered(const PurchaseOrderFilter& filter = {}) const;

    // The PO with its lines as read on `cursor` (inside a writer's transaction).
    static std::optional<PurchaseOrder> read_with_cursor(Cursor& cursor, std::int64_t po_id);
    // POs of the given statuses that have lines, with their sums; for the receipt screen.
    std::vector<PurchaseOrder> list_with_lines_in(const QStringList& statuses) const;
};

}  // namespace talvor
