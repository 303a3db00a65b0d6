/*
 * Checks the startup message helpers by letting ScopedDialogResponder capture each request instead
 * of showing a box, then comparing the recorded icon, title, texts, buttons and window flags. The
 * helpers are free functions called with a null parent. Prompts with custom buttons get their
 * answers as button indexes, and the first test maps those indexes to the boolean that
 * confirm_create_database returns.
 */
#include <gtest/gtest.h>

#include <functional>

#include "support/ui_application.h"
#include "ui/dialogs/startup_prompts.h"
#include "ui/utils/dialog_seam.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

// A path containing spaces, expected to appear unchanged inside the informative text.
const QString kPath = u"C:/Users/kasir/AppData/Local/TALVOR POS/data/pos.db"_s;

class StartupPromptsTest : public ::testing::Test {
  protected:
    // The fixture has no members that build widgets, so making the application in SetUp is enough.
    void SetUp() override { testing::ensure_application(); }
};

struct CreateAnswerCase {
    const char* name;
    DialogAnswer answer;
    bool expected;
};

TEST_F(StartupPromptsTest, CreateDatabaseIsTrueOnlyForTheCreateButton) {
    // Index 0 is the create button and index 1 the cancel button; cancel() stands for Escape or
    // closing the box; index 7 matches no button. Only index 0 yields true.
    const CreateAnswerCase cases[] = {
        {"create", DialogAnswer::custom(0), true},
        {"batal", DialogAnswer::custom(1), false},
        {"escape or closed", DialogAnswer::cancel(), false},
        {"unknown button", DialogAnswer::custom(7), false},
    };
    for (const auto& c : cases) {
        ScopedDialogResponder responder({c.answer});
        EXPECT_EQ(confirm_create_database(nullptr, kPath), c.expected) << c.name;
        // Exactly one box per call, whatever the answer.
        ASSERT_EQ(responder.count(), 1) << c.name;
    }
}

TEST_F(StartupPromptsTest, CreateDatabasePromptDefaultsToBatal) {
    // No scripted answer is given; only the recorded request is inspected, so the return value is
    // ignored.
    ScopedDialogResponder responder;
    confirm_create_database(nullptr, kPath);
    ASSERT_EQ(responder.count(), 1);
    const DialogRequest& request = responder.last();
    EXPECT_EQ(request.icon, QMessageBox::Question);
    EXPECT_EQ(request.title, u"Data TALVOR POS Tidak Ditemukan"_s);
    EXPECT_EQ(request.text, u"TALVOR POS tidak menemukan database toko."_s);
    EXPECT_EQ(request.informative_text, u"Lokasi yang diperiksa:\n"_s + kPath +
                                            u"\n\nMembuat database baru akan memulai data toko kosong."_s);
    EXPECT_EQ(request.buttons, (QStringList{u"Buat Database Baru"_s, u"Batal"_s}));
    // Default and escape both point at index 1, so Enter or Escape on the box picks cancel.
    EXPECT_EQ(request.default_index, 1);
    EXPECT_EQ(request.escape_index, 1);
    EXPECT_TRUE(request.application_modal);
    EXPECT_TRUE(request.stay_on_top);
}

TEST_F(StartupPromptsTest, DatabaseCancelledNamesTheCheckedPath) {
    ScopedDialogResponder responder;
    // Here the notice comes first in the informative text and the path last, the reverse of the
    // create prompt.
    show_database_cancelled(nullptr, kPath);
    ASSERT_EQ(responder.count(), 1);
    const DialogRequest& request = responder.last();
    EXPECT_EQ(request.icon, QMessageBox::Information);
    EXPECT_EQ(request.title, u"Data TALVOR POS Tidak Ditemukan"_s);
    EXPECT_EQ(request.text, u"TALVOR POS tidak dapat dilanjutkan tanpa database."_s);
    EXPECT_EQ(request.informative_text,
              u"Tidak ada data yang dibuat, dihapus, atau diubah.\n\nLokasi yang diperiksa:\n"_s + kPath);
    EXPECT_EQ(request.buttons, QStringList{u"Tutup"_s});
    EXPECT_TRUE(request.application_modal);
    EXPECT_TRUE(request.stay_on_top);
}

TEST_F(StartupPromptsTest, PlainStartupBoxesCarryTheirIconAndAnOkButton) {
    struct Case {
        // std::function holds the three free functions, which share one signature, so one loop
        // covers them all.
        std::function<void(QWidget*, const QString&, const QString&)> show;
        QMessageBox::Icon icon;
    };
    const Case cases[] = {
        {show_startup_information, QMessageBox::Information},
        {show_startup_warning, QMessageBox::Warning},
        {show_startup_critical, QMessageBox::Critical},
    };
    for (const auto& c : cases) {
        ScopedDialogResponder responder;
        c.show(nullptr, u"Startup TALVOR POS"_s, u"TALVOR POS tidak dapat dimulai dengan aman."_s);
        ASSERT_EQ(responder.count(), 1);
        const DialogRequest& request = responder.last();
        EXPECT_EQ(request.icon, c.icon);
        EXPECT_EQ(request.title, u"Startup TALVOR POS"_s);
        EXPECT_EQ(request.text, u"TALVOR POS tidak dapat dimulai dengan aman."_s);
        // No informative text and a single standard Ok button, unlike the custom-button prompts
        // above.
        EXPECT_TRUE(request.informative_text.isEmpty());
        EXPECT_EQ(request.standard_buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        EXPECT_TRUE(request.application_modal);
        EXPECT_TRUE(request.stay_on_top);
    }
}

}  // namespace
}  // namespace talvor::ui
