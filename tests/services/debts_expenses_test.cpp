/*
 * Tests debt payments, operating expenses, manual cash movements and shift closing on the
 * DebtShopTest fixture, whose helpers ring up sales that are partly on debt, build payment and
 * expense requests, and give each user their own services. The tests check amounts in shift
 * summaries, in the debt list and in payment history; that each refusal gives its message and
 * leaves a snapshot of all tables unchanged; that request keys stop double submissions; and that a
 * supervisor approval only holds for the draft as it stood. Refusals are read through
 * refusal_message, which returns the message of the error its action throws. The last test writes
 * cash movements directly and expects ledger_disagreements to report each one.
 */
#include <functional>

#include "access/permission_service.h"
#include "database/write_transaction.h"
#include "services/cash_movement_service.h"
#include "support/supervisor_pin_test_fixture.h"
#include "support/debt_shop.h"
#include "utils/errors.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::testing {
namespace {

using DebtsTest = DebtShopTest;

// One shift with every kind of cash movement, closed against what was counted in the drawer.
TEST_F(DebtsTest, AWorkedShiftClosesAgainstTheCountedCash) {
    // The drawer opens with a 200.000 float.
    const Shift shift = open_shift(admin_, 200000);
    put(beras_, 1);
    const CheckoutOutcome change_sale = pay(admin_, cash(150000));  // 100000 in, 50000 back
    ASSERT_TRUE(change_sale.ok);
    // debt_sale takes the cash part first and the debt part second: 20.000 in the drawer and
    // 30.000 on debt.
    const std::int64_t split = debt_sale(admin_, 20000, 30000);
    // A 10.000 cash payment on that debt adds to the drawer.
    ASSERT_TRUE(debts(admin_).record_payment(payment(split, 10000)).ok);
    const OperatingExpense draft = expenses(admin_).create_draft(expense(category(u"LISTRIK"_s), 15000));
    // Only posting moves cash; the draft alone does not count in the shift.
    expenses(admin_).post(draft.id);
    CashMovementService(admin_).create_manual(u"CASH_OUT_MANUAL"_s, 5000, u"Parkir"_s);

    // 200000 + 100000 + 20000 + 10000 - 15000 - 5000
    const ClosedShift closed = ShiftService(admin_).close_shift(310000);
    const ShiftSummary& s = closed.summary;
    // 100.000 from the change sale (150.000 in, 50.000 back) plus the 20.000 cash part of the
    // split sale.
    EXPECT_EQ(s.sale_cash_movement, 120000);
    EXPECT_EQ(s.debt_payment_cash, 10000);
    EXPECT_EQ(s.operating_expense_cash, 15000);
    EXPECT_EQ(s.cash_out_manual, 5000);
    // New debt counts only the 30.000 left on debt, which never entered the drawer.
    EXPECT_EQ(s.new_debt, 30000);
    EXPECT_EQ(s.expected_cash, 310000);
    // Counted 310.000 minus expected 310.000 leaves no difference.
    EXPECT_EQ(closed.shift.cash_difference, 0);
    EXPECT_EQ(closed.shift.id, shift.id);
    EXPECT_TRUE(ledger_disagreements().empty());
}

TEST_F(DebtsTest, ADebtPaidInThreeStepsEndsPaidAndStaysListedAsSettled) {
    open_shift(admin_);
    // 30.000 paid at the sale and 70.000 left on debt.
    const std::int64_t sale = debt_sale(admin_, 30000, 70000);
    const DebtService service = debts(admin_);

    const DebtPaymentOutcome first = service.record_payment(payment(sale, 30000));
    ASSERT_TRUE(first.ok) << first.message.value_or(QString()).toStdString();
    // 70.000 − 30.000 = 40.000 remains, so the status is PARTIAL.
    EXPECT_EQ(first.result->debt_amount, 40000);
    EXPECT_EQ(first.result->payment_status, u"PARTIAL"_s);
    ASSERT_TRUE(first.result->cash_movement_id);
    // The cash payment writes a DEBT_PAYMENT_CASH movement linked to its payment id.
    EXPECT_EQ(scalar(u"SELECT amount FROM cash_movements WHERE id = ? AND movement_type = 'DEBT_PAYMENT_CASH' "
                     u"AND reference_type = 'debt_payment' AND reference_id = ?"_s,
                     {QVariant::fromValue(*first.result->cash_movement_id),
                      QVariant::fromValue(first.result->payment_id)}),
              30000);

    // The request key lets a repeated submission be recognised.
    DebtPaymentRequest qris = payment(sale, 25000, u"QRIS"_s);
    qris.request_key = u"bayar-2"_s;
    ASSERT_TRUE(service.record_payment(qris).ok);
    // A double submission of the same press records one payment.
    EXPECT_EQ(service.record_payment(qris).message, u"Pembayaran hutang ini sudah diproses."_s);

    // 15.000 is exactly what remains: 70.000 − 30.000 − 25.000.
    DebtPaymentRequest transfer = payment(sale, 15000, u"Transfer"_s);
    transfer.reference_number = u"  TRF-991 "_s;
    const DebtPaymentOutcome last = service.record_payment(transfer);
    ASSERT_TRUE(last.ok);
    EXPECT_EQ(last.result->debt_amount, 0);
    EXPECT_EQ(last.result->payment_status, u"PAID"_s);
    // A transfer payment touches neither the drawer nor a shift.
    EXPECT_FALSE(last.result->cash_movement_id);
    EXPECT_FALSE(last.result->shift_id);

    // The sale was a split of cash and debt; settled, it is still listed under "Lunas".
    const std::vector<DebtRow> settled = service.get_debts({}, u"lunas"_s);
    ASSERT_EQ(settled.size(), 1u);
    EXPECT_EQ(settled[0].id, sale);
    // Installments add up to the initial debt, 30.000 + 25.000 + 15.000, and the paid amount
    // includes the 30.000 paid at the sale.
    EXPECT_EQ(settled[0].initial_debt, 70000);
    EXPECT_EQ(settled[0].total_installments, 70000);
    EXPECT_EQ(settled[0].paid_amount, 100000);
    EXPECT_EQ(settled[0].debt_status, u"LUNAS"_s);
    EXPECT_EQ(settled[0].customer_name, u"Bu Ani"_s);
    // Once settled, the sale drops out of the active filter.
    EXPECT_TRUE(service.get_debts({}, u"active"_s).empty());

    const std::vector<DebtPayment> history = service.get_payment_history(sale);
    ASSERT_EQ(history.size(), 3u);
    // History lists the newest payment first; the reference number is stored with its spaces
    // trimmed.
    EXPECT_EQ(history[0].payment_method, u"Transfer"_s);
    EXPECT_EQ(history[0].reference_number, u"TRF-991"_s);
    EXPECT_EQ(history[2].payment_method, u"Cash"_s);
    EXPECT_EQ(history[2].username, u"admin"_s);
    // Three completion audits, one per payment; the repeated submission added none.
    EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM audit_logs WHERE action = 'DEBT_PAYMENT_COMPLETE'"_s), 3);
    EXPECT_TRUE(ledger_disagreements().empty());
}

TEST_F(DebtsTest, TheDebtListFiltersByStatusAndTakesTheKeywordLiterally) {
    open_shift(admin_);
    // One debt left unpaid and one partly paid by QRIS, to tell the status filters apart.
    const std::int64_t unpaid = debt_sale(admin_, 0, 50000);
    const std::int64_t partial = debt_sale(admin_, 0, 60000);
    ASSERT_TRUE(debts(admin_).record_payment(payment(partial, 10000, u"QRIS"_s)).ok);
    put(beras_, 1);
    ASSERT_TRUE(pay(admin_, cash(100000)).ok);  // never on debt: not listed

    // Collects only the ids the debt list returns for a keyword and a status.
    const auto ids = [&](const QString& keyword, const QString& status) {
        std::vector<std::int64_t> found;
        for (const DebtRow& row : debts(admin_).get_debts(keyword, status))
            found.push_back(row.id);
        return found;
    };
    // Both debt sales in the order listed, the later sale first.
    EXPECT_EQ(ids({}, u"all"_s), (std::vector<std::int64_t>{partial, unpaid}));
    // Status filters accept these keys, and the uppercase SEBAGIAN works as well.
    EXPECT_EQ(ids({}, u"belum_dibayar"_s), std::vector<std::int64_t>{unpaid});
    EXPECT_EQ(ids({}, u"SEBAGIAN"_s), std::vector<std::int64_t>{partial});
    // The keyword matches the customer name Bu Ani in lowercase, and the aktif filter covers both
    // unpaid and partial debts.
    EXPECT_EQ(ids(u"ani"_s, u"aktif"_s), (std::vector<std::int64_t>{partial, unpaid}));
    // The percent sign and underscore are matched as plain characters, not as LIKE wildcards, so
    // IN_- doesn't match INV-.
    EXPECT_TRUE(ids(u"%"_s, u"all"_s).empty());
    EXPECT_TRUE(ids(u"IN_-"_s, u"all"_s).empty());
    EXPECT_EQ(ids(u"INV-"_s, u"all"_s).size(), 2u);
    // The keyword with its underscore matches only the unpaid sale.
    EXPECT_EQ(ids(u"BELUM_DIBAYAR"_s, u"all"_s), std::vector<std::int64_t>{unpaid});
    // A cashier may not list debts at all.
    EXPECT_EQ(refusal_message<PermissionError>([&] { debts(kasir_).get_debts(); }).isEmpty(), false);
}

// A return's debt reduction runs in the return's transaction and only from the debt it read.
TEST_F(DebtsTest, AReturnTakesDebtOffOnlyFromTheAmountItRead) {
    open_shift(admin_);
    const std::int64_t sale = debt_sale(admin_, 10000, 40000);
    // Runs one debt reduction inside its own write transaction, as a return would, and commits it.
    const auto reduce = [&](Rupiah before, Rupiah amount) {
        Cursor cursor(Database().connection());
        WriteTransaction transaction(cursor);
        const DebtReductionResult result =
            DebtModel::reduce_debt_with_cursor(cursor, {sale, 7, before, amount, u"Rusak"_s}, admin_);
        transaction.commit();
        return result;
    };
    // The debt read was 40.000; claiming 45.000 means the debt changed meanwhile, so it is
    // refused.
    EXPECT_EQ(refusal_message([&] { reduce(45000, 5000); }), u"Sisa hutang berubah saat retur diproses."_s);
    // 40.000 − 15.000 = 25.000 remains, so the status is PARTIAL.
    const DebtReductionResult partly = reduce(40000, 15000);
    EXPECT_EQ(partly.debt_after, 25000);
    EXPECT_EQ(partly.payment_status, u"PARTIAL"_s);
    EXPECT_EQ(reduce(25000, 25000).payment_status, u"PAID"_s);
    // Only the two successful reductions are audited.
    EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM audit_logs WHERE action = 'RETURN_DEBT_REDUCTION'"_s), 2);
}

// Every refusal says why and leaves every table as it was.
TEST_F(DebtsTest, RefusalsChangeNothing) {
    open_shift(admin_);
    const std::int64_t sale = debt_sale(admin_, 0, 40000);
    const std::int64_t settled = debt_sale(admin_, 0, 5000);
    ASSERT_TRUE(debts(admin_).record_payment(payment(settled, 5000)).ok);
    const std::int64_t listrik = category(u"LISTRIK"_s);
    const std::int64_t posted = expenses(admin_).create_draft(expense(listrik, 1000)).id;
    expenses(admin_).post(posted);
    const std::int64_t cancelled = expenses(admin_).create_draft(expense(listrik, 1000)).id;
    expenses(admin_).cancel(cancelled, u"Salah catat"_s);
    const std::int64_t inactive = ExpenseCategoryService(admin_).save(u"lama"_s, u"Lama"_s).id;
    ExpenseCategoryService(admin_).deactivate(inactive);
    // Counted 100.000 + 5.000 − 1.000 closes the shift, so the first group of cases runs with no
    // shift open.
    ShiftService(admin_).close_shift(100000 + 5000 - 1000);

    // Turns a payment request into an action that throws ValueError on a refused outcome, so
    // refusal_message can read it like the expense errors.
    const auto pay_debt = [&](DebtPaymentRequest request) {
        // The request is captured by value because the Case list outlives the call that builds it.
        return [this, request] {
            const DebtPaymentOutcome outcome = debts(admin_).record_payment(request);
            if (!outcome.ok) throw ValueError(outcome.message.value_or(QString()));
        };
    };
    // A key of only spaces is refused instead of being treated as absent.
    DebtPaymentRequest blank_key = payment(sale, 1000, u"QRIS"_s);
    blank_key.request_key = u"  "_s;
    struct Case {
        const char* name;
        std::function<void()> action;
        QString message;
    };
    // 40.001 is one rupiah above the 40.000 owed.
    const std::vector<Case> without_shift = {
        {"above the debt", pay_debt(payment(sale, 40001, u"QRIS"_s)), u"Nominal melebihi sisa hutang."_s},
        {"settled sale", pay_debt(payment(settled, 1, u"QRIS"_s)), u"Hutang transaksi ini sudah lunas."_s},
        {"cash without a shift", pay_debt(payment(sale, 1000)), u"Belum ada shift aktif. Buka shift terlebih dahulu."_s},
        {"zero", pay_debt(payment(sale, 0, u"QRIS"_s)), u"Nominal pembayaran harus integer lebih dari 0."_s},
        {"debt as method", pay_debt(payment(sale, 1000, u"Hutang"_s)), u"Metode pembayaran tidak valid."_s},
        {"unknown sale", pay_debt(payment(9999, 1000, u"QRIS"_s)), u"Transaksi tidak ditemukan."_s},
        {"blank key", pay_debt(blank_key), u"Identitas pembayaran tidak valid."_s},
        {"post a posted expense", [&] { expenses(admin_).post(posted); },
         u"Hanya pengeluaran Draft yang dapat diposting."_s},
        {"post a cancelled expense", [&] { expenses(admin_).post(cancelled); },
         u"Hanya pengeluaran Draft yang dapat diposting."_s},
        {"cancel a posted expense", [&] { expenses(admin_).cancel(posted, u"x"_s); },
         u"Hanya pengeluaran Draft yang dapat dibatalkan."_s},
        {"no category", [&] { expenses(admin_).create_draft(expense(0, 1000)); },
         u"Kategori harus integer rupiah lebih dari nol."_s},
        {"inactive category", [&] { expenses(admin_).create_draft(expense(inactive, 1000)); },
         u"Kategori pengeluaran aktif tidak ditemukan."_s},
        {"transfer without reference", [&] { expenses(admin_).create_draft(expense(listrik, 1000, u"Transfer"_s)); },
         u"Nomor referensi wajib untuk QRIS atau Transfer."_s},
        {"bad date", [&] {
             ExpenseFields fields = expense(listrik, 1000);
             fields.expense_date = u"05-05-2025"_s;
             expenses(admin_).create_draft(fields);
         },
         u"Tanggal pengeluaran harus berformat YYYY-MM-DD."_s},
        {"duplicate category code", [&] { ExpenseCategoryService(admin_).save(u" listrik "_s, u"Listrik 2"_s); },
         ExpenseCategoryModel::kDuplicateCodeMessage},
        {"cashier manages categories", [&] { ExpenseCategoryService(kasir_).save(u"BARU"_s, u"Baru"_s); },
         PermissionService::kDeniedMessage},
        {"cashier without a shift", [&] { expenses(kasir_).create_draft(expense(listrik, 1000)); },
         u"Belum ada shift aktif. Buka shift terlebih dahulu."_s},
    };
    // Takes a full snapshot of the tables before each case and requires it unchanged afterwards,
    // not just row counts.
    const auto run = [&](const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const std::map<QString, QString> before = snapshot();
            EXPECT_EQ(refusal_message(c.action), c.message);
            EXPECT_TRUE(before == snapshot());
        }
    };
    run(without_shift);

    // A cashier's shift is open from here on.
    open_shift(kasir_, 0);
    // One draft per user, for the cases where one user edits another user's draft.
    const std::int64_t kasir_draft = expenses(kasir_).create_draft(expense(listrik, 2000)).id;
    const std::int64_t admin_draft = expenses(admin_).create_draft(expense(listrik, 3000)).id;
    const std::vector<Case> with_cashier_shift = {
        {"cash payment in another's shift", pay_debt(payment(sale, 1000)),
         u"Shift aktif dimiliki oleh pengguna lain. Gunakan akun pemilik shift atau selesaikan shift tersebut "
         u"melalui alur yang sah."_s},
        {"cashier posts without approval", [&] { expenses(kasir_).post(kasir_draft); },
         u"Pengeluaran kasir memerlukan otorisasi supervisor."_s},
        {"cashier pays by transfer", [&] {
             ExpenseFields fields = expense(listrik, 1000, u"Transfer"_s);
             fields.reference_number = u"TRF-1"_s;
             expenses(kasir_).create_draft(fields);
         },
         u"Kasir hanya dapat mencatat pengeluaran tunai."_s},
        {"cashier edits another's draft", [&] { expenses(kasir_).update_draft(admin_draft, expense(listrik, 1)); },
         u"Kasir hanya dapat mengubah Draft miliknya."_s},
        {"admin posts cash in a cashier's shift", [&] { expenses(admin_).post(admin_draft); },
         u"Shift aktif dimiliki oleh pengguna lain. Gunakan akun pemilik shift atau selesaikan shift tersebut "
         u"melalui alur yang sah."_s},
        {"cancel without a reason", [&] { expenses(kasir_).cancel(kasir_draft, u"  "_s); },
         u"Alasan pembatalan wajib diisi."_s},
    };
    run(with_cashier_shift);
    // A QRIS payment needs no shift, whoever holds the drawer.
    const DebtPaymentOutcome qris = debts(admin_).record_payment(payment(sale, 1000, u"QRIS"_s));
    ASSERT_TRUE(qris.ok);
    EXPECT_FALSE(qris.result->shift_id);
    EXPECT_TRUE(ledger_disagreements().empty());
}

TEST_F(DebtsTest, ExpenseNumbersCountCancelledOnesAndDraftsKeepTheirKey) {
    open_shift(admin_);
    const std::int64_t listrik = category(u"LISTRIK"_s);
    ExpenseFields fields = expense(listrik, 10000);
    // The fixed expense date feeds the date part of each expense number.
    fields.expense_date = u"2024-07-05"_s;
    const OperatingExpense first = expenses(admin_).create_draft(fields, u"form-1"_s);
    // A second draft with the same form key is refused.
    EXPECT_EQ(refusal_message([&] { expenses(admin_).create_draft(fields, u"form-1"_s); }),
              u"Pengeluaran ini sudah disimpan."_s);
    // The second draft is cancelled but still uses up its number.
    expenses(admin_).cancel(expenses(admin_).create_draft(fields).id, u"dobel"_s);
    // The third draft is numbered 0003, so cancelled expenses still count toward the sequence.
    EXPECT_EQ(expenses(admin_).create_draft(fields).expense_number, u"EXP-20240705-0003"_s);
    EXPECT_EQ(first.expense_number, u"EXP-20240705-0001"_s);

    // QRIS posts without touching the drawer.
    ExpenseFields qris = expense(listrik, 7000, u"QRIS"_s);
    qris.reference_number = u"QR-1"_s;
    // A QRIS expense posts without a shift and writes no cash movement.
    const OperatingExpense by_qris = expenses(admin_).post(expenses(admin_).create_draft(qris).id);
    EXPECT_EQ(by_qris.status, u"POSTED"_s);
    EXPECT_FALSE(by_qris.shift_id);
    EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM cash_movements WHERE reference_type = 'operating_expense'"_s), 0);

    const OperatingExpense posted = expenses(admin_).post(first.id);
    // Posting the cash expense puts its 10.000 into the active shift's summary.
    EXPECT_EQ(ShiftService(admin_).get_active_summary().operating_expense_cash, 10000);
    EXPECT_EQ(posted.posted_by_name, u"admin"_s);
    const ExpenseSummary summary = expenses(admin_).summary(u"2024-07-01"_s, u"2025-12-31"_s);
    // 10.000 cash + 7.000 QRIS in the period.
    EXPECT_EQ(summary.total_period, 17000);
    EXPECT_EQ(summary.cash_shift, 10000);
    EXPECT_EQ(summary.total_today, 7000);  // the QRIS one is dated today in the shop's day

    ExpenseFilter filter;
    // Matches the three expenses that share the fixed date in their numbers, the cancelled one
    // included; the QRIS one carries another date.
    filter.search = u"0705-000"_s;
    EXPECT_EQ(expenses(admin_).list_filtered(filter).size(), 3u);
    // The percent sign is taken literally and matches nothing.
    filter.search = u"%"_s;
    EXPECT_TRUE(expenses(admin_).list_filtered(filter).empty());
    // A cashier without an own open shift sees nothing.
    EXPECT_TRUE(expenses(kasir_).list_filtered().empty());
    EXPECT_EQ(expenses(kasir_).summary().total_period, 0);
}

// A cashier's posting is approved by a supervisor for exactly the draft as it stands.
TEST_F(DebtsTest, ACashierPostsWithTheSupervisorsApprovalOfTheUnchangedDraft) {
    // Stores a hash of the PIN on the administrator's row so the PIN below is accepted.
    db_.cursor().execute(u"UPDATE users SET supervisor_pin_hash = ? WHERE id = ?"_s,
                         {low_cost_pin_hash(u"246810"_s), QVariant::fromValue(admin_user_.id)});
    const Shift shift = open_shift(kasir_, 50000);
    // The approval service is shared so the approvals issued here are the ones the expense service
    // checks.
    const auto auth = std::make_shared<SupervisorAuthorizationService>();
    const OperatingExpenseService service(kasir_, auth);
    const OperatingExpense draft = service.create_draft(expense(category(u"KONSUMSI"_s), 12000));
    // A cashier's draft is tied to the cashier's open shift.
    EXPECT_EQ(draft.shift_id, shift.id);

    // Builds the context from the draft as it now stands and authorizes it with the
    // administrator's PIN.
    const auto approve = [&] {
        const QJsonObject context = service.build_authorization_context(draft.id);
        return auth->authorize(u"admin"_s, u"246810"_s, context[u"action"_s].toString(), u"finance"_s,
                               u"operating_expense"_s, context[u"record_id"_s], kasir_, u"Konsumsi"_s, context);
    };
    const SupervisorAuthorizeResult stale = approve();
    ASSERT_TRUE(stale.ok) << stale.message.value_or(QString()).toStdString();
    // Changing the amount makes the earlier approval no longer match the draft.
    service.update_draft(draft.id, expense(category(u"KONSUMSI"_s), 13000));
    EXPECT_FALSE(refusal_message<PermissionError>([&] { service.post(draft.id, stale.authorization); }).isEmpty());

    const SupervisorAuthorizeResult fresh = approve();
    ASSERT_TRUE(fresh.ok);
    const OperatingExpense posted = service.post(draft.id, fresh.authorization);
    EXPECT_EQ(posted.status, u"POSTED"_s);
    // The posted 13.000, not the approved 12.000, leaves the drawer: 50.000 − 13.000.
    EXPECT_EQ(ShiftService(kasir_).get_active_summary().expected_cash, 50000 - 13000);
    // Only one success is logged under finance, even though two authorizations were issued.
    EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM audit_logs WHERE action = 'SUPERVISOR_AUTH_SUCCESS' "
                     u"AND module = 'finance'"_s),
              1);
    // The cashier sees the one expense of their own shift.
    EXPECT_EQ(service.list_filtered().size(), 1u);
    EXPECT_EQ(service.summary().cash_shift, 13000);
}

// Cash that entered or left the drawer for a document that moved none is caught by the data check.
TEST_F(DebtsTest, TheLedgerCheckFindsCashWithoutItsDocument) {
    const Shift shift = open_shift(admin_);
    const std::int64_t sale = debt_sale(admin_, 0, 30000);
    // A QRIS payment moves no cash, so no drawer movement may refer to it.
    const DebtPaymentOutcome by_qris = debts(admin_).record_payment(payment(sale, 10000, u"QRIS"_s));
    ASSERT_TRUE(by_qris.ok);
    // The draft is never posted, so no cash may be linked to it either.
    const OperatingExpense draft = expenses(admin_).create_draft(expense(category(u"AIR"_s), 4000));
    EXPECT_TRUE(ledger_disagreements().empty());
    {
        // Writes movements directly through the model, bypassing the services, to create cash
        // without a matching document.
        Cursor cursor(Database().connection());
        WriteTransaction forged(cursor);
        CashMovementModel::create_automatic(cursor, shift.id, admin_user_.id, u"DEBT_PAYMENT_CASH"_s, 10000,
                                            u"debt_payment"_s, by_qris.result->payment_id);
        CashMovementModel::create_automatic(cursor, shift.id, admin_user_.id, u"OPERATING_EXPENSE_CASH"_s, 4000,
                                            u"operating_expense"_s, draft.id);
        forged.commit();
    }
    // Records each disagreement's kind and amount.
    std::vector<std::pair<QString, std::int64_t>> found;
    for (const LedgerDisagreement& d : ledger_disagreements())
        found.emplace_back(d.kind, d.actual);
    // The expense movement is reported under the kind EXPENSE_CASH, not under its movement type.
    EXPECT_EQ(found, (std::vector<std::pair<QString, std::int64_t>>{{u"DEBT_PAYMENT_CASH"_s, 10000},
                                                                   {u"EXPENSE_CASH"_s, 4000}}));
}

}  // namespace
}  // namespace talvor::testing
