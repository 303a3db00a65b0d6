/*
 * Drives the held-carts dialog against a HeldCartService from the shop fixture and checks its
 * table, its keyboard and button paths and the prompts it raises. Each test first creates holds
 * through hold(). Then open_dialog() builds and shows the dialog with two callbacks, which log
 * each call into resumed_ or cancelled_ before acting on the same service. A test can therefore
 * check both what the dialog asked for and the stored status afterwards. ScopedDialogResponder
 * records message boxes and input prompts and answers them from a queue, so no real modal window
 * blocks a test.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QtTest/QTest>

#include "services/held_cart_service.h"
#include "support/held_cart_shop.h"
#include "support/ui_application.h"
#include "ui/pages/cashier/held_carts_dialog.h"
#include "ui/utils/dialog_seam.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

// Bases are constructed in the listed order, so ApplicationFirst is set up before HeldCartShop,
// and both are set up before service_, which is initialised from holds().
class HeldCartsDialogTest : public ::testing::Test,
                            public testing::ApplicationFirst,
                            protected testing::HeldCartShop {
  protected:
    // Holds one line of kopi_ in pcs under the given label and optional member; the returned
    // record's id is what tests compare against selections and callback logs.
    HeldCartRecord hold(const QString& label, std::int64_t qty = 2,
                        const std::optional<Member>& member = {}) {
        return service_.create_hold({line(kopi_, u"pcs"_s, qty)}, label, member);
    }

    // The page's actions: they call the service as the cashier page does and answer whether it worked.
    std::unique_ptr<HeldCartsDialog> open_dialog() {
        auto dialog = std::make_unique<HeldCartsDialog>(
            service_,
            [this](std::int64_t id) {
                resumed_.push_back(id);
                try {
                    service_.resume_hold(
                        id, [](const HeldCartResume&) {}, [] {});
                    return true;
                } catch (const ValueError&) {
                    return false;
                }
            },
            [this](std::int64_t id, const QString& reason) {
                cancelled_.emplace_back(id, reason);
                service_.cancel_hold(id, reason);
                return true;
            });
        // Shown so that visibility, focus and key clicks behave as they do for a real window.
        dialog->show();
        return dialog;
    }
    // Reads the display text of a cell straight from the table's model, whatever columns are
    // hidden.
    static QString cell(const HeldCartsDialog& dialog, int row, int column) {
        return dialog.table()->model()->index(row, column).data().toString();
    }
    static bool enabled(const HeldCartsDialog& dialog, const QString& name) {
        return testing::named_child<QPushButton>(dialog, name)->isEnabled();
    }

    HeldCartService service_ = holds();
    std::vector<std::int64_t> resumed_;
    std::vector<std::pair<std::int64_t, QString>> cancelled_;
};

TEST_F(HeldCartsDialogTest, OpensOnTheCallersHoldsWithTheFirstSelectedAndTheTableFocused) {
    // The first hold has a member and qty 2, and the second has no member and qty 5, so row order
    // and member text can be told apart.
    hold(u"Meja 1"_s, 2, sari_);
    hold(u"Meja 2"_s, 5);
    const auto dialog = open_dialog();

    const QAbstractItemModel& model = *dialog->table()->model();
    QStringList headers;
    for (int column = 0; column < model.columnCount(); ++column)
        headers << model.headerData(column, Qt::Horizontal).toString();
    EXPECT_EQ(headers,
              (QStringList{u"Nama Hold"_s, u"Waktu"_s, u"Member"_s, u"Jumlah Item"_s, u"Total"_s, u"ID"_s}));
    // The ID column exists in the model, as the header list shows, but is hidden from the cashier.
    EXPECT_TRUE(dialog->table()->isColumnHidden(HeldCartsDialog::kIdColumn));
    ASSERT_EQ(model.rowCount(), 2);
    // Row 0 is the first hold created; its item count 2 is the qty given to hold(), and the total
    // is formatted as rupiah with dot thousands separators.
    EXPECT_EQ((QStringList{cell(*dialog, 0, 0), cell(*dialog, 0, 1), cell(*dialog, 0, 2), cell(*dialog, 0, 3),
                           cell(*dialog, 0, 4)}),
              (QStringList{u"Meja 1"_s, u"05 Mei 2025 14:30 WIB"_s, sari_.name, u"2"_s, u"Rp10.000"_s}));
    EXPECT_EQ(cell(*dialog, 1, 2), u"Non-member"_s);
    EXPECT_EQ(model.index(1, 4).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));

    EXPECT_EQ(dialog->windowTitle(), u"Transaksi Ditahan"_s);
    EXPECT_EQ(dialog->focusWidget(), dialog->table());
    // Compares with the service's own first active hold, tying the default selection to the order
    // list_active() gives.
    EXPECT_EQ(dialog->selected_hold_id(), service_.list_active()[0].id);
    // The hint stays hidden while a row is selected; the no-selection test shows the opposite.
    EXPECT_FALSE(testing::named_child<QLabel>(*dialog, u"heldCartsHint"_s)->isVisible());
    EXPECT_TRUE(enabled(*dialog, u"heldCartsResumeButton"_s));
    EXPECT_TRUE(enabled(*dialog, u"heldCartsCancelButton"_s));
}

TEST_F(HeldCartsDialogTest, ArrowAndEnterResumeTheChosenHoldAndClose) {
    hold(u"Meja 1"_s);
    const HeldCartRecord second = hold(u"Meja 2"_s);
    const auto dialog = open_dialog();
    // No answers are queued; a count of 0 at the end proves that a successful resume raises no
    // message box.
    ScopedDialogResponder answers;
    // Down moves from the default first row to the second hold.
    QTest::keyClick(dialog->table(), Qt::Key_Down);
    QTest::keyClick(dialog->table(), Qt::Key_Return);
    EXPECT_EQ(resumed_, std::vector<std::int64_t>{second.id});
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(status_of(second.id), u"RESUMED"_s);
    EXPECT_EQ(answers.count(), 0);
}

TEST_F(HeldCartsDialogTest, AFailedResumeKeepsTheDialogOpenOnFreshRows) {
    // More than the 50 in stock: the page's action reports the refusal and answers false.
    hold(u"Meja 1"_s);
    // Qty 60 makes resume_hold throw ValueError, so the callback answers false.
    const HeldCartRecord too_many = hold(u"Borongan"_s, 60);
    const HeldCartRecord third = hold(u"Meja 3"_s);
    const auto dialog = open_dialog();
    // Another hold is cancelled meanwhile; the reload after the refusal no longer lists it.
    service_.cancel_hold(third.id, u"Pergi"_s);
    // The dialog has not reloaded since the cancel, so row 1 is still Borongan; the two rows
    // counted after the click prove that the refusal reloaded the table.
    dialog->table()->selectRow(1);
    QTest::mouseClick(testing::named_child<QPushButton>(*dialog, u"heldCartsResumeButton"_s), Qt::LeftButton);
    EXPECT_EQ(resumed_, std::vector<std::int64_t>{too_many.id});
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->table()->model()->rowCount(), 2);
    // The refused hold stays chosen rather than the first row.
    EXPECT_EQ(dialog->selected_hold_id(), too_many.id);
    EXPECT_EQ(status_of(too_many.id), u"HELD"_s);
}

TEST_F(HeldCartsDialogTest, CancelAsksForAReasonAndAConfirmationFirst) {
    using Answer = DialogAnswer;
    const QString reason_title = u"Alasan Pembatalan Hold"_s;
    const QString confirm_text = u"Batalkan transaksi yang ditahan? Stok dan kas tidak akan berubah."_s;
    // Each case gives the answers queued in order, the titles of every prompt raised, the text of
    // the last one and whether the service should see a cancel.
    struct Case {
        const char* label;
        std::vector<Answer> answers;
        QStringList titles;  // of the prompts, in order
        QString last_text;
        bool cancelled;
    };
    const std::vector<Case> cases = {
        {"reason prompt cancelled",
         {Answer::cancel()},
         {reason_title},
         u"Alasan pembatalan (wajib):"_s,
         false},
        {"blank reason",
         {Answer::input(u" \n "_s)},
         {reason_title, u"Batalkan Hold"_s},
         u"Alasan pembatalan wajib diisi."_s,
         false},
        {"not confirmed",
         {Answer::input(u"Pelanggan pergi"_s), Answer::standard(QMessageBox::No)},
         {reason_title, u"Konfirmasi Pembatalan"_s},
         confirm_text,
         false},
        {"confirmed",
         {Answer::input(u"  Pelanggan pergi \n"_s), Answer::standard(QMessageBox::Yes)},
         {reason_title, u"Konfirmasi Pembatalan"_s},
         confirm_text,
         true},
    };
    // Each case holds a fresh cart and opens a new dialog. The else branch cancels leftover holds,
    // so the next dialog again lists exactly one hold, selected by default.
    for (const Case& c : cases) {
        const HeldCartRecord held = hold(QString::fromUtf8(c.label));
        const auto dialog = open_dialog();
        ScopedDialogResponder answers(c.answers);
        // The fixture, and so cancelled_, lives across the whole loop, so it is emptied for each
        // case.
        cancelled_.clear();
        QTest::mouseClick(testing::named_child<QPushButton>(*dialog, u"heldCartsCancelButton"_s),
                          Qt::LeftButton);

        QStringList titles;
        for (const DialogRequest& request : answers.requests())
            titles << request.title;
        EXPECT_EQ(titles, c.titles) << c.label;
        EXPECT_EQ(answers.last().text, c.last_text) << c.label;
        // Unlike a resume, cancelling never closes the dialog.
        EXPECT_TRUE(dialog->isVisible()) << c.label;
        if (c.cancelled) {
            // The confirmation defaults to No, so Enter alone on it keeps the hold; the reason
            // reaching the callback is trimmed from "  Pelanggan pergi \n".
            EXPECT_EQ(answers.last().default_button, QMessageBox::No);
            EXPECT_EQ(cancelled_,
                      (std::vector<std::pair<std::int64_t, QString>>{{held.id, u"Pelanggan pergi"_s}}));
            EXPECT_EQ(status_of(held.id), u"CANCELLED"_s);
            // The cancelled hold was the only active one, so the reloaded table is empty.
            EXPECT_EQ(dialog->table()->model()->rowCount(), 0);
        } else {
            EXPECT_TRUE(cancelled_.empty()) << c.label;
            EXPECT_EQ(status_of(held.id), u"HELD"_s) << c.label;
            service_.cancel_hold(held.id, u"Rapikan"_s);
        }
    }
}

TEST_F(HeldCartsDialogTest, WithoutASelectionTheButtonsWaitAndEnterAsksForAChoice) {
    hold(u"Meja 1"_s);
    const auto dialog = open_dialog();
    // With no selection the hint shows and both actions are disabled.
    dialog->table()->clearSelection();
    EXPECT_TRUE(testing::named_child<QLabel>(*dialog, u"heldCartsHint"_s)->isVisible());
    EXPECT_FALSE(enabled(*dialog, u"heldCartsResumeButton"_s));
    EXPECT_FALSE(enabled(*dialog, u"heldCartsCancelButton"_s));

    ScopedDialogResponder answers;
    // The keypad Enter key is handled like Return, and without a choice it raises a message
    // instead of calling the resume callback.
    QTest::keyClick(dialog->table(), Qt::Key_Enter);
    ASSERT_EQ(answers.count(), 1);
    EXPECT_EQ(answers.last().title, u"Transaksi Ditahan"_s);
    EXPECT_EQ(answers.last().text, u"Pilih transaksi yang akan dilanjutkan."_s);
    EXPECT_TRUE(resumed_.empty());

    // Escape closes the dialog as rejected.
    QTest::keyClick(dialog->table(), Qt::Key_Escape);
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_FALSE(dialog->isVisible());
}

// The answer has three states: a cancelled prompt gives nullopt, while an all-space entry gives an
// engaged empty QString, so callers can tell no answer from a blank label.
TEST_F(HeldCartsDialogTest, TheHoldNamePromptGivesATrimmedNameBlankOrNothing) {
    struct Case {
        DialogAnswer answer;
        std::optional<QString> expected;
    };
    const std::vector<Case> cases = {
        {DialogAnswer::cancel(), std::nullopt},
        {DialogAnswer::input(u"  Meja 2 "_s), u"Meja 2"_s},
        {DialogAnswer::input(u"   "_s), QString()},
    };
    for (const Case& c : cases) {
        ScopedDialogResponder answers({c.answer});
        // Called with a null parent, which the prompt accepts.
        EXPECT_EQ(ask_hold_label(nullptr), c.expected);
        ASSERT_EQ(answers.count(), 1);
        EXPECT_EQ(answers.last().title, u"Nama Hold"_s);
        EXPECT_EQ(answers.last().text, u"Nama pelanggan atau label antrean:"_s);
    }
}

}  // namespace
}  // namespace talvor::ui
