/*
 * Exercises the dialog helpers while a ScopedDialogResponder is installed. The responder records
 * every prompt as a DialogRequest and answers it, either from a queue of DialogAnswer values or
 * from a callback. The tests check the recorded fields, that answers are used in order, and the
 * fallback to the escape or cancel result when no answer fits. They also check that nested
 * responders restore the outer one, and that with no responder prompts return at once.
 */
#include <gtest/gtest.h>

#include <QWidget>

#include "support/ui_application.h"
#include "ui/utils/dialog_seam.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

class DialogSeamTest : public ::testing::Test {
  protected:
    // The application must exist before any QWidget is built in a test.
    void SetUp() override { testing::ensure_application(); }
};

TEST_F(DialogSeamTest, StandardBoxesAreRecordedAndAnswered) {
    // Only one answer is queued, so only the first prompt gets it.
    ScopedDialogResponder responder({DialogAnswer::standard(QMessageBox::Yes)});
    QWidget parent;
    warning(&parent, u"Login"_s, u"Username atau password salah."_s);
    const auto answer = question(&parent, u"Logout dengan Shift Terbuka"_s, u"Tetap logout?"_s,
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    // Answers are consumed in order: the warning took the queued Yes, the question got the escape choice.
    EXPECT_EQ(answer, QMessageBox::No);
    ASSERT_EQ(responder.count(), 2);
    const DialogRequest& first = responder.requests().at(0);
    EXPECT_EQ(first.kind, DialogKind::Warning);
    EXPECT_EQ(first.parent, &parent);
    EXPECT_EQ(first.title, u"Login"_s);
    EXPECT_EQ(first.text, u"Username atau password salah."_s);
    // A plain warning is recorded with a single Ok button.
    EXPECT_EQ(first.buttons, QStringList{u"Ok"_s});
    const DialogRequest& second = responder.last();
    EXPECT_EQ(second.kind, DialogKind::Question);
    EXPECT_EQ(second.buttons, (QStringList{u"Yes"_s, u"No"_s}));
    EXPECT_EQ(second.default_button, QMessageBox::No);

    // enqueue appends an answer after construction. The first confirm uses it and returns true;
    // the second finds the queue empty and gets No.
    responder.enqueue(DialogAnswer::standard(QMessageBox::Yes));
    EXPECT_TRUE(confirm(&parent, u"Konfirmasi"_s, u"Lanjutkan?"_s));
    EXPECT_FALSE(confirm(&parent, u"Konfirmasi"_s, u"Lanjutkan?"_s));  // queue empty: No
}

TEST_F(DialogSeamTest, CustomButtonsReportTheChosenIndexOrTheEscapeButton) {
    MessageRequest request;
    request.icon = QMessageBox::Question;
    request.title = u"Data TALVOR POS Tidak Ditemukan"_s;
    request.text = u"TALVOR POS tidak menemukan database toko."_s;
    request.informative_text = u"Lokasi yang diperiksa:\n/tmp/pos.db"_s;
    request.buttons = {u"Buat Database Baru"_s, u"Batal"_s};
    request.default_index = 1;
    request.escape_index = 1;
    request.application_modal = true;
    request.stay_on_top = true;

    // The three answers are used by the three show_message calls in order.
    ScopedDialogResponder responder(
        {DialogAnswer::custom(0), DialogAnswer::cancel(), DialogAnswer::custom(7)});
    EXPECT_TRUE(show_message(request).clicked(0));
    EXPECT_EQ(show_message(request).index, 1);  // closed: the escape button
    EXPECT_EQ(show_message(request).index, 1);  // out of range counts as closed

    // The last request shows each field of the MessageRequest passed through unchanged.
    const DialogRequest& seen = responder.last();
    EXPECT_EQ(seen.kind, DialogKind::Message);
    EXPECT_EQ(seen.icon, QMessageBox::Question);
    EXPECT_EQ(seen.informative_text, request.informative_text);
    EXPECT_EQ(seen.buttons, request.buttons);
    EXPECT_EQ(seen.default_index, 1);
    EXPECT_EQ(seen.escape_index, 1);
    EXPECT_TRUE(seen.application_modal);
    EXPECT_TRUE(seen.stay_on_top);
}

TEST_F(DialogSeamTest, FileDialogsAndInputPromptsAreAnswered) {
    // Here a callback picks the answer by request kind instead of a queue. Every kind it does not
    // list gets cancel.
    ScopedDialogResponder responder([](const DialogRequest& request) {
        switch (request.kind) {
            case DialogKind::OpenFile:
                return DialogAnswer::file(u"/tmp/a.db"_s);
            case DialogKind::TextInput:
                return DialogAnswer::input(u"rusak"_s);
            case DialogKind::ItemInput:
                return DialogAnswer::item(1);
            default:
                return DialogAnswer::cancel();
        }
    });
    EXPECT_EQ(open_file_name(nullptr, u"Pilih File Database"_s, u"/tmp"_s, u"SQLite Database (*.db)"_s),
              u"/tmp/a.db"_s);
    EXPECT_EQ(responder.last().filter, u"SQLite Database (*.db)"_s);
    EXPECT_EQ(responder.last().directory, u"/tmp"_s);
    // The save dialog is not matched by the callback, so the cancel answer yields an empty string.
    EXPECT_EQ(save_file_name(nullptr, u"Simpan"_s, u"preview-struk.pdf"_s), u""_s);
    EXPECT_EQ(existing_directory(nullptr, u"Folder"_s), u""_s);
    EXPECT_EQ(text_input(nullptr, u"Batalkan PO"_s, u"Alasan pembatalan:"_s), u"rusak"_s);
    EXPECT_EQ(responder.last().text, u"Alasan pembatalan:"_s);
    // The multiline prompt returns nullopt, so its kind is not TextInput and it falls to cancel.
    EXPECT_EQ(multiline_text_input(nullptr, u"Nonaktifkan Produk"_s, u"Alasan wajib:"_s), std::nullopt);
    EXPECT_EQ(item_input(nullptr, u"Pilih"_s, u"Printer"_s, {u"A"_s, u"B"_s}), 1);
    EXPECT_EQ(responder.last().items, (QStringList{u"A"_s, u"B"_s}));
    // All six calls were recorded, including the cancelled ones.
    EXPECT_EQ(responder.count(), 6);
}

TEST_F(DialogSeamTest, NestedRespondersRestoreTheOuterOne) {
    ASSERT_FALSE(has_responder());
    {
        ScopedDialogResponder outer;
        {
            ScopedDialogResponder inner;
            information(nullptr, u"Dalam"_s, u"x"_s);
            EXPECT_EQ(inner.count(), 1);
        }
        // After the inner responder is destroyed, prompts reach the outer one again. A count of
        // one shows the inner prompt was not recorded there too.
        information(nullptr, u"Luar"_s, u"y"_s);
        ASSERT_EQ(outer.count(), 1);
        EXPECT_EQ(outer.last().title, u"Luar"_s);
    }
    EXPECT_FALSE(has_responder());
    // Offscreen without a responder nothing can answer: the prompt is cancelled instead of blocking.
    EXPECT_EQ(question(nullptr, u"T"_s, u"?"_s), QMessageBox::No);
    // A file prompt with no responder returns an empty string at once.
    EXPECT_EQ(open_file_name(nullptr, u"T"_s), u""_s);
}

}  // namespace
}  // namespace talvor::ui
