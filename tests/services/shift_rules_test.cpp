/*
 * Tests the rules for cashier shifts and cash movements on the shift fixture. It checks who may
 * open, close or read a shift, how closing compares counted cash with expected cash computed from
 * movements, and that refused or interrupted operations leave rows and audit logs unchanged. It
 * also checks how the movement writer validates input inside the caller's transaction. Refusals
 * are read through the fixture's refusal_message, which returns the text of the error an action
 * throws.
 */
#include <functional>

#include "access/permission_service.h"
#include "support/shift_test_fixture.h"
#include "utils/errors.h"
#include "models/shift_model.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::testing {
namespace {

// One labelled action that must be refused with exactly the given message.
struct RefusalCase {
    const char* name;
    std::function<void()> action;
    QString message;
};

// All cases share one assertion line, so SCOPED_TRACE names the failing case.
void expect_refusals(const std::vector<RefusalCase>& cases) {
    for (const RefusalCase& refusal : cases) {
        SCOPED_TRACE(refusal.name);
        EXPECT_EQ(refusal_message(refusal.action), refusal.message);
    }
}

// Refusal text for every attempt to open while a shift is still open, whether by the owner, a
// colleague or the admin.
const QString kAlreadyOpen = u"Masih ada shift aktif pada laci kas ini."_s;
// Refusal text for adding manual movements to a shift owned by another user, seen both for a
// colleague and for the admin.
const QString kOtherOwner =
    u"Shift aktif dimiliki oleh pengguna lain. Gunakan akun pemilik shift atau selesaikan shift tersebut "
    u"melalui alur yang sah."_s;

// With one cashier's shift open, each refusal leaves a single shift row that is still open, has no
// expected cash stored, and has no new audit rows. So every check shown here runs before any
// write.
TEST_F(ShiftTest, RefusalsWhileACashiersShiftIsOpenChangeNothing) {
    const Shift open = shifts(kasir_).open_shift(100000);
    // Audit count taken after the opening, compared at the end to show that refusals log nothing.
    const std::int64_t audit_rows = scalar(u"SELECT COUNT(*) FROM audit_logs"_s);

    expect_refusals({
        {"owner opens again", [&] { shifts(kasir_).open_shift(0); }, kAlreadyOpen},
        {"colleague opens", [&] { shifts(kasir2_).open_shift(50000); }, kAlreadyOpen},
        {"admin opens", [&] { shifts(admin_).open_shift(0); }, kAlreadyOpen},
        {"negative opening cash", [&] { shifts(kasir2_).open_shift(-1); },
         u"Modal awal harus bilangan bulat rupiah dan tidak negatif."_s},
        {"negative counted cash", [&] { shifts(kasir_).close_shift(-1); },
         u"Uang kas fisik harus bilangan bulat rupiah dan tidak negatif."_s},
        {"difference without note", [&] { shifts(kasir_).close_shift(99000, u"  "_s); },
         u"Catatan wajib diisi jika terdapat selisih kas."_s},
        {"colleague closes", [&] { shifts(kasir2_).close_shift(100000, u"ambil alih"_s); },
         PermissionService::kDeniedMessage},
        {"admin closes without note", [&] { shifts(admin_).close_shift(100000); },
         u"Catatan wajib diisi saat admin menutup shift user lain."_s},
        {"admin closes with a blank note", [&] { shifts(admin_).close_shift(100000, u"   "_s, open.id); },
         u"Catatan wajib diisi saat admin menutup shift user lain."_s},
        {"colleague reads the summary", [&] { shifts(kasir2_).get_active_summary(); },
         u"Anda tidak berhak melihat ringkasan shift ini."_s},
        {"unknown shift", [&] { shifts(kasir_).close_shift(100000, {}, 999); },
         u"Tidak ada shift aktif yang dapat ditutup."_s},
    });

    EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM cashier_shifts"_s), 1);
    // Read through a fresh model to see the stored state, not an object returned by a refused
    // call.
    const std::optional<Shift> still = ShiftModel().get_by_id(open.id);
    ASSERT_TRUE(still);
    EXPECT_TRUE(still->is_open());
    // A refused close must not have stored expected cash.
    EXPECT_FALSE(still->expected_cash);
    EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM audit_logs"_s), audit_rows);
}

// Walks three shifts: an exact close without a note, a shortfall with its note trimmed, and an
// admin closing a colleague's shift. In the last one, closed_by records the admin and user_id the
// owner.
TEST_F(ShiftTest, ClosingComparesCountedCashAndFreezesTheShift) {
    // Equal counts close without a note and store none.
    const Shift first = shifts(kasir_).open_shift(0);
    EXPECT_EQ(first.opening_cash, 0);
    EXPECT_EQ(first.username_snapshot, u"kasir"_s);
    const ClosedShift exact = shifts(kasir_).close_shift(0);
    EXPECT_EQ(exact.shift.status, u"CLOSED"_s);
    EXPECT_EQ(exact.shift.cash_difference, 0);
    EXPECT_FALSE(exact.shift.closing_note);
    // The returned summary still reads OPEN while the returned shift reads CLOSED, so the summary
    // reflects the shift before its close.
    EXPECT_EQ(exact.summary.status, u"OPEN"_s);
    // Closing the same shift again by its id is refused as already closed.
    EXPECT_EQ(refusal_message([&] { shifts(kasir_).close_shift(0, {}, first.id); }),
              u"Shift sudah ditutup."_s);

    // A shortfall closes with its note.
    const Shift second = shifts(kasir_).open_shift(100000);
    const ClosedShift short_close = shifts(kasir_).close_shift(99000, u"  uang receh hilang "_s);
    EXPECT_EQ(short_close.shift.expected_cash, 100000);
    EXPECT_EQ(short_close.shift.actual_cash, 99000);
    // 99000 counted minus 100000 expected gives -1000, so a shortfall is negative.
    EXPECT_EQ(short_close.shift.cash_difference, -1000);
    EXPECT_EQ(short_close.shift.closing_note, u"uang receh hilang"_s);
    EXPECT_EQ(short_close.shift.closed_by, kasir_user_.id);

    // An administrator closes a cashier's shift with a note.
    const Shift third = shifts(kasir2_).open_shift(5000);
    const ClosedShift by_admin = shifts(admin_).close_shift(5000, u"kasir pulang awal"_s, third.id);
    EXPECT_EQ(by_admin.shift.closed_by, admin_user_.id);
    EXPECT_EQ(by_admin.shift.user_id, kasir2_user_.id);

    // Each open and each close writes one audit row, three of each here.
    EXPECT_EQ(audit_count(u"SHIFT_OPEN"_s), 3);
    EXPECT_EQ(audit_count(u"SHIFT_CLOSE"_s), 3);
    EXPECT_NE(second.id, third.id);
    // Nothing is open any more: the next opening may go ahead.
    EXPECT_FALSE(shifts(admin_).get_active_shift());
    EXPECT_EQ(refusal_message([&] { shifts(kasir_).close_shift(0); }),
              u"Tidak ada shift aktif yang dapat ditutup."_s);
    EXPECT_EQ(refusal_message([&] { shifts(kasir_).get_active_summary(); }), u"Tidak ada shift aktif."_s);
}

// Two held carts on the shift block the close, and the shift stays open. The rows are given times
// so that A is older, and the message lists A before Meja 2.
TEST_F(ShiftTest, HeldCartsBlockTheCloseWithTheirLabels) {
    const Shift open = shifts(kasir_).open_shift(0);
    for (const QString& label : {u"Meja 2"_s, u"A"_s}) {
        // Rows are inserted directly with status HELD, the state that blocks the close.
        db_.cursor().execute(
            u"INSERT INTO held_carts (shift_id, user_id, label, status, total_item_snapshot, total_snapshot, "
            u"created_at) VALUES (?, ?, ?, 'HELD', 1, 1000, ?)"_s,
            {QVariant::fromValue(open.id), QVariant::fromValue(kasir_user_.id), label,
             label == u"A"_s ? u"2025-05-05 07:00:00"_s : u"2025-05-05 07:10:00"_s});
    }
    // refusal_message is told to catch the specific ActiveHeldCartsError type.
    EXPECT_EQ(refusal_message<ActiveHeldCartsError>([&] { shifts(kasir_).close_shift(0); }),
              u"Shift tidak dapat ditutup karena masih ada transaksi ditahan: A, Meja 2"_s);
    EXPECT_TRUE(shifts(kasir_).get_active_shift_for_current_user());
}

// Stops a close after everything is written but before the commit, as a crash there would.
class InterruptedShiftModel : public ShiftModel {
  public:
    using ShiftModel::ShiftModel;

  protected:
    // Hook the close calls after its writes and before commit. Throwing here makes the close's
    // transaction roll back with every write already done.
    void before_close_commit(Cursor& cursor) const override {
        // The close is visible inside its own transaction...
        EXPECT_EQ(cursor.scalar(u"SELECT status FROM cashier_shifts"_s).toString(), u"CLOSED"_s);
        // The test expects this exact exception type to reach the caller.
        throw std::runtime_error("process stopped before commit");
    }
};

// A 5000 cash return is recorded before the interrupted close. After rollback no close field is
// set and no audit row was added. A real close then expects 100000 - 5000 = 95000, so 95000
// counted gives a difference of 0.
TEST_F(ShiftTest, ACloseInterruptedBeforeItsCommitLeavesTheShiftOpenAndUnchanged) {
    const Shift open = shifts(kasir_).open_shift(100000);
    automatic(open.id, kasir_user_.id, u"RETURN_CASH"_s, 5000, u"return"_s, 1);
    const std::int64_t audit_rows = scalar(u"SELECT COUNT(*) FROM audit_logs"_s);

    // Calls the model directly with the cashier's session, the shift id, the counted cash and no
    // note.
    EXPECT_THROW(InterruptedShiftModel().close_shift(kasir_, open.id, 95000, {}), std::runtime_error);

    // ...and gone once it is rolled back.
    const std::optional<Shift> after = ShiftModel().get_by_id(open.id);
    ASSERT_TRUE(after);
    EXPECT_TRUE(after->is_open());
    EXPECT_FALSE(after->closed_at || after->expected_cash || after->actual_cash || after->closed_by);
    EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM audit_logs"_s), audit_rows);
    EXPECT_EQ(shifts(kasir_).close_shift(95000).shift.cash_difference, 0);
}

// Expected cash is opening cash plus every IN movement minus every OUT movement. Sales rows only
// fill the per-method figures. In = 25000 + 7000 + 3000 + 500 = 35500; out = 5000 + 1000 + 2000 +
// 4000 + 10000 + 20000 + 200 = 42200; expected = 100000 + 35500 - 42200 = 93300.
TEST_F(ShiftTest, ExpectedCashCountsEveryMovementFamilyAndOnlyThem) {
    const Shift open = shifts(admin_).open_shift(100000);
    const std::int64_t id = admin_user_.id;
    // Sales by method: reported beside the movements, never counted into expected cash themselves.
    const std::int64_t cash_sale = sale(open.id, u"Cash"_s, 25000, u"INV-1"_s);
    sale(open.id, u"QRIS"_s, 40000, u"INV-2"_s);
    sale(open.id, u"Transfer"_s, 15000, u"INV-3"_s);
    sale(open.id, u"Hutang"_s, 30000, u"INV-4"_s);
    {
        // create_sale_cash needs a write transaction open on its cursor. The writer test shows it
        // throws logic_error without one.
        Cursor cursor(Database().connection());
        WriteTransaction checkout(cursor);
        CashMovementModel::create_sale_cash(cursor, open.id, id, 25000, cash_sale);
        checkout.commit();
    }
    automatic(open.id, id, u"DEBT_PAYMENT_CASH"_s, 7000, u"debt_payment"_s, 1);
    automatic(open.id, id, u"RETURN_CASH"_s, 5000, u"return"_s, 1);
    automatic(open.id, id, u"EXPENSE_CASH"_s, 1000, u"expense"_s, 1);
    automatic(open.id, id, u"SUPPLIER_PAYMENT_CASH"_s, 2000, u"supplier_payment"_s, 1);
    automatic(open.id, id, u"OPERATING_EXPENSE_CASH"_s, 4000, u"operating_expense"_s, 1);
    // The admin owns this shift, so all five manual types are allowed.
    const CashMovementService manual = cash(admin_);
    manual.create_manual(u"CASH_IN_MANUAL"_s, 3000, u"Tambah receh"_s);
    manual.create_manual(u"CASH_OUT_MANUAL"_s, 10000, u"Beli galon"_s);
    manual.create_manual(u"OWNER_WITHDRAWAL"_s, 20000, u"Setor bank"_s);
    manual.create_manual(u"CORRECTION_IN"_s, 500, u"Salah hitung"_s);
    manual.create_manual(u"CORRECTION_OUT"_s, 200, u"Salah hitung"_s);

    const ShiftSummary summary = shifts(admin_).get_active_summary();
    EXPECT_EQ(summary.opening_cash, 100000);
    EXPECT_EQ(summary.total_in, 25000 + 7000 + 3000 + 500);
    EXPECT_EQ(summary.total_out, 5000 + 1000 + 2000 + 4000 + 10000 + 20000 + 200);
    EXPECT_EQ(summary.expected_cash, 100000 + 35500 - 42200);
    EXPECT_EQ(summary.sale_cash_movement, 25000);
    EXPECT_EQ(summary.debt_payment_cash, 7000);
    EXPECT_EQ(summary.return_cash, 5000);
    EXPECT_EQ(summary.cash_in_manual, 3000);
    EXPECT_EQ(summary.cash_out_manual, 10000);
    EXPECT_EQ(summary.owner_withdrawal, 20000);
    EXPECT_EQ(summary.correction_in, 500);
    EXPECT_EQ(summary.correction_out, 200);
    EXPECT_EQ(summary.expense_cash, 1000);
    EXPECT_EQ(summary.supplier_payment_cash, 2000);
    EXPECT_EQ(summary.operating_expense_cash, 4000);
    EXPECT_EQ(summary.sales_cash, 25000);
    EXPECT_EQ(summary.sales_qris, 40000);
    EXPECT_EQ(summary.sales_transfer, 15000);
    EXPECT_EQ(summary.new_debt, 30000);

    // The cash book agrees: net is 35500 - 42200 = -6700 and expected cash is 93300.
    const CashPosition position = book(admin_).active_summary();
    ASSERT_TRUE(position.shift);
    EXPECT_EQ(position.net, 35500 - 42200);
    EXPECT_EQ(position.summary.expected_cash, 93300);

    // 93000 counted against 93300 expected gives -300, so a note is given.
    const ClosedShift closed = shifts(admin_).close_shift(93000, u"kurang 300"_s);
    EXPECT_EQ(closed.shift.expected_cash, 93300);
    EXPECT_EQ(closed.shift.cash_difference, -300);
    // The closed shift takes no more cash.
    EXPECT_THROW(automatic(open.id, id, u"RETURN_CASH"_s, 100, u"return"_s, 2), IntegrityError);
}

// A non-integer amount in a sale row stops both the summary and the close with an error instead of
// being rounded, and the shift stays open.
TEST_F(ShiftTest, AFractionalSaleStopsTheSummaryInsteadOfRoundingIt) {
    const Shift open = shifts(kasir_).open_shift(0);
    db_.cursor().execute(
        u"INSERT INTO transactions (invoice, total, cash, change_amount, payment_method, shift_id) "
        u"VALUES ('INV-9', 12500.5, 12500.5, 0, 'QRIS', ?)"_s,
        {QVariant::fromValue(open.id)});
    EXPECT_EQ(refusal_message([&] { shifts(kasir_).get_active_summary(); }),
              u"Data nilai uang shift bukan integer rupiah."_s);
    EXPECT_EQ(refusal_message([&] { shifts(kasir_).close_shift(0); }),
              u"Data nilai uang shift bukan integer rupiah."_s);
    EXPECT_TRUE(shifts(kasir_).get_active_shift_for_current_user());
}

// Without an open shift, a manual movement is refused before anything else. Once the cashier's
// shift is open, cashiers may use only the two manual cash types; any other type, automatic ones
// included, gets the admin-only text. Amounts must be above 0, the reason must not be blank, and
// no one but the owner may add to the shift.
TEST_F(ShiftTest, ManualMovementsFollowTheRoleAndTheOwnShift) {
    const QString kAdminOnly = u"Jenis movement ini hanya boleh dibuat admin."_s;
    expect_refusals({
        {"no shift open", [&] { cash(kasir_).create_manual(u"CASH_IN_MANUAL"_s, 1000, u"x"_s); },
         u"Belum ada shift aktif. Buka shift terlebih dahulu."_s},
    });
    shifts(kasir_).open_shift(50000);
    EXPECT_EQ(cash(kasir_).allowed_manual_types(), (QStringList{u"CASH_IN_MANUAL"_s, u"CASH_OUT_MANUAL"_s}));
    // Five admin types, the set created successfully in the expected-cash test.
    EXPECT_EQ(cash(admin_).allowed_manual_types().size(), 5);

    expect_refusals({
        {"cashier withdraws", [&] { cash(kasir_).create_manual(u"OWNER_WITHDRAWAL"_s, 1000, u"x"_s); },
         kAdminOnly},
        {"cashier corrects", [&] { cash(kasir_).create_manual(u"CORRECTION_IN"_s, 1000, u"x"_s); },
         kAdminOnly},
        {"automatic type by hand", [&] { cash(kasir_).create_manual(u"SALE_CASH"_s, 1000, u"x"_s); },
         kAdminOnly},
        {"zero amount", [&] { cash(kasir_).create_manual(u"CASH_IN_MANUAL"_s, 0, u"x"_s); },
         u"Nominal cash movement harus bilangan bulat lebih dari 0."_s},
        {"negative amount", [&] { cash(kasir_).create_manual(u"CASH_OUT_MANUAL"_s, -5, u"x"_s); },
         u"Nominal cash movement harus bilangan bulat lebih dari 0."_s},
        {"blank reason", [&] { cash(kasir_).create_manual(u"CASH_IN_MANUAL"_s, 1000, u"   "_s); },
         u"Alasan cash movement wajib diisi."_s},
        {"colleague's shift", [&] { cash(kasir2_).create_manual(u"CASH_IN_MANUAL"_s, 1000, u"x"_s); },
         kOtherOwner},
        {"admin on a cashier's shift", [&] { cash(admin_).create_manual(u"CASH_IN_MANUAL"_s, 1000, u"x"_s); },
         kOtherOwner},
    });
    // Every refusal above came before any write.
    EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM cash_movements"_s), 0);

    // Returns the new movement id. The reason is stored trimmed, and the direction follows from
    // the type.
    const std::int64_t id = cash(kasir_).create_manual(u"CASH_OUT_MANUAL"_s, 12000, u"  Beli plastik "_s);
    const Row row = *db_.cursor()
                         .execute(u"SELECT * FROM cash_movements WHERE id = ?"_s, {QVariant::fromValue(id)})
                         .fetchone();
    EXPECT_EQ(row.text(u"direction"_s), u"OUT"_s);
    EXPECT_EQ(row.text(u"reason"_s), u"Beli plastik"_s);
    // Manual movements carry no reference to a source row.
    EXPECT_TRUE(row.is_null(u"reference_type"_s));
    EXPECT_EQ(audit_count(u"CASH_MOVEMENT_CREATE"_s), 1);
    // 50000 opening minus 12000 out leaves 38000 expected.
    EXPECT_EQ(cash(kasir_).active_summary().expected_cash, 38000);
}

// Calls the model's static writers directly. They throw logic_error without the caller's write
// transaction. Inside one, each bad argument gets its own message, and a second automatic movement
// with the same type and reference throws IntegrityError.
TEST_F(ShiftTest, TheWriterRefusesBadMovementsInsideTheCallersTransaction) {
    const Shift open = shifts(kasir_).open_shift(0);
    const std::int64_t user = kasir_user_.id;
    Cursor cursor(Database().connection());
    // No WriteTransaction is open on this cursor yet.
    EXPECT_THROW(CashMovementModel::create_sale_cash(cursor, open.id, user, 1000, 1), std::logic_error);

    // Held open to the end of the test, so every call below runs inside it.
    WriteTransaction transaction(cursor);
    expect_refusals({
        {"unknown type", [&] { CashMovementModel::create(cursor, open.id, user, u"TIP"_s, 1000); },
         u"Jenis cash movement tidak valid."_s},
        {"manual type as automatic",
         [&] {
             CashMovementModel::create_automatic(cursor, open.id, user, u"CASH_IN_MANUAL"_s, 1, u"x"_s, 1);
         },
         u"Jenis cash movement otomatis tidak valid."_s},
        {"automatic type as manual",
         [&] { CashMovementModel::create_manual(cursor, open.id, user, u"RETURN_CASH"_s, 1, u"x"_s); },
         u"Jenis cash movement manual tidak valid."_s},
        {"automatic without reference type",
         [&] { CashMovementModel::create_automatic(cursor, open.id, user, u"RETURN_CASH"_s, 1, u" "_s, 1); },
         u"Reference cash movement wajib diisi."_s},
        {"automatic without reference id",
         [&] {
             CashMovementModel::create_automatic(cursor, open.id, user, u"RETURN_CASH"_s, 1, u"return"_s, 0);
         },
         u"Reference ID harus bilangan bulat lebih dari 0."_s},
        {"manual with a reference",
         [&] {
             // A manual type given a reference type and id through the general create is refused.
             CashMovementModel::create(cursor, open.id, user, u"CASH_IN_MANUAL"_s, 1, u"transaction"_s, 4);
         },
         u"Movement manual tidak memakai reference sumber."_s},
        {"sale without transaction",
         [&] { CashMovementModel::create_sale_cash(cursor, open.id, user, 1, 0); },
         u"Transaction ID harus bilangan bulat lebih dari 0."_s},
        {"no shift", [&] { CashMovementModel::create_sale_cash(cursor, 0, user, 1, 3); },
         u"Shift ID harus bilangan bulat lebih dari 0."_s},
    });
    // Type RETURN_CASH with reference return 7: the first is accepted, and the identical second
    // one is the duplicate.
    CashMovementModel::create_automatic(cursor, open.id, user, u"RETURN_CASH"_s, 500, u"return"_s, 7);
    EXPECT_THROW(
        CashMovementModel::create_automatic(cursor, open.id, user, u"RETURN_CASH"_s, 500, u"return"_s, 7),
        IntegrityError);
}

}  // namespace
}  // namespace talvor::testing
