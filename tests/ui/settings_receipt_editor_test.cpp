/*
 * Tests drive the receipt profile editor on the settings page the way a user would, by finding
 * named child widgets and changing them. The fixture logs an admin in and, on each open_page call,
 * builds a fresh page that loads from the stored settings. Each edit is expected to redraw the
 * preview and its caption, enable the page's save button, and feed the validation that
 * save_settings honours. Saved profiles are read back through SettingsService and
 * load_receipt_profiles, so the trip through storage is checked as well as the widgets. The
 * scripted dialog responder answers and records message boxes, so dialog counts are part of the
 * expectations.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QtTest/QTest>
#include <functional>

#include "services/receipt_profiles.h"
#include "services/settings_service.h"
#include "support/builders.h"
#include "support/test_database.h"
#include "support/ui_application.h"
#include "ui/pages/settings/receipt_profile_editor.h"
#include "ui/pages/settings/simple_sections.h"
#include "ui/pages/settings/settings_page.h"
#include "ui/utils/dialog_seam.h"
#include "ui/widgets/base_button.h"
#include "ui/widgets/receipt_paper_view.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

using talvor::testing::named_child;

void choose(const QWidget& editor, const QString& combo, const QString& value) {
    auto* box = named_child<QComboBox>(editor, combo);
    // findData matches item data, not the shown text, so callers pass keys such as "80" or
    // "custom"; an unknown key gives -1, which clears the selection.
    box->setCurrentIndex(box->findData(value));
}

void set_mm(const QWidget& editor, const QString& spin, double value) {
    named_child<QDoubleSpinBox>(editor, spin)->setValue(value);
}

void switch_off(const QWidget& editor, const QString& field) {
    // The checkbox is found by the profile field name itself, such as show_change, not by a
    // widget-style name.
    named_child<QCheckBox>(editor, field)->setChecked(false);
}

class ReceiptEditorTest : public ::testing::Test, private talvor::testing::ApplicationFirst {
  protected:
    ReceiptEditorTest() {
        // Sessions left by an earlier test are dropped before this test logs its admin in.
        SessionRegistry::clear();
        admin_ = talvor::testing::session_for(users_.admin(u"pemilik"_s));
    }
    ~ReceiptEditorTest() override {
        // The page is destroyed first and the deletions it deferred are then run, so no widget
        // from this test is still alive when the registry is cleared.
        page_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SessionRegistry::clear();
    }

    SettingsPage& open_page() {
        // Assigning destroys any earlier page, so each call gives a page freshly loaded from
        // storage and unsaved edits on the old page are lost.
        page_ = std::make_unique<SettingsPage>(PageContext{admin_, nullptr});
        page_->resize(1400, 900);
        page_->show();
        page_->load_page_data();
        return *page_;
    }
    ReceiptProfileEditor& editor() {
        // findChild searches all descendants of the current page, so this must only be called
        // after open_page.
        auto* found = page_->findChild<ReceiptProfileEditor*>();
        EXPECT_NE(found, nullptr);
        return *found;
    }
    // Reads what is actually stored, independent of what the widgets show.
    SettingsMap stored() { return SettingsService(admin_).get_settings(); }
    QString preview_text() { return editor().preview()->toPlainText(); }

    talvor::testing::TestDatabase db_;
    talvor::testing::TestClock clock_;
    talvor::testing::UserBuilder users_;
    UserRef admin_;
    ScopedDialogResponder responder_;
    std::unique_ptr<SettingsPage> page_;
};

TEST_F(ReceiptEditorTest, TheEditorSpeaksIndonesian) {
    open_page();
    QStringList shown;
    for (const QLabel* label : editor().findChildren<QLabel*>())
        shown << label->text();
    for (const QAbstractButton* button : editor().findChildren<QAbstractButton*>())
        shown << button->text();
    // Every label and button text must be free of these English words, matched case-insensitively
    // on word boundaries; the two positive checks below prove that texts were collected at all.
    static const QRegularExpression english(u"(?i)\\b(profile|printable|default|preview)\\b"_s);
    for (const QString& text : shown)
        EXPECT_FALSE(english.match(text).hasMatch()) << text.toStdString();
    EXPECT_TRUE(shown.contains(u"&Profil"_s));
    EXPECT_TRUE(shown.contains(u"Kembalikan Bawaan"_s));
}

TEST_F(ReceiptEditorTest, ThePreviewFollowsEachChangeOfTheEditedProfile) {
    struct Case {
        const char* what;
        std::function<void(const QWidget&)> change;
        int chars;         // characters per line of the sample afterwards
        QString caption;   // how the caption begins afterwards
        QStringList gone;  // texts the preview no longer shows
    };
    // Each case starts from a fresh page showing 58 mm paper at 32 characters per line. The
    // captions imply 2 mm margins on each side: 80 mm gives 76.0 mm, and a 6.5 mm left margin on
    // 58 mm gives 58 - 6.5 - 2 = 49.5 mm.
    const std::vector<Case> cases{
        {"80 mm paper",
         [](const QWidget& e) { choose(e, u"receiptPaperCombo"_s, u"80"_s); },
         42,
         u"Kertas 80 mm - area cetak 76.0 mm - zoom 100%"_s,
         {}},
        {"custom paper",
         [](const QWidget& e) {
             choose(e, u"receiptPaperCombo"_s, u"custom"_s);
             // Custom paper is chosen before its width is set; 70 mm less the 4 mm of margins
             // gives the 66.0 mm in the caption.
             set_mm(e, u"receiptCustomWidthSpin"_s, 70.0);
         },
         39,
         u"Kertas 70 mm - area cetak 66.0 mm"_s,
         {}},
        {"wider margins",
         [](const QWidget& e) { set_mm(e, u"receiptMarginLeftSpin"_s, 6.5); },
         32,
         u"Kertas 58 mm - area cetak 49.5 mm"_s,
         {}},
        {"change switched off",
         [](const QWidget& e) { switch_off(e, u"show_change"_s); },
         32,
         u"Kertas 58 mm"_s,
         {u"Kembali"_s}},
        {"store name switched off",
         [](const QWidget& e) { switch_off(e, u"show_store_name"_s); },
         32,
         u"Kertas 58 mm"_s,
         {u"TALVOR STORE"_s}},
        {"payment switched off",
         [](const QWidget& e) { switch_off(e, u"show_payment"_s); },
         32,
         u"Kertas 58 mm"_s,
         {u"Pembayaran"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open_page();
        ReceiptProfileEditor& e = editor();
        const QString before = preview_text();
        ASSERT_TRUE(before.contains(u"PREVIEW - BUKAN TRANSAKSI ASLI"_s)) << before.toStdString();
        ASSERT_TRUE(before.contains(u"Kopi Susu Gula Aren"_s));
        // Each text that should vanish must be present first, otherwise its absence afterwards
        // would prove nothing.
        for (const QString& text : c.gone)
            ASSERT_TRUE(before.contains(text)) << text.toStdString();
        const int width_before = e.preview()->width();

        // The caption is watched too, because a margin change can leave the sample at 32
        // characters and its text unchanged.
        const QString caption_before = e.preview_caption()->text();
        c.change(e);
        // The preview redraws by itself shortly after the change.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return preview_text() != before || e.preview_caption()->text() != caption_before; }, 1000));
        const QString after = preview_text();
        // The sample's first line is a rule of '=' as long as the characters per line, such as 42
        // for 80 mm paper.
        EXPECT_EQ(e.sample_text().split(u'\n').front(), QString(c.chars, u'='));
        EXPECT_TRUE(e.preview_caption()->text().startsWith(c.caption))
            << e.preview_caption()->text().toStdString();
        for (const QString& text : c.gone)
            EXPECT_FALSE(after.contains(text)) << text.toStdString();
        // TOTAL is always printed.
        EXPECT_TRUE(after.contains(u"TOTAL"_s));
        // Only cases that go beyond the starting 32 characters, 80 mm and 70 mm paper, are
        // expected to widen the preview widget.
        if (c.chars > 32) {
            EXPECT_GT(e.preview()->width(), width_before);
        }
        // Every edit makes the page's save bar dirty.
        EXPECT_TRUE(page_->save_button()->isEnabled());
    }
}

// Custom 40 mm paper with 8 mm margins on each side leaves 24 mm, one short of the 25 mm minimum,
// so the editor shows the problem at once.
TEST_F(ReceiptEditorTest, AnInvalidProfileBlocksSavingWithItsMessage) {
    SettingsPage& page = open_page();
    ReceiptProfileEditor& e = editor();
    choose(e, u"receiptPaperCombo"_s, u"custom"_s);
    set_mm(e, u"receiptCustomWidthSpin"_s, 40.0);
    set_mm(e, u"receiptMarginLeftSpin"_s, 8.0);
    set_mm(e, u"receiptMarginRightSpin"_s, 8.0);
    EXPECT_EQ(e.problem_label()->text(), u"Printable width minimal 25 mm."_s);
    // Moving to another section first lets the test check that a blocked save returns the user to
    // the receipt section.
    page.open_section(u"Identitas Toko"_s);

    EXPECT_FALSE(page.save_settings());
    EXPECT_EQ(page.receipt_section()->error_label()->text(), u"Printable width minimal 25 mm."_s);
    EXPECT_EQ(page.current_section(), u"Printer & Struk"_s);
    // The block is reported inline only: no dialog is requested and nothing reaches storage.
    EXPECT_EQ(responder_.count(), 0);
    EXPECT_EQ(stored().value(u"receipt_profiles"_s), QString());

    // An invalid profile that is not the one printed with still blocks, naming itself.
    set_mm(e, u"receiptMarginLeftSpin"_s, 2.0);
    // With 2 mm on the left and 8 mm on the right, 30 mm remain, so the problem clears
    // immediately.
    EXPECT_TRUE(e.problem_label()->isHidden());
    set_mm(e, u"receiptMarginRightSpin"_s, 2.0);
    // The copy keeps the 40 mm custom paper. Margins of 10 mm on each side leave it 20 mm, while
    // the original keeps 36 mm, so the message has to name the copy.
    e.duplicate_profile();
    set_mm(e, u"receiptMarginRightSpin"_s, 10.0);
    set_mm(e, u"receiptMarginLeftSpin"_s, 10.0);
    EXPECT_FALSE(page.save_settings());
    EXPECT_EQ(page.receipt_section()->error_label()->text(),
              u"Profile 58 mm Compact Salinan: Printable width minimal 25 mm."_s);
}

TEST_F(ReceiptEditorTest, ACustomProfileSurvivesSaveAndReload) {
    SettingsPage& page = open_page();
    ReceiptProfileEditor& e = editor();
    e.add_profile();
    // Spaces around the name are trimmed in the edited profile, as the check on made.name shows.
    talvor::testing::retype(e, u"receiptProfileNameEdit"_s, u"  Kasir Depan  "_s);
    talvor::testing::retype(e, u"receiptTitleEdit"_s, u"NOTA"_s);
    choose(e, u"receiptPaperCombo"_s, u"80"_s);
    choose(e, u"receiptSeparatorCombo"_s, u"dashed"_s);
    set_mm(e, u"receiptMarginTopSpin"_s, 4.5);
    switch_off(e, u"show_logo"_s);
    switch_off(e, u"show_debt"_s);
    named_child<QCheckBox>(e, u"receiptDefaultPrinterCheck"_s)->setChecked(false);
    named_child<QComboBox>(e, u"receiptPrinterCombo"_s)->setCurrentText(u"Thermal Kasir"_s);
    // Making the profile active also makes it the default, as is_default confirms below.
    e.make_active();
    const ReceiptProfile made = e.edited_profile();
    EXPECT_EQ(made.name, u"Kasir Depan"_s);
    // A new profile gets a generated 32-character id, unlike the readable ids of the built-in
    // profiles.
    EXPECT_EQ(made.id.size(), 32);
    EXPECT_TRUE(made.is_default);

    // Saving shows one confirmation, answered with OK in advance.
    responder_.enqueue(DialogAnswer::standard(QMessageBox::Ok));
    ASSERT_TRUE(page.save_settings());
    const SettingsMap saved = stored();
    EXPECT_EQ(saved.value(u"receipt_active_profile"_s), made.id);
    // The active profile is also mirrored into flat keys: 80 mm paper gives a width of 42
    // characters, and the switched-off logo gives 0.
    EXPECT_EQ(saved.value(u"receipt_width"_s), u"42"_s);
    EXPECT_EQ(saved.value(u"receipt_show_logo"_s), u"0"_s);
    const std::vector<ReceiptProfile> profiles = load_receipt_profiles(saved);
    // The two built-in profiles plus the new one, which is appended last at index 2.
    ASSERT_EQ(profiles.size(), 3u);
    EXPECT_EQ(profiles[2], made);
    // Only one profile stays the default.
    EXPECT_FALSE(profiles[0].is_default);
    EXPECT_EQ(active_receipt_profile(saved), made);

    // A fresh page shows the stored profile in the form, with nothing to save.
    open_page();
    EXPECT_EQ(editor().edited_profile(), made);
    EXPECT_EQ(named_child<QLineEdit>(editor(), u"receiptProfileNameEdit"_s)->text(), u"Kasir Depan"_s);
    EXPECT_FALSE(page_->save_button()->isEnabled());
}

TEST_F(ReceiptEditorTest, TheProfileListKeepsOneActiveProfile) {
    open_page();
    ReceiptProfileEditor& e = editor();
    ASSERT_EQ(e.profiles().size(), 2u);
    e.edit_profile(1);
    // A duplicate gets " Salinan" appended to its name and a new id. It is not the default, and
    // the active profile stays the same.
    e.duplicate_profile();
    const ReceiptProfile& copy = e.edited_profile();
    EXPECT_EQ(copy.name, u"80 mm Standard Salinan"_s);
    EXPECT_NE(copy.id, u"80mm_standard"_s);
    EXPECT_FALSE(copy.is_default);
    EXPECT_EQ(e.active_profile_id(), u"58mm_compact"_s);

    // Deleting the active one hands the role to the first left, which becomes the default too.
    e.edit_profile(0);
    ASSERT_TRUE(e.delete_profile());
    EXPECT_EQ(e.active_profile_id(), u"80mm_standard"_s);
    EXPECT_TRUE(e.profiles().front().is_default);
    // The second delete leaves one profile, so the third is refused with a message, the only
    // dialog in this test.
    ASSERT_TRUE(e.delete_profile());
    EXPECT_FALSE(e.delete_profile());
    ASSERT_EQ(responder_.count(), 1);
    EXPECT_EQ(responder_.last().text, u"Minimal satu profile harus tersedia."_s);
    EXPECT_EQ(e.profiles().size(), 1u);

    // Restoring the built-in profiles resets the list and the active id to what the page loaded,
    // so the page is clean again.
    e.restore_defaults();
    EXPECT_EQ(e.profiles(), default_receipt_profiles());
    EXPECT_EQ(e.active_profile_id(), u"58mm_compact"_s);
    // Back to what is stored: nothing to save.
    EXPECT_FALSE(page_->save_button()->isEnabled());
}

}  // namespace
}  // namespace talvor::ui
