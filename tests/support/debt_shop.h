#pragma once

#include <QString>
#include <cstdint>
#include <map>
#include <optional>

#include "services/debt_service.h"
#include "services/operating_expense_service.h"
#include "support/sale_fixtures.h"

// A shop where members buy on debt and pay it off, and where running costs are booked: the checkout
// shop with a product, a member, the debt and expense services, and a snapshot of every table so a test
// can show that a refusal changed nothing.
namespace talvor::testing {

class DebtShopTest : public CheckoutTest {
  protected:
    Product beras_ = products_.add(QStringLiteral("Beras"), 100000, 80000, 1000);
    std::int64_t member_id_ = add_member(QStringLiteral("Bu Ani"));

    // A sale of `cash_part + debt_part` by `seller` in the seller's open shift: the cash part in cash,
    // the rest on the member's debt. Returns the sale id.
    std::int64_t debt_sale(const UserRef& seller, Rupiah cash_part, Rupiah debt_part);

    DebtService debts(const UserRef& user) const { return DebtService(user); }
    OperatingExpenseService expenses(const UserRef& user) const { return OperatingExpenseService(user); }
    // A category id by its code (the seeded ones: LISTRIK, AIR, ...).
    std::int64_t category(const QString& code);
    static ExpenseFields expense(std::int64_t category_id, Rupiah amount,
                                 const QString& method = QStringLiteral("Cash"),
                                 const QString& description = QStringLiteral("Listrik toko"));
    static DebtPaymentRequest payment(std::int64_t sale_id, Rupiah amount,
                                      const QString& method = QStringLiteral("Cash"));

    // Every row of every table as text, by table name.
    std::map<QString, QString> snapshot();
};

}  // namespace talvor::testing
