/*
 * Exercises ApplicationController::return_to_login_after_restore, the handoff that replaces the
 * main window with a fresh login window. The first test logs in through a real LoginDialog and
 * loads the window with things that would normally stop or question a logout: an open shift, an
 * open cart and an extra dialog. It then checks that the handoff asks nothing and clears every
 * page. It also checks that no LOGOUT audit is written, that one focused login window remains, and
 * that logging in again gives a working second-generation window. The second test runs the handoff
 * with no main window and expects only the login window.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QtTest/QTest>

#include "support/shell_test_fixture.h"
#include "ui/application_controller.h"
#include "ui/login_dialog.h"
#include "ui/main_window.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

class ShellRestoreTest : public testing::ShellTest {
  protected:
    // A new controller per test, built on the shared application with default AppPaths, no third
    // argument and the "talvor" logger.
    ShellRestoreTest()
        : controller_(std::make_unique<ApplicationController>(testing::ensure_application(), AppPaths(),
                                                              nullptr, get_logger(u"talvor"_s))) {}

    // Owned by the fixture, so the controller and the windows it still holds go away with each
    // test.
    std::unique_ptr<ApplicationController> controller_;
};

TEST_F(ShellRestoreTest, ARestoreReturnsToALoginWindowWithoutTheLogoutPrompts) {
    // Records page activity into pages.journal, and exposes the recording pages by index as
    // pages.pages.
    testing::ScopedRecordingPages pages;
    add_user(u"admin"_s, kAdminPassword, u"admin"_s);
    LoginDialog* first = controller_->show_login();
    QTest::keyClicks(first->username_edit(), u"admin"_s);
    QTest::keyClicks(first->password_edit(), kAdminPassword);
    // Return in the password field submits the dialog; the controller has a main window only after
    // this succeeds.
    QTest::keyClick(first->password_edit(), Qt::Key_Return);
    // A QPointer, so the check after flush_events can see that the old window was deleted rather
    // than left dangling.
    QPointer<MainWindow> window = controller_->main_window();
    ASSERT_FALSE(window.isNull());
    // Each of these would stop or question a logout.
    open_shift_for(window->current_user());
    // Marks the cashier page as holding an open cart, another state a normal logout would
    // question.
    pages.pages.at(kCashierPage)->open_cart = true;
    // The restore's own message box may still be open over the window.
    QPointer<QDialog> dialog = new QDialog(window);
    dialog->show();
    // Emptied so that the "clear N" entries checked below can only come from the handoff.
    pages.journal.clear();
    // Snapshot taken after login, so only a LOGOUT written by the handoff would change the count.
    const int audits_before = audit_count(u"LOGOUT"_s);

    QPointer<LoginDialog> login = controller_->return_to_login_after_restore();

    ASSERT_FALSE(login.isNull());
    EXPECT_TRUE(login->isVisible());
    EXPECT_EQ(controller_->login_window(), login.data());
    // Zero means no message box or question was answered during the handoff.
    EXPECT_EQ(responder_.count(), 0);
    // Either deleted or hidden is accepted, because the dialog may be destroyed with its parent
    // window later.
    EXPECT_TRUE(dialog.isNull() || !dialog->isVisible());
    for (int index = 0; index < kPageCount; ++index)
        EXPECT_TRUE(pages.journal.contains(u"clear %1"_s.arg(index))) << index;
    EXPECT_EQ(controller_->main_window(), nullptr);
    // The window's close is a handoff: no logout is written into the restored database.
    EXPECT_EQ(audit_count(u"LOGOUT"_s), audits_before);
    // The first handoff log line records that a main window was present when the handoff began.
    EXPECT_TRUE(log_lines(u"event=restore_handoff_started"_s).first().contains(u" main_window=true"_s));

    // The old window is only deleted once pending events run, which is why window is checked for
    // null only after this.
    flush_events();
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(visible_login_windows(), std::vector<LoginDialog*>{login.data()});
    EXPECT_FALSE(controller_->handoff_in_progress());
    // Focus follows activation, so the window must be active before the focus check is meaningful.
    ASSERT_TRUE(QTest::qWaitForWindowActive(login));
    EXPECT_EQ(QApplication::focusWidget(), login->username_edit());

    // The new login window leads to a working main window.
    QTest::keyClicks(login->username_edit(), u"admin"_s);
    QTest::keyClicks(login->password_edit(), kAdminPassword);
    QTest::keyClick(login->password_edit(), Qt::Key_Return);
    ASSERT_NE(controller_->main_window(), nullptr);
    EXPECT_TRUE(controller_->main_window()->isVisible());
    // The first login made generation 1; this login through the new dialog made generation 2.
    EXPECT_EQ(controller_->main_window_generation(), 2u);
}

TEST_F(ShellRestoreTest, WithoutAMainWindowTheLoginWindowIsShown) {
    // No login happened in this test, so the controller has no main window when the handoff
    // starts.
    QPointer<LoginDialog> login = controller_->return_to_login_after_restore();
    ASSERT_FALSE(login.isNull());
    EXPECT_TRUE(login->isVisible());
    flush_events();
    EXPECT_EQ(visible_login_windows(), std::vector<LoginDialog*>{login.data()});
    EXPECT_EQ(controller_->main_window(), nullptr);
}

}  // namespace
}  // namespace talvor::ui
