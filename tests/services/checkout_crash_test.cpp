/*
 * Runs a separate writer program that books sales into the test database, kills it again and again
 * at arbitrary moments, and then checks what is left. run_crash_rounds drives the rounds and
 * returns how many writers were killed, which sales they reported and the number of the last sale
 * attempted. The database is then checked for integrity, for foreign keys, for ledger agreement
 * and for one whole sale per request key. Finally the interrupted sale is retried in-process with
 * the same key, to show it is booked once whether or not the killed writer had committed it.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QThread>
#include <map>

#include "support/crash_rounds.h"
#include "support/sale_fixtures.h"

// A writer of sales killed at arbitrary instants leaves only whole sales behind, and a checkout
// retried with the key of the interrupted one books it exactly once.
namespace talvor::testing {
namespace {

// The path is fixed at build time when CHECKOUT_CRASH_WRITER is defined, and is otherwise read
// from the environment variable of the same name; the test stops at once if the result is empty.
QString writer_path() {
#ifdef CHECKOUT_CRASH_WRITER
    return QString::fromUtf8(CHECKOUT_CRASH_WRITER);
#else
    return qEnvironmentVariable("CHECKOUT_CRASH_WRITER");
#endif
}

class CheckoutCrashTest : public CheckoutTest {
  protected:
    // The writer sells all three products on every sale, so each committed sale has exactly three
    // lines, which the line count check below relies on.
    std::vector<Product> stock_ = {
        products_.add(QStringLiteral("Beras"), 1000, 700, 1'000'000),
        products_.add(QStringLiteral("Minyak"), 1000, 800.5, 1'000'000),
        products_.add(QStringLiteral("Telur"), 1000, 900, 1'000'000),
    };

    // The request the writer makes for sale n.
    SaleRequest request(std::int64_t n) const {
        // For every n the quantities are 1 + (i + 5) % 3, that is 3, 1 and 2, at 1,000 each, so
        // total and cash are both 6,000. Only the key "crash:n" differs between sales, which is
        // what lets the retry below match the interrupted sale.
        SaleRequest request;
        for (std::size_t i = 0; i < stock_.size(); ++i) {
            CartItem item;
            item.id = stock_[i].id;
            item.name = QStringLiteral("Barang %1").arg(item.id);
            item.sale_unit = QStringLiteral("pcs");
            item.price = item.regular_price = item.unit_price = 1000;
            item.qty = item.qty_base = 1 + std::int64_t((i + 5) % 3);
            request.items.push_back(item);
            request.total += 1000 * item.qty;
        }
        request.cash = request.total;
        request.request_key = QStringLiteral("crash:%1").arg(n);
        return request;
    }
};

TEST_F(CheckoutCrashTest, KilledWritersLeaveWholeSalesAndRetriesBookOnce) {
    const QString program = writer_path();
    ASSERT_FALSE(program.isEmpty());
    open_shift(kasir_);
    QStringList products;
    for (const Product& product : stock_)
        products << QString::number(product.id);

    // Each round's writer gets the database path, the cashier's id and username, the number of the
    // first sale it should write, and then the three product ids.
    const CrashRounds rounds = run_crash_rounds(program, [&](std::int64_t first) {
        return QStringList{db_.path(), QString::number(kasir_user_.id), kasir_user_.username,
                           QString::number(first)} +
               products;
    });
    const std::int64_t last_attempt = rounds.last_attempt;
    EXPECT_GE(rounds.killed, 20);
    ASSERT_FALSE(rounds.reported.empty());

    EXPECT_EQ(db_.cursor().scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    EXPECT_EQ(db_.cursor().execute(QStringLiteral("PRAGMA foreign_key_check")).fetchall().size(), 0u);
    const std::vector<LedgerDisagreement> disagreements = ledger_disagreements();
    EXPECT_TRUE(disagreements.empty())
        << (disagreements.empty() ? std::string() : disagreements[0].text.toStdString());
    // One sale per key, each with its three lines and one movement per product.
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT COUNT(*) FROM transactions")),
        scalar(QStringLiteral("SELECT COUNT(DISTINCT substr(request_key, 1, instr(request_key, ':SALE:'))) "
                              "FROM inventory_movements WHERE movement_type = 'SALE_OUT'")));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM transaction_items")),
              3 * scalar(QStringLiteral("SELECT COUNT(*) FROM transactions")));

    // The interrupted checkout, retried by hand: the committed sale if it got that far, else one new one.
    const QString first_key = QStringLiteral("crash:%1:SALE:%2").arg(last_attempt).arg(stock_[0].id);
    // Movement keys are the sale key followed by ":SALE:" and the product id; the per-key count
    // above cuts them back to that sale key with substr and instr. If a movement for the last
    // sale's first product exists, its reference_id is the committed sale; COALESCE turns no row
    // into 0, meaning the writer died before committing.
    const std::int64_t committed =
        scalar(QStringLiteral(
                   "SELECT COALESCE(MAX(reference_id), 0) FROM inventory_movements WHERE request_key = ?"),
               {first_key});
    const std::int64_t sales_before = scalar(QStringLiteral("SELECT COUNT(*) FROM transactions"));
    const SaleResult retried = TransactionService(kasir_).create(request(last_attempt));
    ASSERT_TRUE(retried.ok()) << retried.error.value_or(QString()).toStdString();
    // A replay is expected exactly when that movement was found. The second call below must replay
    // in either case, because by then the sale exists.
    EXPECT_EQ(retried.replayed, committed != 0);
    if (committed != 0) {
        EXPECT_EQ(*retried.transaction_id, committed);
    }
    const SaleResult again = TransactionService(kasir_).create(request(last_attempt));
    EXPECT_TRUE(again.replayed);
    EXPECT_EQ(again.transaction_id, retried.transaction_id);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM transactions")),
              sales_before + (committed != 0 ? 0 : 1));
    EXPECT_TRUE(ledger_disagreements().empty());
}

}  // namespace
}  // namespace talvor::testing
