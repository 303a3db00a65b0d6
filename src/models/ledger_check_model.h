#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "database/base_model.h"

namespace talvor {

// One figure that its ledger does not explain.
struct LedgerDisagreement {
    QString kind;  // PRODUCT_STOCK, MEMBER_POINTS, SALE_PAID, SALE_DEBT, SALE_PAYMENTS, SHIFT_CASH, RECEIPT_…
    std::int64_t id = 0;
    std::int64_t expected = 0;  // what the ledger adds up to
    std::int64_t actual = 0;    // what the record holds
    QString text;
};

// Read-only cross-checks between the running figures and the ledgers they come from: a product's
// stock and its stock movements, a member's points and the sales and returns that moved them, a
// sale's paid and debt amounts and its payment rows, a closed shift's expected cash and its cash book.
// An empty answer means every figure is explained.
class LedgerCheckModel : public BaseModel {
  public:
    using BaseModel::BaseModel;

    std::vector<LedgerDisagreement> run() const { return run(cursor()); }
    // Through any cursor, such as one on a read-only connection of a thread of its own. Each check is one
    // statement, so it sees one moment of the ledgers even while sales go on.
    static std::vector<LedgerDisagreement> run(const Cursor& cursor);

    static std::vector<LedgerDisagreement> check_stock(const Cursor& cursor);
    static std::vector<LedgerDisagreement> check_points(const Cursor& cursor);
    static std::vector<LedgerDisagreement> check_sales(const Cursor& cursor);
    static std::vector<LedgerDisagreement> check_shifts(const Cursor& cursor);
    // Goods receipts: one stock movement per accepted line carrying its base quantity and value, each
    // PO line's received quantity the sum of its accepted receipt lines, each receipt's total its lines;
    // each supplier invoice's outstanding amount from its payments and credit allocations, and each
    // completed supplier return line's stock movement.
    static std::vector<LedgerDisagreement> check_purchase_receipts(const Cursor& cursor);
};

}  // namespace talvor
