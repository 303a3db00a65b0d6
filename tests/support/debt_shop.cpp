/*
 * Helpers for DebtShopTest. debt_sale adds a fresh product priced at the sale's total and checks
 * it out to the fixture member with an optional Cash row and a Hutang row. expense and payment
 * fill request structs with test defaults. snapshot turns every table named by table_counts into
 * sorted text, so two snapshots are equal exactly when their rows are, whatever the row order.
 */
#include "support/debt_shop.h"

#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace talvor::testing {

std::int64_t DebtShopTest::debt_sale(const UserRef& seller, Rupiah cash_part, Rupiah debt_part) {
    ProductFields fields;
    // Each sale gets its own product, named and priced by the total: cash 20000 plus debt 30000
    // gives "Barang 50000" at 50000.
    fields.name = u"Barang %1"_s.arg(cash_part + debt_part);
    fields.price = cash_part + debt_part;
    fields.cost_price = 1;
    // A stock of 10 covers the single unit put in the cart.
    const Product product = products_.add(fields, 10);
    put(product, 1);
    CheckoutPayment paying = cash(0);
    paying.member = member(member_id_);
    std::vector<PaymentRow> rows;
    // With no cash part, the sale is paid wholly by the Hutang row.
    if (cash_part > 0) rows.push_back({u"Cash"_s, cash_part, std::nullopt});
    rows.push_back({u"Hutang"_s, debt_part, std::nullopt});
    paying.payments = rows;
    // The tendered cash equals the cash part, so no change is due.
    paying.cash = QVariant::fromValue<qint64>(cash_part);
    const CheckoutOutcome outcome = pay(seller, paying);
    EXPECT_TRUE(outcome.ok) << outcome.message.value_or(QString()).toStdString();
    // Returns 0 when the outcome carries no result; the EXPECT above has already reported a failed
    // checkout.
    return outcome.result ? outcome.result->transaction_id : 0;
}

std::int64_t DebtShopTest::category(const QString& code) {
    return scalar(u"SELECT id FROM expense_categories WHERE code = ?"_s, {code});
}

ExpenseFields DebtShopTest::expense(std::int64_t category_id, Rupiah amount, const QString& method,
                                    const QString& description) {
    ExpenseFields fields;
    fields.category_id = category_id;
    fields.expense_date = u"2025-05-05"_s;
    fields.description = description;
    fields.amount = amount;
    fields.payment_method = method;
    return fields;
}

DebtPaymentRequest DebtShopTest::payment(std::int64_t sale_id, Rupiah amount, const QString& method) {
    DebtPaymentRequest request;
    request.transaction_id = sale_id;
    request.amount = amount;
    request.payment_method = method;
    return request;
}

std::map<QString, QString> DebtShopTest::snapshot() {
    std::map<QString, QString> tables;
    // Only the table names are used; the counts are ignored.
    for (const auto& [name, count] : table_counts()) {
        QStringList rows;
        for (const Row& row : db_.cursor().execute(u"SELECT * FROM \"%1\""_s.arg(name)).fetchall()) {
            QStringList values;
            for (int i = 0; i < row.size(); ++i)
                values << (row.at(i).isNull() ? u"NULL"_s : row.at(i).toString());
            rows << values.join(u'|');
        }
        // Sorting makes the text independent of the order in which SELECT returns rows.
        rows.sort();
        tables[name] = rows.join(u'\n');
    }
    return tables;
}

}  // namespace talvor::testing
