#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "database/base_model.h"

namespace talvor {

// One figure that its ledger does not explain.
struct LedgerDisagreement {
    // PRODUCT_STOCK, MEMBER_POINTS, SALE_PAID, SALE_DEBT, SALE_PAYMENTS, SHIFT_CASH, RETURN_…,
    // DEBT_PAYMENT_CASH, EXPENSE_CASH, RECEIPT_…
    QString kind;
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
    // Each customer return against its lines, its restocking rows, its point rows and its cash refund,
    // and no sale line returned beyond what was sold.
    static std::vector<LedgerDisagreement> check_returns(const Cursor& cursor);
    // Debt payments and operating expenses against the cash book (ledger_check_debts.cpp).
    static std::vector<LedgerDisagreement> check_debt_payments(const Cursor& cursor);
    static std::vector<LedgerDisagreement> check_expenses(const Cursor& cursor);

    // Rows of (id, expected, actual) of `sql`, each a disagreement of `kind` described by `text`
    // ("%1" the id, "%2" expected, "%3" actual).
    static std::vector<LedgerDisagreement> collect_rows(const Cursor& cursor, const QString& kind,
                                                        const QString& sql, const QString& text);
    // Goods receipts: one stock movement per accepted line carrying its base quantity and value, each
    // PO line's received quantity the sum of its accepted receipt lines, each receipt's total its lines;
    // each supplier invoice's outstanding amount from its payments and credit allocations, and each
    // completed supplier return line's stock movement.
    static std::vector<LedgerDisagreement> check_purchase_receipts(const Cursor& cursor);
};

}  // namespace talvor
