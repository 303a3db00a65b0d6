/*
 * Drives whole checkouts through the shared checkout fixture and checks, row by row, what a sale
 * leaves in the database: the header, payment rows, item lines, stock and cash movements, member
 * points and audit entries. Each test opens a shift, fills cart_ with put, and pays through pay or
 * TransactionService::create. It then reads tables back through the cursor or scalar. Snapshots
 * from table_counts taken before and after a call prove that a sale added exactly the expected
 * rows, or none at all. Money is asserted in whole rupiah, and the longer tests end with the
 * fixture's ledger_disagreements cross-check.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "support/sale_fixtures.h"
#include "utils/clock.h"
#include "utils/time_utils.h"

namespace talvor::testing {
namespace {

// Adds two products whose prices exercise pack selling and a fractional purchase cost, plus a
// helper that turns a table_counts snapshot into per-table row growth.
class CheckoutSaleTest : public CheckoutTest {
  protected:
    // Tea bought at 36,000 per box of 12 (3,000 each); sugar whose cost has a fraction of a rupiah.
    Product teh_ =
        products_.add_with_pack(QStringLiteral("Teh"), QStringLiteral("dus"), 12, 36000, 4000, 100);
    // Sugar sells at 16,000 with 10 in stock; its 12,500.4 cost appears as 12,500 on every stored
    // row checked below.
    Product gula_ = products_.add(QStringLiteral("Gula"), 16000, 12500.4, 10);

    // Returns the difference for each table whose current count differs from the snapshot. A table
    // absent from before counts as 0, and unchanged tables are left out. For example, transactions
    // going from 4 to 5 gives {transactions: 1}, so comparing against a full expected map also
    // proves that no other table changed.
    std::map<QString, std::int64_t> grown_since(const std::map<QString, std::int64_t>& before) {
        std::map<QString, std::int64_t> grown;
        for (const auto& [table, count] : table_counts()) {
            const auto it = before.find(table);
            const std::int64_t was = it == before.end() ? 0 : it->second;
            if (count != was) grown[table] = count - was;
        }
        return grown;
    }
};

// A member sale of 2 loose tea, 1 box of tea and 3 sugar. It is paid 44,000 by QRIS and 60,000 in
// cash from 100,000 tendered, under request key bayar-1.
TEST_F(CheckoutSaleTest, AWorkedSaleWritesEveryLedgerRowByRow) {
    const Shift shift = open_shift(kasir_);
    const std::int64_t member_id = add_member(QStringLiteral("Bu Sari"));
    put(teh_, 2);
    put(teh_, 1, QStringLiteral("pack"));
    put(gula_, 3);
    CheckoutPayment payment = cash(100000);
    payment.member = member(member_id);
    payment.customer_name = QStringLiteral("Bu Sari");
    payment.payments = std::vector<PaymentRow>{{QStringLiteral("QRIS"), 44000, QStringLiteral("QR-77")},
                                               {QStringLiteral("Cash"), 60000, std::nullopt}};
    // This key reappears, extended per product, as the request_key of each inventory movement.
    payment.request_key = QStringLiteral("bayar-1");
    // Taken after the member and cart are set up, so only the checkout's own writes are counted.
    const auto before = table_counts();

    const CheckoutOutcome outcome = pay(kasir_, payment);
    ASSERT_TRUE(outcome.ok) << outcome.message.value_or(QString()).toStdString();
    const CheckoutResult& sale = *outcome.result;
    // A successful pay leaves the cart empty.
    EXPECT_TRUE(cart_.is_empty());

    // Costs: tea 3,000 × 14, sugar 12,500 × 3 (the fraction never blocks a sale); total 104,000.
    const std::map<QString, std::int64_t> expected_rows{
        {QStringLiteral("transactions"), 1},
        {QStringLiteral("transaction_payments"), 2},
        {QStringLiteral("transaction_items"), 3},
        {QStringLiteral("inventory_movements"), 2},
        {QStringLiteral("cash_movements"), 1},
        {QStringLiteral("member_point_ledger"), 1},
        {QStringLiteral("transaction_point_summaries"), 1},
        {QStringLiteral("audit_logs"), 3},
    };
    // Three item lines produce only two inventory movements, because both tea lines leave stock as
    // one movement of 14 base units. The three audit rows are the sale, its cash movement and its
    // points, as checked further down.
    EXPECT_EQ(grown_since(before), expected_rows);

    Cursor& c = db_.cursor();
    const Row header =
        c.execute(
             QStringLiteral("SELECT invoice, total, cash, change_amount, payment_method, paid_amount, "
                            "customer_name, debt_amount, payment_status, member_id, member_name, "
                            "member_points_before, member_points_earned, member_points_after, gross_profit, "
                            "total_item, created_at, shift_id FROM transactions WHERE id = ?"),
             {QVariant::fromValue(sale.transaction_id)})
            .fetchone()
            .value();
    c.reset();
    // Change is 100,000 tendered minus the 60,000 cash part, which is 40,000. Two methods make the
    // header Split. total_item counts base units: 2 + 12 + 3 = 17. Gross profit is 2,000 + 12,000
    // + 10,500 = 24,500. The member starts at 0 points and earns 2,450.
    const QVariantList expected_header{QStringLiteral("INV-20250505-000001"),
                                       104000,
                                       100000,
                                       40000,
                                       QStringLiteral("Split"),
                                       104000,
                                       QStringLiteral("Bu Sari"),
                                       0,
                                       QStringLiteral("PAID"),
                                       QVariant::fromValue(member_id),
                                       QStringLiteral("Bu Sari"),
                                       0,
                                       2450,
                                       2450,
                                       24500,
                                       17,
                                       QStringLiteral("2025-05-05 07:30:00"),
                                       QVariant::fromValue(shift.id)};
    // Money columns are REAL in older schemas: compared as whole numbers.
    for (int i = 0; i < expected_header.size(); ++i) {
        // Text columns are compared as strings and every other column through toLongLong, so a
        // REAL 104000.0 still equals 104000.
        if (expected_header[i].typeId() == QMetaType::QString) {
            EXPECT_EQ(header.at(i).toString(), expected_header[i].toString()) << "column " << i;
        } else {
            EXPECT_EQ(header.at(i).toLongLong(), expected_header[i].toLongLong()) << "column " << i;
        }
    }

    const std::vector<Row> payments =
        c.execute(QStringLiteral("SELECT payment_method, amount, reference_number FROM transaction_payments "
                                 "WHERE transaction_id = ? ORDER BY id"),
                  {QVariant::fromValue(sale.transaction_id)})
            .fetchall();
    ASSERT_EQ(payments.size(), 2u);
    EXPECT_EQ(payments[0].at(0).toString(), QStringLiteral("Cash"));  // canonical order, not the typed one
    EXPECT_EQ(payments[0].at(1).toLongLong(), 60000);
    EXPECT_EQ(payments[1].at(0).toString(), QStringLiteral("QRIS"));
    // The QRIS reference number is kept on its own row; the Cash row was given none.
    EXPECT_EQ(payments[1].at(2).toString(), QStringLiteral("QR-77"));

    const std::vector<Row> lines =
        c.execute(QStringLiteral(
                      "SELECT product_id, sale_unit, price, qty, qty_base, cost_price, subtotal, profit, "
                      "purchase_price_base_snapshot FROM transaction_items WHERE transaction_id = ? "
                      "ORDER BY id"),
                  {QVariant::fromValue(sale.transaction_id)})
            .fetchall();
    // Each row is product_id, then price, qty, qty_base, cost_price, subtotal and profit. For the
    // box line, 1 box is 12 base units at cost 3,000, so the subtotal is 48,000 and the profit is
    // 48,000 − 36,000 = 12,000. For sugar, 3 × (16,000 − 12,500) = 10,500.
    const std::vector<std::vector<qint64>> expected_lines{
        {teh_.id, 4000, 2, 2, 3000, 8000, 2000},
        {teh_.id, 48000, 1, 12, 3000, 48000, 12000},
        {gula_.id, 16000, 3, 3, 12500, 48000, 10500},
    };
    ASSERT_EQ(lines.size(), 3u);
    const QStringList units{QStringLiteral("pcs"), QStringLiteral("dus"), QStringLiteral("pcs")};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::vector<qint64>& want = expected_lines[i];
        EXPECT_EQ(lines[i].at(0).toLongLong(), want[0]);
        EXPECT_EQ(lines[i].at(1).toString(), units[int(i)]);
        // want[1..6] map to result columns 2..7, one place past their index, because column 1 is
        // the text sale_unit checked just above.
        for (int k = 1; k < 7; ++k)
            EXPECT_EQ(lines[i].at(k + 1).toLongLong(), want[std::size_t(k)])
                << "line " << i << " field " << k;
        // purchase_price_base_snapshot must match cost_price, which is want[4].
        EXPECT_EQ(lines[i].at(8).toLongLong(), want[4]);
    }

    // Filtered to SALE_OUT and ordered by id, tea's movement comes first and sugar's second.
    const std::vector<Row> moves =
        c.execute(QStringLiteral(
                      "SELECT product_id, movement_type, direction, qty_base, qty_before, qty_after, "
                      "value_delta, unit_cost_snapshot, note, request_key, reference_type, reference_id, "
                      "created_at FROM inventory_movements WHERE movement_type = 'SALE_OUT' ORDER BY id"))
            .fetchall();
    ASSERT_EQ(moves.size(), 2u);
    // One key per product: the sale's request key, the SALE tag and the product id.
    const QString teh_key = QStringLiteral("bayar-1:SALE:%1").arg(teh_.id);
    EXPECT_EQ(moves[0].at(0).toLongLong(), teh_.id);
    EXPECT_EQ(moves[0].at(2).toString(), QStringLiteral("OUT"));
    // 14 base units is 2 loose plus 12 in the box. That leaves 100 − 14 = 86, and the value_delta
    // is −14 × 3,000 = −42,000.
    EXPECT_EQ(moves[0].at(3).toLongLong(), 14);
    EXPECT_EQ(moves[0].at(4).toLongLong(), 100);
    EXPECT_EQ(moves[0].at(5).toLongLong(), 86);
    EXPECT_EQ(moves[0].at(6).toLongLong(), -42000);
    EXPECT_EQ(moves[0].at(8).toString(), QStringLiteral("Penjualan INV-20250505-000001"));
    EXPECT_EQ(moves[0].at(9).toString(), teh_key);
    EXPECT_EQ(moves[0].at(10).toString(), QStringLiteral("transaction"));
    EXPECT_EQ(moves[0].at(11).toLongLong(), sale.transaction_id);
    // Sugar's value_delta is −3 × 12,500 = −37,500, and its movement carries the same created_at
    // as the sale header.
    EXPECT_EQ(moves[1].at(6).toLongLong(), -37500);
    EXPECT_EQ(moves[1].at(12).toString(), QStringLiteral("2025-05-05 07:30:00"));
    EXPECT_EQ(ProductService(admin_).get_by_id(teh_.id)->stock, 86);
    EXPECT_EQ(ProductService(admin_).get_by_id(gula_.id)->stock, 7);

    // Only the cash part reaches the drawer, not what was tendered.
    EXPECT_EQ(scalar(QStringLiteral("SELECT amount FROM cash_movements WHERE movement_type = 'SALE_CASH' "
                                    "AND reference_id = ? AND shift_id = ?"),
                     {QVariant::fromValue(sale.transaction_id), QVariant::fromValue(shift.id)}),
              60000);
    EXPECT_EQ(scalar(QStringLiteral("SELECT points_delta FROM member_point_ledger WHERE transaction_id = ? "
                                    "AND event_type = 'SALE_EARN'"),
                     {QVariant::fromValue(sale.transaction_id)}),
              2450);
    // The member's totals add the sale's total and gross profit. The balance equals the points
    // earned because it started at 0.
    const Member after = member(member_id);
    EXPECT_EQ(after.points_balance, 2450);
    EXPECT_EQ(after.total_spent, 104000);
    EXPECT_EQ(after.total_profit, 24500);

    // record_id is bound as text, formatted with QString::number.
    const QString audit = c.scalar(QStringLiteral("SELECT new_value FROM audit_logs WHERE action = "
                                                  "'TRANSACTION_SUCCESS' AND record_id = ?"),
                                   {QString::number(sale.transaction_id)})
                              .toString();
    // new_value holds a JSON object, and it must reference the cash movement id that the sale
    // returned.
    const QJsonObject value = QJsonDocument::fromJson(audit.toUtf8()).object();
    EXPECT_EQ(value.value(QStringLiteral("total")).toInteger(), 104000);
    EXPECT_EQ(value.value(QStringLiteral("earned_points")).toInteger(), 2450);
    EXPECT_EQ(value.value(QStringLiteral("cash_movement_id")).toInteger(), *sale.cash_movement_id);
    // These are the other two audit rows of this sale, both written under the cashier's user id.
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT COUNT(*) FROM audit_logs WHERE action IN ('CASH_MOVEMENT_CREATE', "
                              "'POINTS_EARN') AND user_id = ?"),
               {QVariant::fromValue(kasir_user_.id)}),
        2);

    // The returned result repeats the stored header. With no promotion, both the catalogue
    // subtotal and the subtotal after promo are 104,000.
    EXPECT_EQ(sale.invoice, QStringLiteral("INV-20250505-000001"));
    EXPECT_EQ(sale.total, 104000);
    EXPECT_EQ(sale.change, 40000);
    EXPECT_EQ(sale.payment_method, QStringLiteral("Split"));
    EXPECT_EQ(sale.total_item, 17);
    EXPECT_EQ(sale.member_points_after, 2450);
    EXPECT_EQ(sale.gross_profit, 24500);
    EXPECT_EQ(sale.catalog_subtotal, 104000);
    EXPECT_EQ(sale.subtotal_after_promo, 104000);
    EXPECT_EQ(sale.shift_id, shift.id);
    EXPECT_EQ(sale.items.size(), 3u);
    // The fixture's ledger cross-check finds no disagreement after the sale.
    EXPECT_TRUE(ledger_disagreements().empty());
}

// The same SaleRequest is sent twice. The second call carries the same request_key and must come
// back marked replayed, with the first sale's id and invoice, without writing anything.
TEST_F(CheckoutSaleTest, AReplayedRequestKeyReturnsTheFirstSale) {
    open_shift(kasir_);
    put(gula_, 2);
    SaleRequest request;
    // The request is built straight from the cart: 2 sugar at 16,000 make the 32,000 total.
    request.items = cart_.get_items();
    request.total = 32000;
    request.cash = 50000;
    request.request_key = QStringLiteral("sekali-saja");
    const SaleResult first = TransactionService(kasir_).create(request);
    ASSERT_TRUE(first.ok()) << first.error.value_or(QString()).toStdString();
    const auto after_first = table_counts();

    const SaleResult again = TransactionService(kasir_).create(request);
    ASSERT_TRUE(again.ok());
    EXPECT_TRUE(again.replayed);
    EXPECT_EQ(again.transaction_id, first.transaction_id);
    EXPECT_EQ(again.summary.invoice, first.summary.invoice);
    // The replayed summary still reports 50,000 − 32,000 = 18,000 in change.
    EXPECT_EQ(again.summary.change_amount, 18000);
    EXPECT_EQ(table_counts(), after_first);
    // Stock fell only once: 10 − 2 = 8.
    EXPECT_EQ(ProductService(admin_).get_by_id(gula_.id)->stock, 8);
}

// Times are given in UTC. A shop day runs from 17:00 UTC to 16:59:59 UTC the next day, so 16:59:59
// on 5 May still takes invoice 000003 of 5 May. 17:00 opens 6 May and restarts the sequence at
// 000001.
TEST_F(CheckoutSaleTest, InvoicesCountPerShopDayWhichStartsAtFiveInTheEveningUtc) {
    open_shift(kasir_);
    struct Sale {
        QDateTime at;
        QString invoice;
    };
    const Sale sales[] = {
        {QDateTime(QDate(2025, 5, 5), QTime(7, 30), Qt::UTC), QStringLiteral("INV-20250505-000001")},
        {QDateTime(QDate(2025, 5, 5), QTime(12, 0), Qt::UTC), QStringLiteral("INV-20250505-000002")},
        {QDateTime(QDate(2025, 5, 5), QTime(16, 59, 59), Qt::UTC), QStringLiteral("INV-20250505-000003")},
        // 00:00 WIB on 6 May.
        {QDateTime(QDate(2025, 5, 5), QTime(17, 0), Qt::UTC), QStringLiteral("INV-20250506-000001")},
        {QDateTime(QDate(2025, 5, 6), QTime(16, 59, 59), Qt::UTC), QStringLiteral("INV-20250506-000002")},
    };
    for (const Sale& s : sales) {
        // The clock is pinned to s.at before each sale, so both the invoice date and created_at
        // derive from it.
        Clock::pin(s.at);
        // One sugar paid exactly. The five sales fit within sugar's stock of 10.
        put(gula_, 1);
        const CheckoutOutcome outcome = pay(kasir_, cash(16000));
        ASSERT_TRUE(outcome.ok) << outcome.message.value_or(QString()).toStdString();
        EXPECT_EQ(outcome.result->invoice, s.invoice);
        // The invoice's day and the sale's time come from one reading of the clock.
        EXPECT_EQ(outcome.result->created_at, to_db_string(s.at));
    }
}

// Table-driven test. Each case sells one 50,000 bag of rice and checks how the payment becomes
// stored cash, change, paid, debt, method, status, payment rows and drawer amount.
TEST_F(CheckoutSaleTest, PaymentFormsSettleChangeRowsAndCash) {
    open_shift(kasir_);
    const std::int64_t member_id = add_member(QStringLiteral("Pak Budi"));
    struct Case {
        const char* name;
        CheckoutPayment payment;
        // stored_cash is the header's cash column, which can differ from the typed cash. paid
        // excludes any debt.
        Rupiah stored_cash, change, paid, debt;
        QString method, status;
        std::vector<PaymentRow> rows;
        std::optional<Rupiah> drawer;  // the cash movement, if any
    };
    // Takes the payment by value, applies the modifier and returns the changed copy, so each case
    // can be built inline in the const array.
    const auto with = [](CheckoutPayment p, auto change) {
        change(p);
        return p;
    };
    const Case cases[] = {
        {"split with change",
         with(cash(50000),
              [](CheckoutPayment& p) {
                  // 50,000 tendered against a 30,000 cash part leaves 20,000 change, and only
                  // 30,000 reaches the drawer.
                  p.payments = std::vector<PaymentRow>{{QStringLiteral("Cash"), 30000, std::nullopt},
                                                       {QStringLiteral("QRIS"), 20000, std::nullopt}};
              }),
         50000,
         20000,
         50000,
         0,
         QStringLiteral("Split"),
         QStringLiteral("PAID"),
         {{QStringLiteral("Cash"), 30000, std::nullopt}, {QStringLiteral("QRIS"), 20000, std::nullopt}},
         30000},
        {"cash with change",
         cash(60000),
         60000,
         10000,
         50000,
         0,
         QStringLiteral("Cash"),
         QStringLiteral("PAID"),
         {{QStringLiteral("Cash"), 50000, std::nullopt}},
         50000},
        {"qris ignores typed cash",
         with(cash(999999), [](CheckoutPayment& p) { p.payment_method = QStringLiteral("QRIS"); }),
         50000,
         0,
         50000,
         0,
         QStringLiteral("QRIS"),
         QStringLiteral("PAID"),
         {{QStringLiteral("QRIS"), 50000, std::nullopt}},
         std::nullopt},
        {"part on debt",
         with(cash(20000),
              [](CheckoutPayment& p) {
                  // With Hutang chosen, the 20,000 typed cash becomes a Cash row and the remaining
                  // 30,000 a Hutang row, so the sale is Split and PARTIAL.
                  p.payment_method = QStringLiteral("Hutang");
                  p.customer_name = QStringLiteral("Bu Ani");
              }),
         20000,
         0,
         20000,
         30000,
         QStringLiteral("Split"),
         QStringLiteral("PARTIAL"),
         {{QStringLiteral("Cash"), 20000, std::nullopt}, {QStringLiteral("Hutang"), 30000, std::nullopt}},
         20000},
        {"all on debt",
         with(cash(0),
              [](CheckoutPayment& p) {
                  // With no cash, the whole 50,000 becomes a single Hutang row with status UNPAID,
                  // and no drawer movement is made.
                  p.payment_method = QStringLiteral("Hutang");
                  p.customer_name = QStringLiteral("Bu Ani");
              }),
         0,
         0,
         0,
         50000,
         QStringLiteral("Hutang"),
         QStringLiteral("UNPAID"),
         {{QStringLiteral("Hutang"), 50000, std::nullopt}},
         std::nullopt},
        // A member stands in for a customer name on a debt row.
        {"debt row of a member",
         with(cash(0),
              [&](CheckoutPayment& p) {
                  // Given rows are stored as typed: 10,000 by transfer counts as paid and 40,000
                  // as debt. With no cash part, the stored cash is 0 and no drawer movement is
                  // made.
                  p.member = member(member_id);
                  p.payments = std::vector<PaymentRow>{{QStringLiteral("Transfer"), 10000, std::nullopt},
                                                       {QStringLiteral("Hutang"), 40000, std::nullopt}};
              }),
         0,
         0,
         10000,
         40000,
         QStringLiteral("Split"),
         QStringLiteral("PARTIAL"),
         {{QStringLiteral("Transfer"), 10000, std::nullopt}, {QStringLiteral("Hutang"), 40000, std::nullopt}},
         std::nullopt},
    };
    // Added after the cases are built; 100 in stock covers one bag per case.
    const Product beras = products_.add(QStringLiteral("Beras"), 50000, 40000, 100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put(beras, 1);
        const CheckoutOutcome outcome = pay(kasir_, c.payment);
        ASSERT_TRUE(outcome.ok) << outcome.message.value_or(QString()).toStdString();
        const CheckoutResult& sale = *outcome.result;
        EXPECT_EQ(sale.cash, c.stored_cash);
        EXPECT_EQ(sale.change, c.change);
        EXPECT_EQ(sale.paid_amount, c.paid);
        EXPECT_EQ(sale.debt_amount, c.debt);
        EXPECT_EQ(sale.payment_method, c.method);
        EXPECT_EQ(sale.payment_status, c.status);
        EXPECT_EQ(sale.payments, c.rows);
        // A drawer movement exists exactly when the case expects one, and then holds the cash part
        // rather than the tendered amount.
        EXPECT_EQ(sale.cash_movement_id.has_value(), c.drawer.has_value());
        if (c.drawer) {
            EXPECT_EQ(scalar(QStringLiteral("SELECT amount FROM cash_movements WHERE id = ?"),
                             {QVariant::fromValue(*sale.cash_movement_id)}),
                      *c.drawer);
        }
    }
    EXPECT_TRUE(ledger_disagreements().empty());
}

}  // namespace
}  // namespace talvor::testing
