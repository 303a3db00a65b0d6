/*
 * Drives the change-password dialog with simulated keystrokes and clicks against a real test
 * database and auth service, in forced mode and in normal mode. The fixture creates one cashier
 * whose must_change_password flag starts at 1, opens a session for it, and reads the flag back
 * with SQL so each test can tell whether a change reached the database. ScopedDialogResponder
 * captures message-box requests instead of showing them, so tests can count them. The session
 * registry is cleared on construction and destruction so no session outlives its test.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include "models/user_model.h"
#include "services/auth_service.h"
#include "support/builders.h"
#include "support/test_database.h"
#include "support/ui_application.h"
#include "ui/dialogs/change_password_dialog.h"
#include "ui/utils/dialog_seam.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

// The fixture user's password: tests type it as the current password, then try it at login to see
// whether it was replaced.
const QString kOldPassword = u"lama12345"_s;

class ChangePasswordDialogTest : public ::testing::Test {
  protected:
    // Members are built before this body runs, in declaration order, so db_ exists before
    // users_.add writes the user row.
    ChangePasswordDialogTest() {
        testing::ensure_application();
        SessionRegistry::clear();
        // The trailing true leaves must_change_password at 1, which the tests read back after
        // refused saves.
        const testing::TestUser kasir = users_.add(u"kasir1"_s, u"kasir"_s, kOldPassword, true);
        user_id_ = kasir.id;
        session_ = testing::session_for(kasir);
    }
    ~ChangePasswordDialogTest() override { SessionRegistry::clear(); }

    QLineEdit* edit(QWidget& dialog, const QString& name) {
        return testing::named_child<QLineEdit>(dialog, name);
    }
    // keyClicks appends to existing text, so every line edit is emptied first; the refusal loop
    // reuses one dialog, whose current-password field keeps its text from the previous case.
    void fill(QWidget& dialog, const QString& current, const QString& next, const QString& confirm) {
        for (auto* line : dialog.findChildren<QLineEdit*>())
            line->clear();
        QTest::keyClicks(edit(dialog, u"currentPasswordEdit"_s), current);
        QTest::keyClicks(edit(dialog, u"newPasswordEdit"_s), next);
        QTest::keyClicks(edit(dialog, u"confirmPasswordEdit"_s), confirm);
    }
    void save(QWidget& dialog) {
        QTest::mouseClick(dialog.findChild<QPushButton*>(u"changePasswordSaveButton"_s), Qt::LeftButton);
    }
    QString message(QWidget& dialog) { return dialog.findChild<QLabel*>(u"changePasswordMessage"_s)->text(); }
    // Reads the flag straight from the users table for the fixture user, bypassing the dialog and
    // the service.
    int must_change_flag() {
        return db_.cursor()
            .scalar(u"SELECT must_change_password FROM users WHERE id = ?"_s, {QVariant::fromValue(user_id_)})
            .toInt();
    }

    // Declared first, so it is constructed before and destroyed after the members below it.
    testing::TestDatabase db_;
    testing::UserBuilder users_;
    AuthService auth_;
    std::int64_t user_id_ = 0;
    UserRef session_;
};

// Escape, close() and reject() are three separate ways of dismissing a QDialog; in forced mode
// each leaves the dialog visible, and close() reports false.
TEST_F(ChangePasswordDialogTest, ForcedModeCannotBeDismissedWithoutAChange) {
    ChangePasswordDialog dialog(auth_, session_, true);
    dialog.show();
    // Created after show(), so it records only boxes raised by the steps below; a count of 0 at
    // the end shows the refusal went to the inline label.
    ScopedDialogResponder responder;
    EXPECT_FALSE(dialog.findChild<QPushButton*>(u"changePasswordCancelButton"_s)->isVisible());

    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.close());
    dialog.reject();
    EXPECT_TRUE(dialog.isVisible());

    // A refused change leaves it open as well.
    fill(dialog, kOldPassword, u"pendek"_s, u"pendek"_s);
    // The new password has six characters, under the eight-character minimum; nothing is saved, so
    // the flag still reads 1.
    save(dialog);
    EXPECT_EQ(message(dialog), u"Password minimal 8 karakter."_s);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.changed());
    EXPECT_EQ(must_change_flag(), 1);
    EXPECT_EQ(responder.count(), 0);
}

TEST_F(ChangePasswordDialogTest, ForcedModeSucceedsWithAValidNewPassword) {
    ChangePasswordDialog dialog(auth_, session_, true);
    dialog.show();
    ScopedDialogResponder responder;
    fill(dialog, kOldPassword, u"baru-rahasia-1"_s, u"baru-rahasia-1"_s);
    // Return in the confirm field submits, just like the save button.
    QTest::keyClick(edit(dialog, u"confirmPasswordEdit"_s), Qt::Key_Return);

    EXPECT_TRUE(dialog.changed());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
    ASSERT_EQ(responder.count(), 1);
    EXPECT_EQ(responder.last().kind, DialogKind::Information);
    EXPECT_EQ(responder.last().title, u"Ganti Password"_s);
    // After success, all three fields are emptied, so no password text remains in the widgets.
    for (auto* line : dialog.findChildren<QLineEdit*>())
        EXPECT_TRUE(line->text().isEmpty()) << line->objectName().toStdString();
    // The change clears the flag and replaces the stored password: the old login fails and the new
    // one succeeds.
    EXPECT_EQ(must_change_flag(), 0);
    EXPECT_FALSE(auth_.login(u"kasir1"_s, kOldPassword));
    EXPECT_TRUE(auth_.login(u"kasir1"_s, u"baru-rahasia-1"_s));
}

TEST_F(ChangePasswordDialogTest, RefusalsShowTheReasonAndClearTheNewPassword) {
    struct Case {
        const char* name;
        QString current, next, confirm, message, focus;
    };
    // Each case names the field that should hold focus afterwards: only a wrong current password
    // sends focus back to the current field. The blank case uses eight spaces, so it passes the
    // length rule and gets the blank message instead.
    const Case cases[] = {
        {"wrong current", u"salah12345"_s, u"baru-rahasia-1"_s, u"baru-rahasia-1"_s,
         u"Password lama tidak sesuai."_s, u"currentPasswordEdit"_s},
        {"mismatch", kOldPassword, u"baru-rahasia-1"_s, u"baru-rahasia-2"_s,
         u"Konfirmasi password tidak sama."_s, u"newPasswordEdit"_s},
        {"same as current", kOldPassword, kOldPassword, kOldPassword,
         u"Password baru harus berbeda dari password saat ini."_s, u"newPasswordEdit"_s},
        {"blank", kOldPassword, u"        "_s, u"        "_s, u"Password tidak boleh kosong."_s,
         u"newPasswordEdit"_s},
    };
    // Normal mode, with one dialog for all cases, so each case also shows the dialog stays usable
    // after a refusal.
    ChangePasswordDialog dialog(auth_, session_, false);
    dialog.show();
    for (const auto& c : cases) {
        fill(dialog, c.current, c.next, c.confirm);
        save(dialog);
        EXPECT_EQ(message(dialog), c.message) << c.name;
        EXPECT_TRUE(edit(dialog, u"newPasswordEdit"_s)->text().isEmpty()) << c.name;
        EXPECT_TRUE(edit(dialog, u"confirmPasswordEdit"_s)->text().isEmpty()) << c.name;
        EXPECT_EQ(dialog.focusWidget()->objectName(), c.focus) << c.name;
        EXPECT_TRUE(dialog.isVisible()) << c.name;
    }
    EXPECT_FALSE(dialog.changed());
    EXPECT_EQ(must_change_flag(), 1);
}

TEST_F(ChangePasswordDialogTest, NormalModeClosesWithEscapeAndRefusesAnEndedSession) {
    ChangePasswordDialog dialog(auth_, session_, false);
    dialog.show();
    fill(dialog, kOldPassword, u"baru-rahasia-1"_s, u"baru-rahasia-1"_s);
    // The form was filled validly before revoking, so the ended session is the only possible cause
    // of the refusal.
    SessionRegistry::revoke(session_);
    save(dialog);
    EXPECT_EQ(message(dialog), u"Session sudah tidak aktif. Silakan masuk kembali."_s);
    EXPECT_FALSE(dialog.changed());

    // Unlike forced mode, Escape rejects the dialog; rejection empties the current-password field
    // and leaves the stored password untouched.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(edit(dialog, u"currentPasswordEdit"_s)->text().isEmpty());
    EXPECT_TRUE(auth_.login(u"kasir1"_s, kOldPassword));
}

}  // namespace
}  // namespace talvor::ui
