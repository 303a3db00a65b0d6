/*
 * Tests the return service end to end: sales are rung up through the checkout helpers of the
 * ReturnTest fixture, returned through ReturnService, and every row a return writes is read back
 * with plain SQL. The fixture's one helper requires a query to find exactly one row and gives back
 * its values with SQL nulls as invalid QVariants, so whole rows compare against expected lists;
 * audit_value turns the JSON stored in an audit row into an object. The tests cover a member
 * return on debt in two steps, refusals that must leave table counts unchanged, cashier approval,
 * two screens with request keys, and lines given away by a promotion. Most tests end by requiring
 * ledger_disagreements to be empty, which ties the separate ledgers back together.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "models/product_promotion_model.h"
#include "services/product_promotion_service.h"
#include "support/return_fixtures.h"

using namespace Qt::Literals::StringLiterals;

// Customer returns written through the return service against sales made by the real checkout.
namespace talvor::testing {
namespace {

// Wraps a 64-bit integer so ids and amounts in the expected row lists all hold the same integer
// variant type.
QVariant v(std::int64_t value) {
    return QVariant::fromValue(value);
}

class CustomerReturnTest : public ReturnTest {
  protected:
    // The one row `sql` finds, as a list of its values.
    QVariantList one(const QString& sql, const QVariantList& params = {}) {
        // Fetches every row, not just the first, so the count check below can catch a query that
        // matches more than one row.
        const std::vector<Row> rows = db_.cursor().execute(sql, params).fetchall();
        // EXPECT rather than ASSERT: the test keeps running after a wrong count, and the SQL is
        // printed to show which query failed.
        EXPECT_EQ(rows.size(), 1u) << sql.toStdString();
        QVariantList values;
        // With no row the result is an empty list; audit_value relies on this to return an empty
        // object.
        if (rows.empty()) return values;
        // A NULL column becomes a default QVariant, so an expected QVariant() matches it whatever
        // typed null the driver returns.
        for (int i = 0; i < rows[0].size(); ++i)
            values.append(rows[0].at(i).isNull() ? QVariant() : rows[0].at(i));
        return values;
    }
    // Looks up the single audit row for this action and record id and parses its new_value as a
    // JSON object; gives an empty object when no row is found.
    QJsonObject audit_value(const QString& action, const QString& record_id) {
        const QVariantList row = one(u"SELECT new_value FROM audit_logs WHERE action = ? AND record_id = ?"_s,
                                     {action, record_id});
        return row.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(row[0].toString().toUtf8()).object();
    }
};

// A member sale of 80.000 that redeemed 1.000 points and left 49.000 on debt, returned in two steps:
// first one unit that only reduces the debt, then the rest, which clears the debt and refunds the
// remainder in cash from the operator's drawer. Every row each step writes is checked.
TEST_F(CustomerReturnTest, MemberSaleOnDebtReturnedInTwoStepsAddsUpInEveryLedger) {
    // The member starts with 5.000 points, so the ledger sum checked at the end must come back to
    // exactly 5.000.
    const std::int64_t member_id = member_with_points(u"Sari"_s, 5000);
    const Shift shift = open_shift(admin_);
    // The sale totals 80.000: 30.000 cash, 49.000 on debt and 1.000 paid with points; 30.000 +
    // 49.000 + 1.000 = 80.000.
    CheckoutPayment payment = cash(30000);
    payment.member = member(member_id);
    payment.redeemed_points = QVariant::fromValue<qint64>(1000);
    payment.payments = std::vector<PaymentRow>{{u"Cash"_s, 30000, std::nullopt}, {u"Hutang"_s, 49000, std::nullopt}};
    const std::int64_t sale = sell(admin_, {{beras_, 3}, {minyak_, 2}}, payment);
    ASSERT_GT(sale, 0);
    const auto lines = line_ids(sale);
    // The invoice is kept so the returns row and the receipt can be checked against it.
    const QString invoice = one(u"SELECT invoice FROM transactions WHERE id = ?"_s, {v(sale)})[0].toString();
    const QVariantList summary =
        one(u"SELECT earned_points, gross_profit_before_points FROM transaction_point_summaries "
            u"WHERE transaction_id = ?"_s,
            {v(sale)});
    const std::int64_t earned = summary[0].toLongLong();
    ASSERT_EQ(summary[1].toLongLong(), 19000);  // 3 × 5.000 + 2 × 2.000
    ASSERT_GT(earned, 0);
    // The balance that the first return's point summary must start from: 5.000 − 1.000 redeemed +
    // points earned on the sale.
    const std::int64_t balance_after_sale = 5000 - 1000 + earned;

    ReturnService returns(admin_);
    // Step 1: one Beras of 20.000. Points given back: 1.000 × 20.000 / 80.000 = 250; the rest, 19.750,
    // goes off the debt; nothing is refunded.
    const ReturnPreview preview = returns.preview_return(sale, {{lines.at(beras_.id), 1}});
    EXPECT_EQ(preview.total_return_amount, 20000);
    EXPECT_EQ(preview.restored_redeemed_points, 250);
    EXPECT_EQ(preview.debt_reduction_amount, 19750);
    EXPECT_EQ(preview.actual_refund_amount, 0);
    EXPECT_FALSE(preview.requires_refund_method);
    // Integer division truncates: if earned were 190, then 190 × 5.000 / 19.000 = 50.
    const std::int64_t reversed_first = earned * 5000 / 19000;  // the returned unit's 5.000 of profit
    EXPECT_EQ(preview.reversed_earned_points, reversed_first);

    const ReturnResult first = returns.process_return(request(sale, {{lines.at(beras_.id), 1}}));
    ASSERT_TRUE(first.ok()) << first.error.value_or(QString()).toStdString();
    // Return numbers are zero padded to eight digits, and this is the first return booked.
    EXPECT_EQ(first.stored->return_number, u"RET-00000001"_s);
    // Refund method reads Debt Reduction and the actual refund method is NULL because no money
    // left; the debt falls 49.000 − 19.750 = 29.250.
    EXPECT_EQ(one(u"SELECT id, return_number, transaction_id, invoice, reason, restock, shift_id, refund_method, "
                  u"total_return_amount, debt_reduction_amount, actual_refund_amount, actual_refund_method, "
                  u"debt_before, debt_after, points_restored_amount, user_id, username_snapshot FROM returns "
                  u"WHERE id = 1"_s),
              (QVariantList{v(1), u"RET-00000001"_s, v(sale), invoice, u"Kemasan rusak"_s, v(1), v(shift.id),
                            u"Debt Reduction"_s, v(20000), v(19750), v(0), QVariant(), v(49000), v(29250), v(250),
                            v(admin_user_.id), admin_user_.username}));
    // The return item carries Beras's unit cost of 15.000 as a snapshot and is restocked.
    EXPECT_EQ(one(u"SELECT transaction_item_id, product_id, product_name, qty, qty_display, qty_base, subtotal, "
                  u"refund_amount, unit_cost_snapshot, restock FROM return_items WHERE return_id = 1"_s),
              (QVariantList{v(lines.at(beras_.id)), v(beras_.id), u"Beras"_s, v(1), v(1), v(1), v(20000), v(20000),
                            v(15000), v(1)}));
    // The sale had no discount, so the net value equals the gross and nothing is taken back as
    // discount.
    EXPECT_EQ(one(u"SELECT gross_return_value, discount_returned_amount, net_return_value, "
                  u"cumulative_discount_returned FROM return_item_discount_allocations WHERE return_id = 1"_s),
              (QVariantList{v(20000), v(0), v(20000), v(0)}));
    // No promotion applied to this sale, so no promotion allocation rows may exist.
    EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM return_item_promotion_allocations"_s), 0);
    // The monetary value after points is 20.000 − 250 = 19.750; the balance moves by the restored
    // 250 minus the reversed earned points.
    EXPECT_EQ(one(u"SELECT member_id, reversed_earned_points, restored_redeemed_points, return_value_before_points, "
                  u"monetary_return_after_points, cumulative_return_value, balance_before, balance_after "
                  u"FROM return_point_summaries WHERE return_id = 1"_s),
              (QVariantList{v(member_id), v(reversed_first), v(250), v(20000), v(19750), v(20000),
                            v(balance_after_sale), v(balance_after_sale - reversed_first + 250)}));
    // One ledger row restores the 250 and another reverses the earned points; the test expects
    // only the restore row when the reversal truncates to zero.
    EXPECT_EQ(one(u"SELECT SUM(points_delta), COUNT(*) FROM member_point_ledger WHERE return_id = 1"_s),
              (QVariantList{v(250 - reversed_first), v(reversed_first > 0 ? 2 : 1)}));
    // The RETURN_IN movement is required to have NULL stock-before, stock-after, value delta,
    // direction and user columns, and to keep the return reason as its note.
    EXPECT_EQ(one(u"SELECT product_id, qty_display, unit, qty_base, unit_cost_snapshot, qty_before, qty_after, "
                  u"value_delta, direction, user_id, note FROM inventory_movements "
                  u"WHERE movement_type = 'RETURN_IN' AND reference_type = 'return' AND reference_id = 1"_s),
              (QVariantList{v(beras_.id), v(1), u"pcs"_s, v(1), v(15000), QVariant(), QVariant(), QVariant(),
                            QVariant(), QVariant(), u"Kemasan rusak"_s}));
    // Beras stock goes from 100 to 97 after the sale and back up by the one returned unit.
    EXPECT_EQ(stock_of(beras_), 98);
    // Paid amount stays at 30.000: a return lowers the debt without counting as a payment.
    EXPECT_EQ(one(u"SELECT debt_amount, payment_status, paid_amount FROM transactions WHERE id = ?"_s, {v(sale)}),
              (QVariantList{v(29250), u"PARTIAL"_s, v(30000)}));
    // Nothing was refunded, so the drawer has no RETURN_CASH movement.
    EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM cash_movements WHERE movement_type = 'RETURN_CASH'"_s), 0);
    const QJsonObject debt_audit = audit_value(u"RETURN_DEBT_REDUCTION"_s, u"1"_s);
    EXPECT_EQ(debt_audit.value(u"debt_amount"_s).toInteger(), 29250);
    EXPECT_EQ(debt_audit.value(u"payment_status"_s).toString(), u"PARTIAL"_s);
    EXPECT_EQ(audit_value(u"POINTS_REDEEM_RESTORED"_s, u"1"_s).value(u"points_delta"_s).toInteger(), 250);
    const QJsonObject complete = audit_value(u"RETURN_COMPLETE"_s, u"1"_s);
    EXPECT_TRUE(complete.value(u"cash_movement_id"_s).isNull());
    EXPECT_EQ(complete.value(u"debt_after"_s).toInteger(), 29250);
    // All ledgers must still agree halfway, before the second return is booked.
    EXPECT_TRUE(ledger_disagreements().empty());

    // Step 2: the rest (two Beras, two Minyak: 60.000). The sale is now fully returned, so every point
    // left comes back (750 restored, the rest of the earned points reversed); 59.250 of money: 29.250
    // clears the debt and 30.000 leaves the drawer in cash.
    const ReturnResult second = returns.process_return(
        request(sale, {{lines.at(beras_.id), 2}, {lines.at(minyak_.id), 2}}, u"Cash"_s));
    // Works out to 750 = 1.000 × 60.000 / 80.000 points back, leaving 59.250; 29.250 clears the
    // debt and 30.000 is refunded.
    ASSERT_TRUE(second.ok()) << second.error.value_or(QString()).toStdString();
    // The money figures add up: 29.250 + 30.000 + 750 points = 60.000 returned.
    EXPECT_EQ(one(u"SELECT return_number, refund_method, total_return_amount, debt_reduction_amount, "
                  u"actual_refund_amount, actual_refund_method, debt_before, debt_after, points_restored_amount "
                  u"FROM returns WHERE id = 2"_s),
              (QVariantList{u"RET-00000002"_s, u"Cash"_s, v(60000), v(29250), v(30000), u"Cash"_s, v(29250), v(0),
                            v(750)}));
    // One item row per returned line, Beras and Minyak.
    EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM return_items WHERE return_id = 2"_s), 2);
    EXPECT_EQ(scalar(u"SELECT SUM(net_return_value) FROM return_item_discount_allocations WHERE return_id = 2"_s),
              60000);
    // The cumulative value reaches the full 80.000 of the sale, so all remaining earned points are
    // reversed.
    EXPECT_EQ(one(u"SELECT reversed_earned_points, restored_redeemed_points, cumulative_return_value "
                  u"FROM return_point_summaries WHERE return_id = 2"_s),
              (QVariantList{v(earned - reversed_first), v(750), v(80000)}));
    // The cash leaves the drawer of the shift opened at the start and is linked to return 2.
    EXPECT_EQ(one(u"SELECT shift_id, user_id, amount, direction, reference_type, reference_id FROM cash_movements "
                  u"WHERE movement_type = 'RETURN_CASH'"_s),
              (QVariantList{v(shift.id), v(admin_user_.id), v(30000), u"OUT"_s, u"return"_s, v(2)}));
    // With the debt at zero the sale's status turns to PAID.
    EXPECT_EQ(one(u"SELECT debt_amount, payment_status FROM transactions WHERE id = ?"_s, {v(sale)}),
              (QVariantList{v(0), u"PAID"_s}));
    EXPECT_EQ(stock_of(beras_), 100);
    EXPECT_EQ(stock_of(minyak_), 100);
    // The member holds what they held before the sale.
    EXPECT_EQ(scalar(u"SELECT SUM(points_delta) FROM member_point_ledger WHERE member_id = ?"_s, {v(member_id)}),
              5000);
    // Every unit has been returned, so the sale can no longer be returned.
    EXPECT_FALSE(returns.is_returnable_transaction(sale));
    // The completion audit points at the one RETURN_CASH movement the second return wrote.
    EXPECT_EQ(audit_value(u"RETURN_COMPLETE"_s, u"2"_s).value(u"cash_movement_id"_s).toInteger(),
              scalar(u"SELECT id FROM cash_movements WHERE movement_type = 'RETURN_CASH'"_s));

    // The return receipt prints the stored figures.
    SettingsMap settings;
    // Sets the receipt width to 40 characters, which fixes the padding in the expected lines
    // below.
    settings[u"receipt_width"_s] = u"40"_s;
    // The receipt is split into lines so each expected line has to match a whole line, padding
    // included.
    const QStringList receipt = ReceiptService().build_return(*second.stored, settings).split(u'\n');
    // The Beras line shows two units for 40.000, and the Cash method is printed as Tunai.
    for (const QString& expected :
         {u"No Retur : RET-00000002"_s, u"Invoice  : "_s + invoice, u"Beras"_s, u"Jumlah 2 pcs | Rp40.000"_s,
          u"Total Retur         : Rp60.000"_s, u"Poin Dikembalikan   : 750"_s,
          u"Pengurangan Hutang : Rp29.250"_s, u"Sisa Hutang        : Rp0"_s,
          u"Refund Tunai        : Rp30.000"_s, u"Metode Refund      : Tunai"_s, u"Alasan              : Kemasan rusak"_s})
        EXPECT_TRUE(receipt.contains(expected)) << expected.toStdString() << "\n" << receipt.join(u'\n').toStdString();

    // History lists the later return first: return 2 holds four units, and return 1 reports a
    // total_refund of 20.000 even though no cash was paid out.
    const std::vector<ReturnHistoryRow> history = returns.get_history();
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].id, 2);
    EXPECT_EQ(history[0].total_qty, 4);
    EXPECT_EQ(history[1].total_refund, 20000);
    EXPECT_TRUE(ledger_disagreements().empty());
}

// Bad requests get their sentence and change nothing in any table.
TEST_F(CustomerReturnTest, RefusalsLeaveEveryTableUnchanged) {
    // The open shift belongs to the cashier, while the returns below run as the administrator.
    open_shift(kasir_);
    const std::int64_t sale = sell(kasir_, {{beras_, 2}, {minyak_, 1}}, cash(50000));
    // A separate sale paid by QRIS whose lines don't include the Beras line, used for the
    // line-of-another-sale case.
    const std::int64_t qris_sale = [&] {
        CheckoutPayment qris = cash(0);
        qris.payment_method = u"QRIS"_s;
        return sell(kasir_, {{minyak_, 1}}, qris);
    }();
    const auto lines = line_ids(sale);
    const std::int64_t beras_line = lines.at(beras_.id);
    // The administrator has no shift of their own: the open one is the cashier's.
    ReturnService returns(admin_);

    struct Case {
        const char* name;
        ReturnRequest request;
        QString message;
    };
    // Lines given twice are added together: 2 + 1 = 3 exceeds the 2 Beras sold, even though each
    // part alone fits.
    const std::vector<Case> cases = {
        {"more than sold", request(sale, {{beras_line, 3}}, u"Cash"_s), ReturnModel::kOverRemainingMessage},
        {"twice the same line beyond it", request(sale, {{beras_line, 2}, {beras_line, 1}}, u"QRIS"_s),
         ReturnModel::kOverRemainingMessage},
        {"unknown sale", request(999, {{beras_line, 1}}, u"QRIS"_s), ReturnModel::kSaleNotFoundMessage},
        {"line of another sale", request(qris_sale, {{beras_line, 1}}, u"QRIS"_s),
         ReturnModel::kItemNotFoundMessage},
        {"zero quantity", request(sale, {{beras_line, 0}}, u"QRIS"_s), ReturnModel::kQtyMessage},
        {"no reason", request(sale, {{beras_line, 1}}, u"QRIS"_s, u"  "_s), ReturnModel::kReasonMessage},
        {"refund without method", request(sale, {{beras_line, 1}}), ReturnModel::kRefundMethodMessage},
        {"unknown method", request(sale, {{beras_line, 1}}, u"Voucher"_s), ReturnModel::kRefundMethodMessage},
        {"cash without own shift", request(sale, {{beras_line, 1}}, u"Cash"_s), ReturnModel::kNoShiftMessage},
        {"nothing", request(sale, {}, u"QRIS"_s), ReturnModel::kNoItemsMessage},
    };
    // Row counts of all tables are taken once; every refusal must leave them exactly as they were.
    const auto counts = table_counts();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReturnResult result = returns.process_return(c.request);
        // Refusals come back as a failed result with a message, not as an exception.
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(result.error.value_or(QString()), c.message);
        EXPECT_EQ(table_counts(), counts);
    }
    // Beras stock is still 100 − 2 sold, so no refused request restocked anything.
    EXPECT_EQ(stock_of(beras_), 98);

    // A return by QRIS needs no shift at all.
    const ReturnResult qris = returns.process_return(request(sale, {{beras_line, 1}}, u"QRIS"_s));
    ASSERT_TRUE(qris.ok()) << qris.error.value_or(QString()).toStdString();
    // A QRIS return is stored without a shift id.
    EXPECT_FALSE(qris.stored->shift_id.has_value());
    EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM cash_movements WHERE movement_type = 'RETURN_CASH'"_s), 0);
}

// A cashier's return needs an administrator's approval of exactly this return, used once; what would
// be refused anyway is refused before the PIN is asked for.
TEST_F(CustomerReturnTest, CashierReturnNeedsItsOwnApprovalOnce) {
    // Gives the administrator a supervisor PIN so an approval can be issued.
    give_admin_pin();
    open_shift(kasir_);
    const std::int64_t sale = sell(kasir_, {{beras_, 2}}, cash(40000));
    const std::int64_t line = line_ids(sale).at(beras_.id);
    ReturnService returns(kasir_);
    const ReturnRequest one_unit = request(sale, {{line, 1}}, u"Cash"_s);
    const auto counts = table_counts();

    // Without an approval the cashier's return throws a PermissionError before anything is
    // written.
    EXPECT_EQ(refusal_message<PermissionError>([&] { returns.process_return(one_unit); }),
              ReturnModel::kKasirApprovalMessage);
    // Approved for one unit, asked for two.
    const SupervisorAuthorization for_one = approve(returns, one_unit);
    // Using the approval for a two-unit request is refused.
    refusal_message<PermissionError>([&] { returns.process_return(request(sale, {{line, 2}}, u"Cash"_s), for_one); });
    // The mismatched approval is spent: the right request with it is refused too.
    refusal_message<PermissionError>([&] { returns.process_return(one_unit, for_one); });
    // Only the approval's own audit trail grows.
    const auto without_audit = [](std::map<QString, std::int64_t> counts) {
        counts.erase(u"audit_logs"_s);
        return counts;
    };
    EXPECT_EQ(without_audit(table_counts()), without_audit(counts));
    EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM returns"_s), 0);
    // Stock still shows the 2 sold; nothing was returned by the refused attempts.
    EXPECT_EQ(stock_of(beras_), 98);

    // A cash refund on another cashier's drawer is refused before the approval is asked for.
    ReturnService other(kasir2_);
    // The second cashier has no open shift, so a cash return fails with a ValueError while the
    // context is still being built, before any PIN.
    EXPECT_EQ(refusal_message<ValueError>([&] { other.build_authorization_context(one_unit); }),
              ReturnModel::kNoShiftMessage);

    // A fresh approval for the exact request is accepted.
    const ReturnResult done = returns.process_return(one_unit, approve(returns, one_unit));
    ASSERT_TRUE(done.ok()) << done.error.value_or(QString()).toStdString();
    // The approval's audit row is keyed by the sale id as text, with record type transaction.
    const QVariantList approval = one(
        u"SELECT new_value, module, record_type FROM audit_logs WHERE action = 'SUPERVISOR_AUTH_SUCCESS' "
        u"AND record_type = 'transaction' AND record_id = ?"_s,
        {QString::number(sale)});
    ASSERT_FALSE(approval.isEmpty());
    const QJsonObject value = QJsonDocument::fromJson(approval[0].toString().toUtf8()).object();
    EXPECT_EQ(value.value(u"supervisor_user_id"_s).toInteger(), admin_user_.id);
    // The approval's audit value records the return number it was used for.
    EXPECT_EQ(value.value(u"return_number"_s).toString(), done.stored->return_number);
    EXPECT_EQ(approval[1].toString(), u"return"_s);
    // One of the two Beras is back in stock.
    EXPECT_EQ(stock_of(beras_), 99);
    EXPECT_TRUE(ledger_disagreements().empty());
}

// Two screens returning the same sale: the late one is worked out again inside its own transaction,
// so it sees what the first took instead of what its preview showed; a request key sent twice books once.
TEST_F(CustomerReturnTest, SecondReturnSeesTheFirstAndARepeatedKeyBooksOnce) {
    open_shift(admin_);
    const std::int64_t sale = sell(admin_, {{beras_, 2}}, cash(40000));
    const std::int64_t line = line_ids(sale).at(beras_.id);
    // Two services for the same user stand for two screens working on one sale.
    ReturnService here(admin_);
    ReturnService there(admin_);
    // The first screen previews both units while they are still free.
    EXPECT_EQ(here.preview_return(sale, {{line, 2}}).total_return_amount, 40000);
    ASSERT_TRUE(there.process_return(request(sale, {{line, 1}}, u"Cash"_s)).ok());
    // After the other screen took one unit, this two-unit request is refused because only one unit
    // remains.
    const ReturnResult late = here.process_return(request(sale, {{line, 2}}, u"Cash"_s));
    EXPECT_EQ(late.error.value_or(QString()), ReturnModel::kOverRemainingMessage);

    // This request takes the last remaining unit.
    ReturnRequest keyed = request(sale, {{line, 1}}, u"Cash"_s);
    keyed.request_key = u"retur-layar-1"_s;
    const ReturnResult booked = here.process_return(keyed);
    ASSERT_TRUE(booked.ok());
    // Sending the same request key again returns the stored return marked as replayed instead of
    // booking another one.
    const ReturnResult again = here.process_return(keyed);
    ASSERT_TRUE(again.ok());
    EXPECT_TRUE(again.replayed);
    EXPECT_EQ(again.stored->id, booked.stored->id);
    // Two returns in all: the other screen's and the keyed one.
    EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM returns"_s), 2);
    // Both Beras are back, so the replay did not restock a second time.
    EXPECT_EQ(stock_of(beras_), 100);
    EXPECT_TRUE(ledger_disagreements().empty());
}

// A line that its promotion gave away is worth nothing back: it is returned together with paid goods
// without an allocation row of 0, and a return of nothing but such lines is refused in plain words.
TEST_F(CustomerReturnTest, LineGivenAwayByPromotionReturnsWithoutZeroRows) {
    // A promotion on Minyak that makes its line free, as the totals below show.
    PromotionRuleValues promotion;
    promotion.promo_code = u"GRATIS"_s;
    promotion.name = u"Minyak gratis"_s;
    promotion.product_id = QVariant::fromValue(minyak_.id);
    promotion.sale_unit = u"BASE"_s;
    promotion.customer_scope = u"ALL"_s;
    promotion.discount_mode = u"PERCENT"_s;
    promotion.requested_value = QVariant::fromValue<qint64>(10000);
    promotion.minimum_qty = QVariant::fromValue<qint64>(1);
    promotion.starts_at = u"2025-05-01 00:00:00"_s;
    promotion.ends_at = u"2025-06-01 00:00:00"_s;
    promotion.priority = QVariant::fromValue<qint64>(0);
    ProductPromotionService(admin_).save(promotion);
    open_shift(admin_);
    // The cashier page prices the cart through the promotions before paying.
    cart_.clear();
    put(beras_);
    put(minyak_);
    ProductPromotionService(admin_).reprice_items(cart_.get_items(), std::nullopt);
    const CheckoutOutcome paid = pay(admin_, cash(20000));
    ASSERT_TRUE(paid.ok) << paid.message.value_or(QString()).toStdString();
    const std::int64_t sale = paid.result->transaction_id;
    // The total is 20.000, Beras alone, because the Minyak line costs nothing after the promotion.
    ASSERT_EQ(scalar(u"SELECT total FROM transactions WHERE id = ?"_s, {v(sale)}), 20000);
    const auto lines = line_ids(sale);
    ReturnService returns(admin_);

    // A return made only of the free line is worth zero and is refused with its own message.
    const ReturnResult free_only = returns.process_return(request(sale, {{lines.at(minyak_.id), 1}}, u"Cash"_s));
    EXPECT_EQ(free_only.error.value_or(QString()), ReturnModel::kZeroValueMessage);
    // The same refusal comes when building the authorization context, so no approval would be
    // asked for a worthless return.
    EXPECT_EQ(refusal_message<ValueError>([&] {
                  returns.build_authorization_context(request(sale, {{lines.at(minyak_.id), 1}}, u"Cash"_s));
              }),
              ReturnModel::kZeroValueMessage);

    // The free line can be returned together with a paid one.
    const ReturnResult both = returns.process_return(
        request(sale, {{lines.at(beras_.id), 1}, {lines.at(minyak_.id), 1}}, u"Cash"_s));
    ASSERT_TRUE(both.ok()) << both.error.value_or(QString()).toStdString();
    // The return total is Beras's 20.000; the free Minyak adds nothing.
    EXPECT_EQ(both.stored->total_return_amount, 20000);
    EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM return_items"_s), 2);
    // One discount allocation row only, for Beras; the free Minyak line gets none.
    EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM return_item_discount_allocations"_s), 1);
    // The Minyak line gives back its whole 10.000 promotion discount, which leaves its return
    // value at 0.
    EXPECT_EQ(one(u"SELECT original_promo_discount, promo_returned_amount, after_promo_return_value "
                  u"FROM return_item_promotion_allocations"_s),
              (QVariantList{v(10000), v(10000), v(0)}));
    // The free unit still goes back into stock.
    EXPECT_EQ(stock_of(minyak_), 100);
    EXPECT_TRUE(ledger_disagreements().empty());
}

}  // namespace
}  // namespace talvor::testing
