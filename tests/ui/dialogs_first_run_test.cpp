/*
 * Exercises the first-run dialog that creates the initial administrator, typing into its fields
 * with QTest and capturing every message box through ScopedDialogResponder. Validation failures,
 * the success path, the Enter-key rules and the close confirmation are each checked both in the
 * widgets and in the users table, which user_count reads directly. The dialog is built on the
 * fixture's FirstRunService, so service_.create_admin can seed a user beforehand to show that
 * setup refuses once one exists.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include "services/first_run_service.h"
#include "support/test_database.h"
#include "support/ui_application.h"
#include "ui/dialogs/first_run_admin_dialog.h"
#include "ui/utils/dialog_seam.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

class FirstRunDialogTest : public ::testing::Test {
  protected:
    // Ensures the application object exists before any test builds a widget.
    FirstRunDialogTest() { testing::ensure_application(); }

    template <typename T>
    T* child(QWidget& parent, const QString& name) {
        return testing::named_child<T>(parent, name);
    }
    // Appends to each field; callers build a fresh dialog when they need the fields to start
    // empty.
    void fill(FirstRunAdminDialog& dialog, const QString& username, const QString& password,
              const QString& confirmation) {
        QTest::keyClicks(child<QLineEdit>(dialog, u"firstRunUsernameEdit"_s), username);
        QTest::keyClicks(child<QLineEdit>(dialog, u"firstRunPasswordEdit"_s), password);
        QTest::keyClicks(child<QLineEdit>(dialog, u"firstRunConfirmEdit"_s), confirmation);
    }
    // Counts every row in users, whatever the role, so any written user shows up.
    int user_count() { return db_.cursor().scalar(u"SELECT COUNT(*) FROM users"_s).toInt(); }

    testing::TestDatabase db_;
    FirstRunService service_;
};

TEST_F(FirstRunDialogTest, RefusedSubmissionWarnsClearsPasswordsAndFocusesPassword) {
    struct Case {
        const char* name;
        QString username, password, confirmation, message;
    };
    // Each case expects one warning box whose text names the first rule broken. Both username
    // cases get the same format message, one for a length of two and one for an inner space. The
    // eight-space password is long enough to pass the length rule, so it gets the blank message
    // instead.
    const Case cases[] = {
        {"short username", u"ab"_s, u"rahasia123"_s, u"rahasia123"_s,
         u"Username harus 3-50 karakter: huruf, angka, titik, garis bawah, atau strip."_s},
        {"username with blank", u"pem ilik"_s, u"rahasia123"_s, u"rahasia123"_s,
         u"Username harus 3-50 karakter: huruf, angka, titik, garis bawah, atau strip."_s},
        {"short password", u"pemilik"_s, u"rahasia"_s, u"rahasia"_s, u"Password minimal 8 karakter."_s},
        {"blank password", u"pemilik"_s, u"        "_s, u"        "_s, u"Password tidak boleh kosong."_s},
        {"mismatch", u"pemilik"_s, u"rahasia123"_s, u"rahasia124"_s, u"Konfirmasi password tidak sama."_s},
    };
    for (const auto& c : cases) {
        // A new dialog for each case, because fill appends and a refused dialog keeps its
        // username.
        FirstRunAdminDialog dialog(service_);
        dialog.show();
        ScopedDialogResponder responder;
        fill(dialog, c.username, c.password, c.confirmation);
        QTest::mouseClick(child<QPushButton>(dialog, u"firstRunCreateButton"_s), Qt::LeftButton);

        // ASSERT ends the test before responder.last() is read on an empty record.
        ASSERT_EQ(responder.count(), 1) << c.name;
        EXPECT_EQ(responder.last().kind, DialogKind::Warning) << c.name;
        EXPECT_EQ(responder.last().title, u"Setup ADMIN"_s) << c.name;
        EXPECT_EQ(responder.last().text, c.message) << c.name;
        auto* password = child<QLineEdit>(dialog, u"firstRunPasswordEdit"_s);
        EXPECT_TRUE(password->text().isEmpty()) << c.name;
        EXPECT_TRUE(child<QLineEdit>(dialog, u"firstRunConfirmEdit"_s)->text().isEmpty()) << c.name;
        // Passwords are cleared but the username is kept, and focus goes to the password field for
        // the retry.
        EXPECT_EQ(child<QLineEdit>(dialog, u"firstRunUsernameEdit"_s)->text(), c.username) << c.name;
        EXPECT_EQ(dialog.focusWidget(), password) << c.name;
        EXPECT_TRUE(dialog.isVisible()) << c.name;
        EXPECT_FALSE(dialog.created()) << c.name;
    }
    // No refused case wrote a row.
    EXPECT_EQ(user_count(), 0);
}

TEST_F(FirstRunDialogTest, EnterInConfirmationCreatesTheAdministrator) {
    FirstRunAdminDialog dialog(service_);
    dialog.show();
    ScopedDialogResponder responder;
    // The username is padded with spaces; the stored row reads pemilik:admin:0, so the name is
    // trimmed, the role is admin and must_change_password is 0.
    fill(dialog, u"  pemilik "_s, u"rahasia123"_s, u"rahasia123"_s);
    QTest::keyClick(child<QLineEdit>(dialog, u"firstRunConfirmEdit"_s), Qt::Key_Return);

    ASSERT_EQ(responder.count(), 1);
    EXPECT_EQ(responder.last().kind, DialogKind::Information);
    EXPECT_EQ(responder.last().title, u"Setup ADMIN"_s);
    EXPECT_EQ(responder.last().text, u"Akun ADMIN berhasil dibuat. Silakan login."_s);
    EXPECT_TRUE(dialog.created());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(child<QLineEdit>(dialog, u"firstRunPasswordEdit"_s)->text().isEmpty());
    EXPECT_TRUE(child<QLineEdit>(dialog, u"firstRunConfirmEdit"_s)->text().isEmpty());
    EXPECT_TRUE(service_.has_admin());
    EXPECT_EQ(db_.cursor()
                  .scalar(u"SELECT username || ':' || role || ':' || must_change_password FROM users"_s)
                  .toString(),
              u"pemilik:admin:0"_s);
}

TEST_F(FirstRunDialogTest, EnterInPasswordFieldDoesNotSubmit) {
    FirstRunAdminDialog dialog(service_);
    dialog.show();
    ScopedDialogResponder responder;
    // The confirmation is left empty; Return in the password field raises no box, writes no row
    // and keeps the dialog open.
    fill(dialog, u"pemilik"_s, u"rahasia123"_s, {});
    QTest::keyClick(child<QLineEdit>(dialog, u"firstRunPasswordEdit"_s), Qt::Key_Return);
    EXPECT_EQ(responder.count(), 0);
    EXPECT_EQ(user_count(), 0);
    EXPECT_TRUE(dialog.isVisible());
}

// Each block has its own responder with one scripted answer, so counts and answers do not carry
// over between the three close attempts.
TEST_F(FirstRunDialogTest, ClosingBeforeSuccessAsksAndOnlyYesCloses) {
    FirstRunAdminDialog dialog(service_);
    dialog.show();
    {
        // Answering No to the Escape question keeps the dialog open; the question offers Yes and
        // No, with No as the default.
        ScopedDialogResponder responder({DialogAnswer::standard(QMessageBox::No)});
        QTest::keyClick(&dialog, Qt::Key_Escape);
        ASSERT_EQ(responder.count(), 1);
        const DialogRequest& request = responder.last();
        EXPECT_EQ(request.kind, DialogKind::Question);
        EXPECT_EQ(request.title, u"Batalkan Setup"_s);
        EXPECT_EQ(request.text, u"Aplikasi tidak dapat digunakan tanpa ADMIN. Tutup aplikasi?"_s);
        EXPECT_EQ(request.standard_buttons, QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(request.default_button, QMessageBox::No);
        EXPECT_TRUE(dialog.isVisible());
    }
    {
        // Closing the question box itself counts as No.
        ScopedDialogResponder responder({DialogAnswer::cancel()});
        // A refused close makes close() return false.
        EXPECT_FALSE(dialog.close());
        EXPECT_EQ(responder.count(), 1);
        EXPECT_TRUE(dialog.isVisible());
    }
    // Only Yes lets close() succeed; the dialog ends Rejected and nothing was created.
    ScopedDialogResponder responder({DialogAnswer::standard(QMessageBox::Yes)});
    EXPECT_TRUE(dialog.close());
    EXPECT_EQ(responder.count(), 1);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog.created());
    EXPECT_EQ(user_count(), 0);
}

TEST_F(FirstRunDialogTest, SecondAdministratorIsRefusedOnceAnyUserExists) {
    // Seeds one user before the dialog exists; the dialog's create then fails with the
    // setup-unavailable message and the count stays 1.
    service_.create_admin(u"pemilik"_s, u"rahasia123"_s, u"rahasia123"_s);
    FirstRunAdminDialog dialog(service_);
    dialog.show();
    ScopedDialogResponder responder;
    fill(dialog, u"cadangan"_s, u"rahasia456"_s, u"rahasia456"_s);
    QTest::mouseClick(child<QPushButton>(dialog, u"firstRunCreateButton"_s), Qt::LeftButton);
    ASSERT_EQ(responder.count(), 1);
    EXPECT_EQ(responder.last().text, u"First-run setup tidak lagi tersedia."_s);
    EXPECT_FALSE(dialog.created());
    EXPECT_EQ(user_count(), 1);
}

}  // namespace
}  // namespace talvor::ui
