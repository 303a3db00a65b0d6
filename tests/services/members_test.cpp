/*
 * Exercises member records and the member point ledger. It covers the point policy's arithmetic at
 * each bound, balances as ledger sums through sales and returns, summaries derived from older
 * sales, the database's refusal of ledger edits, generated member codes, edits and deletes,
 * history order and cashier lookup. MembersTest writes bare sale, line and return rows with SQL,
 * so that only MemberPointModel and MemberService do the point work. record_sale and book_return
 * wrap each point write in a committed WriteTransaction. Invoice and return numbers come from
 * fixture counters, which some tests read back as history references.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "database/write_transaction.h"
#include "models/member_model.h"
#include "models/member_point_model.h"
#include "services/member_service.h"
#include "support/users_test_fixture.h"

namespace talvor::testing {
namespace {

// Writes go through the admin session; kasir_ serves the checks of what a cashier may or may not
// do and find.
class MembersTest : public UsersDatabaseTest {
  protected:
    void SetUp() override {
        UsersDatabaseTest::SetUp();
        admin_user_ = add_user(QStringLiteral("admin"), QStringLiteral("admin"));
        admin_ = session_for(admin_user_);
        kasir_ = session_for(add_user(QStringLiteral("kasir"), QStringLiteral("kasir")));
    }

    // The argument order differs from MemberBuilder::add, which takes the active flag second. An
    // empty code leaves the member to get a generated one.
    std::int64_t add_member(const QString& name, const QString& phone = {}, const QString& code = {},
                            bool active = true) {
        return MemberBuilder(admin_).add(name, active, phone, code);
    }
    // value() throws if the member does not exist.
    QString code_of(std::int64_t member_id) { return MemberModel().get_by_id(member_id).value().barcode; }

    // A bare sale row: checkout is not what these tests are about.
    std::int64_t add_sale(std::optional<std::int64_t> member_id, std::int64_t total = 100000) {
        // A null member_id stores NULL, giving a sale without a member. Invoices run INV-1, INV-2
        // and on from sales_, and the history test reads the first one back.
        cursor().execute(
            QStringLiteral("INSERT INTO transactions (invoice, total, cash, change_amount, member_id, "
                           "created_at) VALUES (?, ?, ?, 0, ?, '2025-05-05 07:00:00')"),
            {QStringLiteral("INV-%1").arg(++sales_), QVariant::fromValue(total), QVariant::fromValue(total),
             member_id ? QVariant::fromValue(*member_id) : QVariant()});
        return cursor().lastrowid();
    }
    // A sale of an older version, whose points live only in its own columns.
    std::int64_t add_legacy_sale(std::int64_t member_id, std::int64_t total, std::int64_t before,
                                 std::int64_t earned, std::int64_t after, std::int64_t profit) {
        // Fills the legacy point columns before, earned and after, plus gross_profit, and writes
        // no ledger rows or summary. The return code judges from these columns whether the sale's
        // point evidence is complete.
        cursor().execute(
            QStringLiteral("INSERT INTO transactions (invoice, total, cash, change_amount, member_id, "
                           "member_points_before, member_points_earned, member_points_after, "
                           "gross_profit, created_at) VALUES (?, ?, ?, 0, ?, ?, ?, ?, ?, "
                           "'2024-12-01 07:00:00')"),
            {QStringLiteral("INV-%1").arg(++sales_), QVariant::fromValue(total), QVariant::fromValue(total),
             QVariant::fromValue(member_id), QVariant::fromValue(before), QVariant::fromValue(earned),
             QVariant::fromValue(after), QVariant::fromValue(profit)});
        return cursor().lastrowid();
    }
    // Writes a bare return row numbered RET-<sale id>. The history shows that number as the
    // reference of the point events record_return hangs on it.
    std::int64_t add_return(std::int64_t sale_id) {
        cursor().execute(
            QStringLiteral("INSERT INTO returns (transaction_id, return_number, reason, refund_method, "
                           "created_at) VALUES (?, ?, 'Rusak', 'Cash', '2025-05-05 08:00:00')"),
            {QVariant::fromValue(sale_id), QStringLiteral("RET-%1").arg(sale_id)});
        return cursor().lastrowid();
    }
    // A finished return of `qty` units of one sale line worth `value`, refunded in cash, with the
    // point effect computed and written as the return will.
    ReturnPointEffect book_return(std::int64_t sale_id, std::int64_t item_id, std::int64_t qty,
                                  std::int64_t value, const std::vector<SaleLineProfit>& lines) {
        // Computes the effect first, then writes everything in one committed transaction: the
        // return row, one return item for the line and the point events. The return row gets the
        // refund as the effect's money after points, the restored points, and a refund method only
        // when some money is refunded. Return numbers come from returns_, independent of the sale
        // id.
        WriteTransaction transaction(cursor());
        const ReturnPointEffect effect =
            MemberPointModel::calculate_return(cursor(), sale_id, {{item_id, qty, 0, value}}, lines);
        const std::int64_t refund = effect.monetary_return_after_points;
        cursor().execute(
            QStringLiteral(
                "INSERT INTO returns (transaction_id, return_number, reason, refund_method, "
                "total_return_amount, debt_reduction_amount, actual_refund_amount, "
                "points_restored_amount, debt_before, debt_after, actual_refund_method, created_at) "
                "VALUES (?, ?, 'Rusak', 'Cash', ?, 0, ?, ?, 0, 0, ?, '2025-05-05 08:00:00')"),
            {QVariant::fromValue(sale_id), QStringLiteral("RET-%1").arg(++returns_),
             QVariant::fromValue(value), QVariant::fromValue(refund),
             QVariant::fromValue(effect.restored_redeemed_points),
             refund > 0 ? QVariant(QStringLiteral("Cash")) : QVariant()});
        const std::int64_t return_id = cursor().lastrowid();
        cursor().execute(
            QStringLiteral(
                "INSERT INTO return_items (return_id, product_id, transaction_item_id, qty, qty_base, "
                "subtotal) VALUES (?, ?, ?, ?, ?, ?)"),
            {QVariant::fromValue(return_id), QVariant::fromValue(product_id_), QVariant::fromValue(item_id),
             QVariant::fromValue(qty), QVariant::fromValue(qty), QVariant::fromValue(value)});
        MemberPointModel::record_return(cursor(), return_id, sale_id, effect, admin_);
        transaction.commit();
        return effect;
    }
    // The first call creates the Kopi product and every later line reuses it. Price and subtotal
    // are 1 on every line; the profits the return calculation uses come from the SaleLineProfit
    // list given to book_return.
    std::int64_t add_line(std::int64_t sale_id, std::int64_t qty) {
        if (product_id_ == 0) product_id_ = ProductBuilder(admin_).add(QStringLiteral("Kopi")).id;
        cursor().execute(
            QStringLiteral("INSERT INTO transaction_items (transaction_id, product_id, product_name, "
                           "price, qty, qty_base, subtotal) VALUES (?, ?, 'Kopi', 1, ?, ?, 1)"),
            {QVariant::fromValue(sale_id), QVariant::fromValue(product_id_), QVariant::fromValue(qty),
             QVariant::fromValue(qty)});
        return cursor().lastrowid();
    }

    // Takes created_at explicitly so tests control the time order that the history sorts by.
    void record_sale(std::int64_t sale_id, std::int64_t member_id, const PointPolicy& policy,
                     const QString& created_at) {
        WriteTransaction transaction(cursor());
        MemberPointModel::record_sale(cursor(), sale_id, member_id, policy, admin_,
                                      QStringLiteral("CHK-%1").arg(sale_id), created_at);
        transaction.commit();
    }

    TestUser admin_user_;
    UserRef admin_;
    UserRef kasir_;
    // Counter behind the INV-n invoice numbers; returns_ does the same for RET-n return numbers in
    // book_return.
    int sales_ = 0;
    int returns_ = 0;
    // Stays 0 until add_line first creates the product.
    std::int64_t product_id_ = 0;
};

// The accepted rows show how the policy computes. The redeem limit is the smallest of balance,
// total and half the profit rounded down, and 0 for a negative profit, e.g. min(0, 100, 9) = 0 for
// a profit of 19. Eligible profit is profit minus redemption, never below 0. Earned points are a
// tenth of it rounded down: 24,000 earns 2,400, 19 earns 1 and 9 earns 0.
TEST(MemberPointPolicy, LimitsAndMessagesAtEachBound) {
    struct Case {
        std::int64_t profit, total, balance, redeem;
        const char* refusal;  // null: accepted
        std::int64_t limit, eligible, earned;
    };
    const Case cases[] = {
        {25000, 100000, 30000, 0, nullptr, 12500, 25000, 2500},
        {25000, 100000, 30000, 12500, nullptr, 12500, 12500, 1250},
        {25000, 100000, 30000, 12501, "Poin melebihi batas 50% laba kotor transaksi.", 0, 0, 0},
        {25000, 100000, 30000, 999, "Minimal penggunaan poin adalah 1.000 poin.", 0, 0, 0},
        {25000, 100000, 30000, 1000, nullptr, 12500, 24000, 2400},
        {25000, 100000, 500, 1000, "Saldo poin tidak mencukupi.", 0, 0, 0},
        {25000, 100000, 0, 1000, "Saldo poin tidak mencukupi.", 0, 0, 0},
        {25000, 100000, -50, 1000, "Saldo poin tidak mencukupi.", 0, 0, 0},
        {25000, 100000, 1000, 1001, "Saldo poin tidak mencukupi.", 0, 0, 0},
        // The total caps the limit first, so a redemption above the total reads as the profit limit.
        {10000, 1500, 9000, 1600, "Poin melebihi batas 50% laba kotor transaksi.", 0, 0, 0},
        {10000, 1500, 9000, 1500, nullptr, 1500, 8500, 850},
        {19, 100, 0, 0, nullptr, 0, 19, 1},
        {9, 100, 0, 0, nullptr, 0, 9, 0},
        {-500, 100000, 30000, 0, nullptr, 0, 0, 0},
        {-500, 100000, 30000, 1000, "Poin melebihi batas 50% laba kotor transaksi.", 0, 0, 0},
        {25000, 100000, 30000, -1, "Nominal poin tidak valid.", 0, 0, 0},
    };
    // The refused rows fix the order of the checks. A negative amount is invalid before the 1,000
    // minimum applies, and a redemption of 0 skips the minimum. The balance is checked before the
    // limit: with 500 held, redeeming 1,000 exceeds the 500 limit too, yet reports the balance.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.profit << "/" << c.total << "/" << c.balance << "/" << c.redeem);
        // Refused rows carry zeros in the expected columns, and those zeros are never read.
        if (c.refusal) {
            EXPECT_EQ(refusal_message<ValueError>(
                          [&] { MemberPointModel::policy(c.profit, c.total, c.balance, c.redeem); }),
                      QString::fromUtf8(c.refusal));
            continue;
        }
        const PointPolicy policy = MemberPointModel::policy(c.profit, c.total, c.balance, c.redeem);
        EXPECT_EQ(policy.redeem_limit_snapshot, c.limit);
        EXPECT_EQ(policy.eligible_profit_snapshot, c.eligible);
        EXPECT_EQ(policy.earned_points, c.earned);
        // For example, 30,000 − 1,000 + 2,400 = 31,400 for the row that redeems exactly the
        // minimum.
        EXPECT_EQ(policy.balance_after, c.balance - c.redeem + c.earned);
    }
}

// The first sale's 25,000 profit earns 2,500. The second sale redeems 1,000 and earns a tenth of
// the 9,000 left, 900. The return effect is filled in by hand, not calculated, so this test fixes
// 450 reversed and 500 restored and checks only how record_return books them.
TEST_F(MembersTest, BalanceIsTheLedgerSumThroughSalesReturnsAndHistory) {
    const std::int64_t member = add_member(QStringLiteral("Sari"));
    MemberPointModel points;
    // Earn 2500, then redeem 1000 and earn 900, then a return takes back 450 and gives back 500.
    const std::int64_t first = add_sale(member);
    record_sale(first, member, MemberPointModel::policy(25000, 100000, points.balance(member), 0),
                QStringLiteral("2025-05-05 07:00:00"));
    EXPECT_EQ(points.balance(member), 2500);
    const std::int64_t second = add_sale(member, 60000);
    record_sale(second, member, MemberPointModel::policy(10000, 60000, points.balance(member), 1000),
                QStringLiteral("2025-05-05 07:10:00"));
    EXPECT_EQ(points.balance(member), 2500 - 1000 + 900);

    const std::int64_t ret = add_return(second);
    {
        WriteTransaction transaction(cursor());
        // record_sale already stored this summary, so it is read, not derived.
        auto [summary, derived] = MemberPointModel::get_or_derive_summary(cursor(), second);
        ASSERT_TRUE(summary);
        EXPECT_FALSE(derived);
        EXPECT_EQ(summary->policy.earned_points, 900);
        ReturnPointEffect effect;
        effect.summary = summary;
        effect.evidence_status = summary->evidence_status;
        effect.reversed_earned_points = 450;
        effect.restored_redeemed_points = 500;
        effect.return_value_before_points = 30000;
        effect.monetary_return_after_points = 29500;
        effect.cumulative_return_value = 30000;
        effect.cumulative_return_gross_profit = 5000;
        effect.balance_before = points.balance(member);
        effect.balance_after = effect.balance_before - 450 + 500;
        MemberPointModel::record_return(cursor(), ret, second, effect, admin_,
                                        QStringLiteral("2025-05-05 07:20:00"));
        transaction.commit();
    }
    EXPECT_EQ(points.balance(member), 2400 - 450 + 500);
    // The members row's points_balance follows the ledger sum; the immutability test shows it
    // cannot be written directly.
    EXPECT_EQ(MemberModel().get_by_id(member)->points_balance, points.balance(member));

    // History is newest first, with the balance after each row. Within the second sale the redeem
    // row comes before the earn row (1,500, then 2,400). Within the return the reversal comes
    // before the restore (1,950, then 2,450).
    const std::vector<PointHistoryEntry> history = MemberService(admin_).get_point_history(member);
    ASSERT_EQ(history.size(), 5U);
    const std::vector<std::pair<QString, std::int64_t>> expected = {
        {QStringLiteral("RETURN_REDEEM_RESTORE"), 2450},
        {QStringLiteral("RETURN_EARN_REVERSAL"), 1950},
        {QStringLiteral("SALE_EARN"), 2400},
        {QStringLiteral("SALE_REDEEM"), 1500},
        {QStringLiteral("SALE_EARN"), 2500}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(history[i].event_type, expected[i].first) << i;
        EXPECT_EQ(history[i].running_balance, expected[i].second) << i;
    }
    // A return event's reference is its return number from add_return; a sale event's reference is
    // its invoice, and user_name is the session's user.
    EXPECT_EQ(history[0].reference, QStringLiteral("RET-%1").arg(second));
    EXPECT_EQ(history[4].reference, QStringLiteral("INV-1"));
    EXPECT_EQ(history[4].user_name, QStringLiteral("admin"));

    // No payment rows were booked for these bare sales, so each summary fails the payment check, and
    // only that one; paying the first one in full clears it.
    cursor().execute(
        QStringLiteral("INSERT INTO transaction_payments (transaction_id, payment_method, amount, "
                       "created_at) VALUES (?, 'Cash', 100000, '2025-05-05 07:00:00')"),
        {QVariant::fromValue(first)});
    const PointIntegrityReport report = MemberPointService(admin_).reconcile();
    ASSERT_EQ(report.anomaly_count, 1);
    EXPECT_EQ(report.anomalies[0].code, QStringLiteral("POINT_SALE_RECONCILIATION"));
    EXPECT_EQ(report.anomalies[0].record_id, QString::number(second));
    // A default-constructed session cannot run reconcile.
    EXPECT_FALSE(refusal_message([] { MemberPointService({}).reconcile(); }).isEmpty());
}

TEST_F(MembersTest, ReturnsReverseAndRestoreInProportionWithoutDrift) {
    const std::int64_t member = add_member(QStringLiteral("Sari"));
    MemberPointModel points;
    // 100 points earned on a profit of 1000 over two units: two halves reverse 50 each, one full return 100.
    for (const bool in_halves : {true, false}) {
        SCOPED_TRACE(in_halves ? "halves" : "whole");
        const std::int64_t sale = add_sale(member, 10000);
        const std::int64_t line = add_line(sale, 2);
        record_sale(sale, member, MemberPointModel::policy(1000, 10000, points.balance(member), 0),
                    QStringLiteral("2025-05-05 07:00:00"));
        // One line of 2 units carries the whole 1,000 profit.
        const std::vector<SaleLineProfit> lines = {{line, 2, 1000}};
        if (in_halves) {
            EXPECT_EQ(book_return(sale, line, 1, 5000, lines).reversed_earned_points, 50);
            EXPECT_EQ(book_return(sale, line, 1, 5000, lines).reversed_earned_points, 50);
        } else {
            EXPECT_EQ(book_return(sale, line, 2, 10000, lines).reversed_earned_points, 100);
        }
    }
    EXPECT_EQ(points.balance(member), 0);

    // 3000 points redeemed on a total of 60000; a third of the value back restores 1000 points.
    cursor().execute(
        QStringLiteral("INSERT INTO member_point_ledger (member_id, event_type, points_delta, "
                       "source_type, source_id, policy_version, request_key, created_at) VALUES (?, "
                       "'OPENING_BALANCE', 5000, 'migration_v21', ?, 'MIGRATION_V21', 'OPEN', "
                       "'2025-05-05 06:00:00')"),
        {QVariant::fromValue(member), QVariant::fromValue(member)});
    const std::int64_t sale = add_sale(member, 60000);
    const std::int64_t line = add_line(sale, 3);
    // The balance of 5,000 is passed directly, matching the opening row just inserted. The limit
    // min(5,000, 60,000, 5,000) allows redeeming 3,000, which leaves 7,000 eligible and 700
    // earned.
    record_sale(sale, member, MemberPointModel::policy(10000, 60000, 5000, 3000),
                QStringLiteral("2025-05-05 07:30:00"));
    // One of three units, worth 20,000, is a third of the 60,000 total. So a third of the 3,000
    // redeemed, 1,000, comes back as points and 19,000 as money. The line's profit share is 10,000
    // / 3 = 3,333 rounded down.
    const ReturnPointEffect effect = book_return(sale, line, 1, 20000, {{line, 3, 10000}});
    EXPECT_EQ(effect.restored_redeemed_points, 1000);
    EXPECT_EQ(effect.monetary_return_after_points, 19000);
    EXPECT_EQ(effect.reversed_earned_points, 233);  // 700 earned × profit 3333 / 10000
    EXPECT_EQ(points.balance(member), effect.balance_after);

    // An older sale whose point columns do not add up keeps its whole value as money and writes nothing.
    const std::int64_t legacy = add_legacy_sale(member, 40000, 10, 7, 17, 500);
    const std::int64_t legacy_line = add_line(legacy, 1);
    // Counts ledger rows before the return, to show that it writes none.
    const std::int64_t rows_before =
        cursor().scalar(QStringLiteral("SELECT COUNT(*) FROM member_point_ledger")).toLongLong();
    const ReturnPointEffect none = book_return(legacy, legacy_line, 1, 40000, {{legacy_line, 1, 500}});
    EXPECT_FALSE(none.summary.has_value());
    EXPECT_EQ(none.evidence_status, QStringLiteral("LEGACY_POINT_EVIDENCE_INCOMPLETE"));
    EXPECT_EQ(none.monetary_return_after_points, 40000);
    EXPECT_EQ(cursor().scalar(QStringLiteral("SELECT COUNT(*) FROM member_point_ledger")).toLongLong(),
              rows_before);
}

TEST_F(MembersTest, AConsistentOlderSaleIsDerivedOnceAndStored) {
    const std::int64_t member = add_member(QStringLiteral("Lama"));
    // Before 40, earned 50, after 90 and profit 505 agree: 505 earns 50. The derived limit is 40,
    // the smallest of the 40 held, the 10,000 total and half the profit, 252.
    const std::int64_t sale = add_legacy_sale(member, 10000, 40, 50, 90, 505);
    const std::int64_t line = add_line(sale, 1);
    {
        WriteTransaction transaction(cursor());
        // The first read derives the summary from the legacy columns; this block never commits.
        const auto [summary, derived] = MemberPointModel::get_or_derive_summary(cursor(), sale);
        ASSERT_TRUE(summary);
        EXPECT_TRUE(derived);
        EXPECT_EQ(summary->policy.redeem_limit_snapshot, 40);
        EXPECT_EQ(summary->evidence_status, QStringLiteral("LEGACY_COMPLETE"));
    }
    // Earned points already spent elsewhere leave the balance negative after the reversal.
    const ReturnPointEffect effect = book_return(sale, line, 1, 10000, {{line, 1, 505}});
    EXPECT_EQ(effect.reversed_earned_points, 50);
    // The member had no ledger rows before the reversal, so the sum is just −50.
    EXPECT_EQ(MemberPointModel().balance(member), -50);
    WriteTransaction transaction(cursor());
    // By now the summary is stored, so reading it again derives nothing.
    EXPECT_FALSE(MemberPointModel::get_or_derive_summary(cursor(), sale).second);
}

TEST_F(MembersTest, WritersRefuseToRunOutsideATransactionAndRepeatedKeys) {
    const std::int64_t member = add_member(QStringLiteral("Sari"));
    const std::int64_t sale = add_sale(member);
    const PointPolicy policy = MemberPointModel::policy(25000, 100000, 0, 0);
    // With no open transaction, record_sale throws logic_error.
    EXPECT_THROW(MemberPointModel::record_sale(cursor(), sale, member, policy, admin_, QStringLiteral("K")),
                 std::logic_error);
    WriteTransaction transaction(cursor());
    // Inside a transaction, a whitespace-only request key is refused with kRequestKeyMessage.
    EXPECT_EQ(refusal_message<ValueError>([&] {
                  MemberPointModel::record_sale(cursor(), sale, member, policy, admin_, QStringLiteral("  "));
              }),
              MemberPointModel::kRequestKeyMessage);
    MemberPointModel::record_sale(cursor(), sale, member, policy, admin_, QStringLiteral("K"));
    const std::int64_t other = add_sale(member);
    // Reusing key K, even for another sale, is refused.
    EXPECT_FALSE(refusal_message<ValueError>([&] {
                     MemberPointModel::record_sale(cursor(), other, member, policy, admin_,
                                                   QStringLiteral("K"));
                 }).isEmpty());
}

TEST_F(MembersTest, LedgerAndSummariesRefuseRawUpdateAndDelete) {
    const std::int64_t member = add_member(QStringLiteral("Sari"));
    const std::int64_t sale = add_sale(member);
    record_sale(sale, member, MemberPointModel::policy(25000, 100000, 0, 0),
                QStringLiteral("2025-05-05 07:00:00"));
    const char* statements[] = {
        "UPDATE member_point_ledger SET points_delta = 1",
        "DELETE FROM member_point_ledger",
        "UPDATE transaction_point_summaries SET created_at = 'x'",
        "DELETE FROM transaction_point_summaries",
    };
    // The database itself must reject each raw statement with the immutability message, and the
    // balance still reads the 2,500 earned. Setting points_balance on the members row directly is
    // refused as well.
    for (const char* sql : statements) {
        SCOPED_TRACE(sql);
        try {
            cursor().execute(QString::fromUtf8(sql));
            ADD_FAILURE() << "the statement ran";
        } catch (const TalvorError& error) {
            EXPECT_TRUE(error.message().contains(QStringLiteral("Ledger poin bersifat immutable")))
                << error.what();
        }
    }
    EXPECT_EQ(MemberPointModel().balance(member), 2500);
    EXPECT_THROW(cursor().execute(QStringLiteral("UPDATE members SET points_balance = 5")), TalvorError);
}

// Codes are generated from the member id with six-digit padding, stepping to the next free number
// when that code is taken. Member 3 gets MBR-000004 because member 2 typed MBR-000003. Member 4's
// own MBR-000004 is now taken, so it gets MBR-000005. Typed codes are trimmed before they are
// stored and compared.
TEST_F(MembersTest, GeneratedCodesStepOverTypedCodesAndTypedDuplicatesAreRefused) {
    // Members 2 and 3 will be made next; their generated codes are typed in by member 1 and another.
    const std::int64_t first = add_member(QStringLiteral("Ayu"), {}, QStringLiteral("MBR-000002"));
    const std::int64_t second = add_member(QStringLiteral("Budi"), {}, QStringLiteral(" MBR-000003 "));
    EXPECT_EQ(code_of(second), QStringLiteral("MBR-000003"));
    const std::int64_t third = add_member(QStringLiteral("Citra"));
    ASSERT_EQ(third, 3);
    EXPECT_EQ(code_of(third), QStringLiteral("MBR-000004"));
    const std::int64_t fourth = add_member(QStringLiteral("Dewi"));
    EXPECT_EQ(code_of(fourth), QStringLiteral("MBR-000005"));

    MemberService service(admin_);
    MemberFields taken;
    taken.name = QStringLiteral("Eka");
    taken.barcode = QStringLiteral("MBR-000002");
    EXPECT_EQ(refusal_message([&] { service.insert(taken); }), MemberModel::kDuplicateCodeMessage);
    // Editing to a code only this member has, or emptying it, works; emptying gives a free generated code.
    MemberFields own;
    own.name = QStringLiteral("Ayu");
    own.barcode = QStringLiteral("MBR-000002");
    // Saving a member with the code it already holds is not a duplicate.
    service.update(first, own);
    EXPECT_EQ(refusal_message([&] { service.update(second, own); }), MemberModel::kDuplicateCodeMessage);
    own.barcode.clear();
    service.update(first, own);
    // Emptying the code regenerates it from member 1's id, and MBR-000001 is free.
    EXPECT_EQ(code_of(first), QStringLiteral("MBR-000001"));
    taken.barcode = QStringLiteral("MBR-000003");
    // With a taken code and a balance of 5, the duplicate is reported first. Once the code is
    // cleared, the balance given on insert is refused itself.
    EXPECT_EQ(refusal_message([&] { service.insert(taken, 5); }), MemberModel::kDuplicateCodeMessage);
    taken.barcode.clear();
    EXPECT_EQ(refusal_message([&] { service.insert(taken, 5); }), MemberModel::kNewBalanceMessage);
    taken.name = QStringLiteral("  ");
    // A whitespace-only name counts as missing.
    EXPECT_EQ(refusal_message([&] { service.insert(taken); }), MemberModel::kNameRequiredMessage);
}

TEST_F(MembersTest, EditCannotSetPointsAndDeactivationKeepsTheMemberFindable) {
    const std::int64_t member = add_member(QStringLiteral("Sari"), QStringLiteral("0812"));
    record_sale(add_sale(member), member, MemberPointModel::policy(25000, 100000, 0, 0),
                QStringLiteral("2025-05-05 07:00:00"));
    MemberService service(admin_);
    MemberFields fields;
    fields.name = QStringLiteral("Sari");
    // update's third argument must equal the ledger balance, so 2,499 against the 2,500 earned is
    // refused. An unknown id gets the same message, and the matching 2,500 is accepted.
    EXPECT_EQ(refusal_message([&] { service.update(member, fields, 2499); }),
              MemberModel::kBalanceLockedMessage);
    EXPECT_EQ(refusal_message([&] { service.update(999, fields, 0); }), MemberModel::kBalanceLockedMessage);
    fields.is_active = false;
    service.update(member, fields, 2500);
    EXPECT_FALSE(service.get_by_id(member)->is_active);
    // A deactivated member is still found by the cashier lookup but no longer counted as active.
    EXPECT_EQ(service.find_for_cashier(QStringLiteral("Sari"))->id, member);
    EXPECT_EQ(service.get_summary().active_members, 0);
}

TEST_F(MembersTest, DeleteIsRefusedWhileSalesHeldCartsOrPointsReferToTheMember) {
    MemberService service(admin_);
    const std::int64_t with_sale = add_member(QStringLiteral("Penjualan"));
    add_sale(with_sale);  // a sale without points keeps only the id
    const std::int64_t with_points = add_member(QStringLiteral("Poin"));
    // This sale row has no member id, so only the point rows name the member; they alone block the
    // delete.
    record_sale(add_sale(std::nullopt), with_points, MemberPointModel::policy(25000, 100000, 0, 0),
                QStringLiteral("2025-05-05 07:00:00"));
    const std::int64_t plain = add_member(QStringLiteral("Baru"));
    for (const std::int64_t id : {with_sale, with_points}) {
        EXPECT_EQ(refusal_message([&] { service.remove(id); }), MemberModel::kDeleteRefusedMessage);
        EXPECT_TRUE(service.get_by_id(id).has_value());
    }
    // A cashier session cannot remove a member. The admin's removal deletes the row and writes one
    // MEMBER_DELETE audit entry.
    EXPECT_EQ(refusal_message([&] { MemberService(kasir_).remove(plain); }).isEmpty(), false);
    service.remove(plain);
    EXPECT_FALSE(service.get_by_id(plain).has_value());
    EXPECT_EQ(cursor()
                  .scalar(QStringLiteral("SELECT COUNT(*) FROM audit_logs WHERE action = 'MEMBER_DELETE'"))
                  .toInt(),
              1);
}

TEST_F(MembersTest, HistoryOrdersMigratedIsoTimesByInstant) {
    const std::int64_t member = add_member(QStringLiteral("Lama"));
    // Opening row as the migration writes it (ISO with T and Z) at 09:00, a later sale at 08:00 stored
    // form the same day but earlier in time, and one at 10:00.
    cursor().execute(
        QStringLiteral(
            "INSERT INTO member_point_ledger (member_id, event_type, points_delta, source_type, "
            "source_id, policy_version, request_key, description, created_at) VALUES (?, "
            "'OPENING_BALANCE', 700, 'migration_v21', ?, 'MIGRATION_V21', 'MIGRATION_V21_MEMBER_' || ?, "
            "'Snapshot saldo legacy saat migration v21', '2025-05-05T09:00:00Z')"),
        {QVariant::fromValue(member), QVariant::fromValue(member), QVariant::fromValue(member)});
    // The first sale is given balance 700 and earns 100 on a profit of 1,000; the second is given
    // 800 and earns 200 on 2,000. Running balances follow time order: 100, then 800 after the
    // opening 700, then 1,000.
    record_sale(add_sale(member), member, MemberPointModel::policy(1000, 100000, 700, 0),
                QStringLiteral("2025-05-05 08:00:00"));
    record_sale(add_sale(member), member, MemberPointModel::policy(2000, 100000, 800, 0),
                QStringLiteral("2025-05-05 10:00:00"));
    const std::vector<PointHistoryEntry> history = MemberPointModel().history(member);
    ASSERT_EQ(history.size(), 3U);
    EXPECT_EQ(history[2].points_delta, 100);  // 08:00 is the oldest
    EXPECT_EQ(history[1].event_type, QStringLiteral("OPENING_BALANCE"));
    EXPECT_EQ(history[1].running_balance, 800);
    // Opening rows show Data Lama as their reference in place of an invoice.
    EXPECT_EQ(history[1].reference, QStringLiteral("Data Lama"));
    EXPECT_EQ(history[0].running_balance, 1000);
}

TEST_F(MembersTest, CashierLookupPrefersExactCodeOrPhoneAndTheNewestMember) {
    MemberService service(kasir_);
    const std::int64_t named = add_member(QStringLiteral("Tono 081234"), QStringLiteral("0899"));
    const std::int64_t older = add_member(QStringLiteral("Rina"), QStringLiteral("081234"));
    const std::int64_t newer = add_member(QStringLiteral("Rini"), QStringLiteral("081234"));
    // A trimmed exact phone match wins over the name containing the same digits, and picks the
    // newer of the two members sharing it. A name part matches regardless of case, and the
    // generated code finds its member.
    EXPECT_EQ(service.find_for_cashier(QStringLiteral(" 081234 "))->id, newer);
    EXPECT_NE(service.find_for_cashier(QStringLiteral("081234"))->id, named);
    EXPECT_EQ(service.find_for_cashier(QStringLiteral("tono"))->id, named);
    EXPECT_EQ(service.find_for_cashier(MemberModel::generate_barcode(older))->id, older);
    EXPECT_FALSE(service.find_for_cashier(QStringLiteral("   ")).has_value());
    // Blank input and a lone % find nothing, while search still returns all three for the digits,
    // the name match included.
    EXPECT_FALSE(service.find_for_cashier(QStringLiteral("%")).has_value());
    EXPECT_EQ(service.search(QStringLiteral("081234")).size(), 3U);
    // A cashier session cannot insert a member.
    EXPECT_EQ(refusal_message([&] {
                  service.insert(MemberFields{QStringLiteral("X"), {}, {}, {}, {}, true});
              }).isEmpty(),
              false);
}

TEST_F(MembersTest, SummaryOnAnEmptyTableHasNoActiveCount) {
    // On an empty table active_members is an empty optional, not 0.
    const MemberSummary summary = MemberService(admin_).get_summary();
    EXPECT_EQ(summary.total_members, 0);
    EXPECT_FALSE(summary.active_members.has_value());
    // Six-digit padding leaves a seven-digit id as it is.
    EXPECT_EQ(MemberModel::generate_barcode(1234567), QStringLiteral("MBR-1234567"));
}

}  // namespace
}  // namespace talvor::testing
