#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "database/connection.h"
#include "models/transaction_model.h"

using namespace talvor;
using namespace Qt::Literals::StringLiterals;

namespace {

struct DatedInvoice {
    QString invoice;
    QString created_at;  // UTC
};

// The next invoice of the shop day of 5 May 2025 (17:00 UTC on the 4th to 17:00 UTC on the 5th) over a
// sales table holding `sales`.
QString next_invoice(const std::vector<DatedInvoice>& sales) {
    QTemporaryDir dir;
    auto connection = Connection::open(QDir(dir.path()).filePath(u"invoices.db"_s));
    Cursor cursor(connection);
    cursor.executescript(
        u"CREATE TABLE transactions (id INTEGER PRIMARY KEY, invoice TEXT UNIQUE, created_at TIMESTAMP);"
        u"CREATE INDEX idx_transactions_invoice ON transactions(invoice);"
        u"CREATE INDEX idx_transactions_created_at ON transactions(created_at);"_s);
    for (const DatedInvoice& sale : sales) {
        cursor.execute(u"INSERT INTO transactions (invoice, created_at) VALUES (?, ?)"_s,
                       {sale.invoice.isNull() ? QVariant() : QVariant(sale.invoice), sale.created_at});
    }
    return TransactionModel::generate_invoice(cursor, QDateTime(QDate(2025, 5, 5), QTime(9, 0), Qt::UTC));
}

std::vector<DatedInvoice> day_sales(const QString& day, const QString& created_on, int count) {
    std::vector<DatedInvoice> sales;
    for (int i = 1; i <= count; ++i)
        sales.push_back({u"INV-%1-%2"_s.arg(day).arg(i, 6, 10, QChar(u'0')), created_on + u" 03:00:00"_s});
    return sales;
}

std::vector<DatedInvoice> joined(std::vector<DatedInvoice> a, const std::vector<DatedInvoice>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The number follows the greatest invoice among the day's sales, however many sales of other days sort
// above it: a few (found walking down from the top) or many (found by the day's own rows).
TEST(InvoiceNumberTest, FollowsTheGreatestInvoiceOfTheShopDay) {
    const std::vector<DatedInvoice> today = day_sales(u"20250505"_s, u"2025-05-05"_s, 3);
    const struct Case {
        const char* name;
        std::vector<DatedInvoice> sales;
        QString expected;
    } cases[] = {
        {"first sale of the day", day_sales(u"20250504"_s, u"2025-05-04"_s, 4), u"INV-20250505-000001"_s},
        {"after the day's sales", joined(day_sales(u"20250504"_s, u"2025-05-04"_s, 4), today),
         u"INV-20250505-000004"_s},
        {"a few sales dated later sort above", joined(today, day_sales(u"20250506"_s, u"2025-05-06"_s, 5)),
         u"INV-20250505-000004"_s},
        {"many sales dated later sort above", joined(today, day_sales(u"20250506"_s, u"2025-05-06"_s, 40)),
         u"INV-20250505-000004"_s},
        {"only later sales", day_sales(u"20250506"_s, u"2025-05-06"_s, 40), u"INV-20250505-000001"_s},
        // 16:59 UTC on the 5th is still the 5th; 17:00 is the 6th.
        {"the day ends at five in the evening UTC",
         {{u"INV-20250505-000007"_s, u"2025-05-05 16:59:59"_s},
          {u"INV-20250506-000001"_s, u"2025-05-05 17:00:00"_s}},
         u"INV-20250505-000008"_s},
        // A greatest invoice without a number after its last "-": the day's sales are counted.
        {"greatest invoice not numbered", joined(today, {{u"INV-20250505-X"_s, u"2025-05-05 04:00:00"_s}}),
         u"INV-20250505-000005"_s},
        {"sales without an invoice", joined(today, {{QString(), u"2025-05-05 05:00:00"_s}}),
         u"INV-20250505-000004"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(next_invoice(c.sales), c.expected);
    }
}

}  // namespace
