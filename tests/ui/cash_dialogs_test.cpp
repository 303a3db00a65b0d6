/*
 * Drives the open shift, close shift and cash movement dialogs against a fresh database, with
 * ScopedDialogResponder recording every message box instead of showing it. Each test checks what
 * the dialog shows, the refusal or warning texts, and that repeated presses of Return or the
 * button still save only once.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include "services/cash_movement_service.h"
#include "services/shift_service.h"
#include "support/builders.h"
#include "support/test_database.h"
#include "support/ui_application.h"
#include "ui/dialogs/cash_movement_dialog.h"
#include "ui/dialogs/shift_dialogs.h"
#include "ui/utils/dialog_seam.h"
#include "ui/widgets/rupiah_line_edit.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

// ApplicationFirst is a base, so it is built before the members and the application exists before
// any widget.
class CashDialogsTest : public ::testing::Test, public testing::ApplicationFirst {
  protected:
    testing::TestDatabase db_;
    testing::TestClock clock_;
    testing::UserBuilder users_;
    // Members initialise in declaration order, so users_ exists before these users are made from
    // it.
    testing::TestUser kasir_user_ = users_.kasir();
    UserRef admin_ = testing::session_for(users_.admin(u"pemilik"_s));
    UserRef kasir_ = testing::session_for(kasir_user_);

    // Number of rows in `table`, used to prove a save happened exactly once.
    std::int64_t count(const QString& table) {
        return db_.cursor().scalar(u"SELECT COUNT(*) FROM "_s + table).toLongLong();
    }
    static void click(const QWidget& dialog, const QString& name) {
        QTest::mouseClick(testing::named_child<QPushButton>(dialog, name), Qt::LeftButton);
    }
};

TEST_F(CashDialogsTest, OpenShiftQuickAmountsAndASecondPressOpensNothingMore) {
    const ShiftService service(kasir_);
    OpenShiftDialog dialog(service);
    EXPECT_EQ(testing::named_child<QLabel>(dialog, u"openShiftUserLabel"_s)->text(), u"kasir"_s);
    EXPECT_EQ(testing::named_child<QPushButton>(dialog, u"openShiftQuick0"_s)->text(), u"Rp0"_s);
    EXPECT_EQ(testing::named_child<QPushButton>(dialog, u"openShiftQuick2"_s)->text(), u"Rp100.000"_s);
    // The third quick amount is 100,000 and fills the edit in the same grouped form it shows on
    // the button.
    click(dialog, u"openShiftQuick2"_s);
    EXPECT_EQ(dialog.cash_edit()->text(), u"100.000"_s);

    // With no prepared answers, any message box is only recorded; a count of 0 at the end proves
    // none appeared.
    ScopedDialogResponder answers;
    QTest::keyClick(dialog.cash_edit(), Qt::Key_Return);
    // The second press arrives after the first request finished, before the dialog is gone.
    QTest::keyClick(dialog.cash_edit(), Qt::Key_Return);
    // Three triggers in a row (Return twice, then the button) must leave a single shift row.
    click(dialog, u"openShiftButton"_s);

    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_TRUE(dialog.opened_shift());
    EXPECT_EQ(dialog.opened_shift()->opening_cash, 100000);
    EXPECT_EQ(count(u"cashier_shifts"_s), 1);
    EXPECT_EQ(answers.count(), 0);
}

TEST_F(CashDialogsTest, OpenShiftShowsTheRefusalAndStaysOpen) {
    // An administrator opens a shift first, so the cashier's attempt on the same drawer is
    // refused.
    ShiftService(admin_).open_shift(0);
    const ShiftService service(kasir_);
    OpenShiftDialog dialog(service);
    ScopedDialogResponder answers;
    click(dialog, u"openShiftButton"_s);
    ASSERT_EQ(answers.count(), 1);
    EXPECT_EQ(answers.last().title, u"Buka Shift"_s);
    EXPECT_EQ(answers.last().text, u"Masih ada shift aktif pada laci kas ini."_s);
    EXPECT_FALSE(dialog.opened_shift());
    // After a refusal the button is enabled again so the cashier can retry.
    EXPECT_TRUE(testing::named_child<QPushButton>(dialog, u"openShiftButton"_s)->isEnabled());
}

TEST_F(CashDialogsTest, CloseShiftNeedsANoteForADifferenceAndClosesOnce) {
    const ShiftService service(kasir_);
    const Shift shift = service.open_shift(100000);
    CloseShiftDialog dialog(service, shift, service.get_active_summary());
    const auto difference = [&] { return dialog.difference_label()->text(); };
    // With 100,000 expected and nothing counted yet the difference is -100,000; counting 101,000
    // gives +1,000 and retyping 99,000 gives -1,000.
    EXPECT_EQ(difference(), u"-Rp100.000 (kurang)"_s);
    QTest::keyClicks(dialog.cash_edit(), u"101000"_s);
    EXPECT_EQ(difference(), u"Rp1.000 (lebih)"_s);
    testing::retype(dialog, u"closeShiftCashEdit"_s, u"99000"_s);
    EXPECT_EQ(difference(), u"-Rp1.000 (kurang)"_s);

    {
        ScopedDialogResponder answers;
        // A difference without a note is stopped with a warning before any confirmation is asked.
        click(dialog, u"closeShiftButton"_s);
        ASSERT_EQ(answers.count(), 1);
        EXPECT_EQ(answers.last().kind, DialogKind::Warning);
        EXPECT_EQ(answers.last().text, u"Catatan wajib diisi bila kas fisik berbeda dari kas seharusnya."_s);
    }
    QTest::keyClicks(dialog.note_edit(), u"selisih receh"_s);
    {
        // Declining the confirmation changes nothing.
        ScopedDialogResponder answers({DialogAnswer::standard(QMessageBox::No)});
        click(dialog, u"closeShiftButton"_s);
        ASSERT_EQ(answers.count(), 1);
        EXPECT_EQ(answers.last().title, u"Konfirmasi Tutup Shift"_s);
        EXPECT_TRUE(service.get_active_shift());
    }
    int questions = 0;
    // This responder answers by kind: it presses Return once while the confirmation is open, as a
    // second press would arrive, and confirms.
    ScopedDialogResponder answers([&](const DialogRequest& request) {
        if (request.kind == DialogKind::Question) {
            ++questions;
            // A second press while the first request waits for its confirmation.
            QTest::keyClick(dialog.note_edit(), Qt::Key_Return);
            return DialogAnswer::standard(QMessageBox::Yes);
        }
        // Any other kind of message is cancelled; the single recorded request shows none appeared.
        return DialogAnswer::cancel();
    });
    click(dialog, u"closeShiftButton"_s);
    // The second click comes after the shift is closed and must ask nothing more.
    click(dialog, u"closeShiftButton"_s);
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(answers.count(), 1);
    ASSERT_TRUE(dialog.closed_shift());
    // 99,000 counted minus 100,000 expected gives -1,000, saved with the note.
    EXPECT_EQ(dialog.closed_shift()->shift.cash_difference, -1000);
    EXPECT_EQ(dialog.closed_shift()->shift.closing_note, u"selisih receh"_s);
    EXPECT_FALSE(service.get_active_shift());
}

TEST_F(CashDialogsTest, CashMovementOffersTheRolesTypesAndSavesOnce) {
    ShiftService(kasir_).open_shift(50000);
    const CashMovementService service(kasir_);
    const Shift shift = *ShiftService(kasir_).get_active_shift();
    CashMovementDialog dialog(service, shift);
    ASSERT_EQ(dialog.type_combo()->count(), 2);
    EXPECT_EQ(dialog.type_combo()->itemText(0), u"Kas masuk"_s);
    EXPECT_EQ(dialog.type_combo()->itemText(1), u"Kas keluar"_s);

    // Index 1 is cash out, so the 15,000 below leaves the drawer.
    dialog.type_combo()->setCurrentIndex(1);
    QTest::keyClicks(dialog.amount_edit(), u"15000"_s);
    {
        ScopedDialogResponder answers;
        // Saving without a reason is refused with a message and saves nothing.
        click(dialog, u"cashMovementSaveButton"_s);
        ASSERT_EQ(answers.count(), 1);
        EXPECT_EQ(answers.last().title, u"Pergerakan Kas"_s);
        EXPECT_EQ(answers.last().text, u"Alasan cash movement wajib diisi."_s);
    }
    QTest::keyClicks(dialog.reason_edit(), u"Beli galon"_s);
    ScopedDialogResponder answers;
    QTest::keyClick(dialog.reason_edit(), Qt::Key_Return);
    // Return and then the button must still save one movement without any message.
    click(dialog, u"cashMovementSaveButton"_s);
    EXPECT_EQ(answers.count(), 0);
    ASSERT_TRUE(dialog.movement_id());
    EXPECT_EQ(count(u"cash_movements"_s), 1);
    // Expected cash is the 50,000 opening amount less the 15,000 taken out, which gives 35,000.
    EXPECT_EQ(ShiftService(kasir_).get_active_summary().expected_cash, 35000);
}

}  // namespace
}  // namespace talvor::ui
