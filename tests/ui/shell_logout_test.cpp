/*
 * Checks every way a signed-in session ends: the header's logout action, request_logout with a
 * cart or a shift open, closing the main window, and closing the login window after a logout. Each
 * check looks for a revoked session, one LOGOUT audit row, cleared pages and exactly one visible
 * login window. Every test shares one controller in controller_; windows come either from a real
 * login through login_as or from open_window with a session made without a password. Old windows
 * are deleted only when events are flushed, so QPointers are checked after flush_events. Tests
 * that end the program drive it with timers inside run_application_loop.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QtTest/QTest>

#include "support/shell_test_fixture.h"
#include "ui/application_controller.h"
#include "ui/dialogs/change_password_dialog.h"
#include "ui/header.h"
#include "ui/login_dialog.h"
#include "ui/main_window.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

class ShellLogoutTest : public testing::ShellTest {
  protected:
    // Built in the constructor, so the controller is the same one the login helpers and the timer
    // callbacks use throughout a test.
    ShellLogoutTest()
        : controller_(std::make_unique<ApplicationController>(testing::ensure_application(), AppPaths(),
                                                              nullptr, get_logger(u"talvor"_s))) {}

    // Through the real login window, as a user would.
    MainWindow* login_as(const QString& username, const QString& password) {
        // The tests call this both before start and after a logout, and it must return a usable
        // login window in both states.
        LoginDialog* login = controller_->show_login();
        QTest::keyClicks(login->username_edit(), username);
        QTest::keyClicks(login->password_edit(), password);
        QTest::keyClick(login->password_edit(), Qt::Key_Return);
        // Null when the login did not open a main window, which the timer-driven tests check
        // before going on.
        return controller_->main_window();
    }
    // A window for a session made without a password, for tests about the window rather than the login.
    MainWindow* open_window(const UserRef& session) {
        // Skips the login window entirely, so these tests begin with no login window and no login
        // audit rows.
        auto* window = new MainWindow(session, controller_->auth_service(), controller_.get());
        window->show();
        return window;
    }
    // Returns an empty string when nothing matches, so a contains() check on it simply fails.
    QString last_line(const QString& containing) const {
        const QStringList lines = log_lines(containing);
        return lines.isEmpty() ? QString() : lines.last();
    }

    std::unique_ptr<ApplicationController> controller_;
};

TEST_F(ShellLogoutTest, LogoutLeavesOnlyAFocusedLoginWindowAndAnEndedSession) {
    // The recording pages write each call they receive to journal, as entries such as "clear 3".
    testing::ScopedRecordingPages pages;
    add_user(u"admin"_s, kAdminPassword, u"admin"_s);
    QPointer<MainWindow> window = login_as(u"admin"_s, kAdminPassword);
    ASSERT_FALSE(window.isNull());
    const UserRef session = window->current_user();
    // The plain dialog is a child of the main window, so logging out has to deal with it too.
    QPointer<QDialog> plain = new QDialog(window);
    plain->show();
    // A dialog that refuses to be dismissed by the user still goes when its window is logged out.
    QPointer<ChangePasswordDialog> forced =
        new ChangePasswordDialog(controller_->auth_service(), session, true, window);
    // open() shows the dialog window-modally without a blocking loop, so the logout trigger below
    // runs at once.
    forced->open();
    // Cleared so that only the calls made by the logout are checked.
    pages.journal.clear();

    // Triggers the header action as a user would, not request_logout directly.
    window->header()->logout_action()->trigger();

    QPointer<LoginDialog> login = controller_->login_window();
    ASSERT_FALSE(login.isNull());
    EXPECT_TRUE(login->isVisible());
    EXPECT_FALSE(SessionRegistry::is_active(session));
    EXPECT_EQ(audit_count(u"LOGOUT"_s), 1);
    // Either deleted or hidden is accepted for both dialogs.
    EXPECT_TRUE(plain.isNull() || !plain->isVisible());
    EXPECT_TRUE(forced.isNull() || !forced->isVisible());
    EXPECT_EQ(controller_->main_window(), nullptr);
    // Every page index gets a clear, including pages this role could open.
    for (int index = 0; index < kPageCount; ++index)
        EXPECT_TRUE(pages.journal.contains(u"clear %1"_s.arg(index)));
    EXPECT_TRUE(last_line(u"event=logout_requested"_s).contains(u" shift_state=closed"_s));
    EXPECT_TRUE(last_line(u"event=session_revoked"_s).contains(u" result=true"_s));

    flush_events();
    // The old window is deleted only once events have been flushed.
    EXPECT_TRUE(window.isNull());
    // Exactly one visible login window, and it is the controller's.
    EXPECT_EQ(visible_login_windows(), std::vector<LoginDialog*>{login.data()});
    const QString verified = last_line(u"event=logout_handoff_verified"_s);
    // The padding spaces in each field keep one key from matching inside another.
    for (const QString& field :
         {u" current_main_visible=false "_s, u" login_visible=true "_s, u" old_main_visible=false "_s}) {
        EXPECT_TRUE(verified.contains(field)) << verified.toStdString();
    }
    ASSERT_TRUE(QTest::qWaitForWindowActive(login));
    EXPECT_EQ(QApplication::focusWidget(), login->username_edit());
    // The handoff is over once it has been verified.
    EXPECT_FALSE(controller_->handoff_in_progress());

    // The fresh login window works like the first one.
    MainWindow* next = login_as(u"admin"_s, kAdminPassword);
    ASSERT_NE(next, nullptr);
    // The second main window of this controller.
    EXPECT_EQ(controller_->main_window_generation(), 2u);
    EXPECT_TRUE(SessionRegistry::is_active(next->current_user()));
}

TEST_F(ShellLogoutTest, TwoQuickLogoutsMakeOneHandoff) {
    add_user(u"admin"_s, kAdminPassword, u"admin"_s);
    MainWindow* window = login_as(u"admin"_s, kAdminPassword);
    ASSERT_NE(window, nullptr);

    window->header()->logout_action()->trigger();
    window->header()->logout_action()->trigger();
    LoginDialog* login = controller_->login_window();
    // A second handoff asked for before the first was verified gets the same login window.
    EXPECT_EQ(controller_->logout_to_login(window), login);
    flush_events();

    // However many requests came, one login window is visible and one LOGOUT row is written.
    EXPECT_EQ(visible_login_windows(), std::vector<LoginDialog*>{login});
    EXPECT_EQ(audit_count(u"LOGOUT"_s), 1);
    // One started handoff and one verification, although logout was asked for three times.
    EXPECT_EQ(log_lines(u"event=logout_handoff_started"_s).size(), 1);
    EXPECT_EQ(log_lines(u"event=duplicate_logout_handoff_ignored"_s).size(), 1);
    EXPECT_EQ(log_lines(u"event=logout_handoff_verified"_s).size(), 1);
}

TEST_F(ShellLogoutTest, AnOpenCartRefusesLogoutAndAnOpenShiftIsAskedAboutAndLeftOpen) {
    testing::ScopedRecordingPages pages;
    const UserRef kasir = session_for(u"kasir1"_s, u"kasir"_s);
    const std::int64_t shift = open_shift_for(kasir);
    QPointer<MainWindow> window = open_window(kasir);
    // open_cart on the recording cashier page makes logout refuse outright with an information
    // box, before the shift is asked about.
    pages.pages.at(kCashierPage)->open_cart = true;

    window->request_logout();
    ASSERT_EQ(responder_.count(), 1);
    EXPECT_EQ(responder_.last().kind, DialogKind::Information);
    EXPECT_EQ(responder_.last().title, u"Logout"_s);
    EXPECT_EQ(responder_.last().text, u"Selesaikan atau kosongkan keranjang sebelum logout."_s);

    pages.pages.at(kCashierPage)->open_cart = false;
    // No is queued for the shift question the next request raises.
    responder_.enqueue(DialogAnswer::standard(QMessageBox::No));
    window->request_logout();
    ASSERT_EQ(responder_.count(), 2);
    EXPECT_EQ(responder_.last().kind, DialogKind::Question);
    EXPECT_EQ(responder_.last().title, u"Logout dengan Shift Terbuka"_s);
    EXPECT_EQ(responder_.last().text, u"Shift masih terbuka dan tidak akan ditutup. Tetap logout?"_s);
    // No is the default button, so Enter alone keeps the session.
    EXPECT_EQ(responder_.last().default_button, QMessageBox::No);

    // Neither refusal touched the window or the session.
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isEnabled());
    EXPECT_TRUE(SessionRegistry::is_active(kasir));
    EXPECT_EQ(audit_count(u"LOGOUT"_s), 0);
    EXPECT_EQ(controller_->login_window(), nullptr);

    // Yes goes ahead: the session ends while the shift is left OPEN in the database.
    responder_.enqueue(DialogAnswer::standard(QMessageBox::Yes));
    window->request_logout();
    EXPECT_FALSE(SessionRegistry::is_active(kasir));
    EXPECT_EQ(audit_count(u"LOGOUT"_s), 1);
    EXPECT_EQ(shift_status(shift), u"OPEN"_s);
    EXPECT_TRUE(last_line(u"event=logout_requested"_s).contains(u" shift_state=open"_s));
    ASSERT_NE(controller_->login_window(), nullptr);
    EXPECT_TRUE(controller_->login_window()->isVisible());
    flush_events();
    EXPECT_TRUE(window.isNull());
}

TEST_F(ShellLogoutTest, ClosingTheMainWindowRecordsTheLogoutAndItNeverShowsAgain) {
    testing::ScopedRecordingPages pages;
    const UserRef admin = session_for(u"pemilik"_s, u"admin"_s);
    QPointer<MainWindow> window = open_window(admin);
    // Cleared so the order check below sees only what closing wrote.
    pages.journal.clear();

    // close() returns true when the window accepted the close.
    EXPECT_TRUE(window->close());

    EXPECT_EQ(audit_count(u"LOGOUT"_s), 1);
    EXPECT_FALSE(SessionRegistry::is_active(admin));
    // The session reference is gone right after the close, not only at deletion.
    EXPECT_EQ(window->current_user(), nullptr);
    // The cashier's application-wide filters go before anything else.
    const qsizetype released = pages.journal.indexOf(u"release 2"_s);
    const qsizetype cleared = pages.journal.indexOf(u"clear 2"_s);
    ASSERT_GE(released, 0);
    ASSERT_GE(cleared, 0);
    EXPECT_LT(released, cleared);
    EXPECT_TRUE(last_line(u"event=main_window_closed"_s).contains(u" result=true"_s));

    // Showing the closed window again has no effect, and it is deleted at the next flush.
    window->show();
    EXPECT_FALSE(window->isVisible());
    flush_events();
    EXPECT_TRUE(window.isNull());
}

TEST_F(ShellLogoutTest, ClosingTheMainWindowEndsTheProgram) {
    add_user(u"admin"_s, kAdminPassword, u"admin"_s);
    controller_->start();
    // Set only if the program was still running with the main window shown when the user closed it.
    bool closed_shown_window = false;
    // The login runs inside the loop so that the later close happens while the program is running;
    // exit(98) stops the loop with a nonzero code, so the expectation on 0 fails instead of
    // hanging.
    QTimer::singleShot(0, qApp, [this, &closed_shown_window] {
        MainWindow* window = login_as(u"admin"_s, kAdminPassword);
        if (!window) {
            QCoreApplication::exit(98);
            return;
        }
        // Closed 20 ms later, with the window as the timer's context, so the callback is dropped
        // if the window is already gone.
        QTimer::singleShot(20, window, [window, &closed_shown_window] {
            closed_shown_window = window->isVisible();
            window->close();
        });
    });

    // Closing the main window alone must end the loop with code 0.
    EXPECT_EQ(run_application_loop(), 0);

    EXPECT_TRUE(closed_shown_window);
    EXPECT_TRUE(controller_->shutdown_done());
    EXPECT_EQ(SessionRegistry::active_count(), 0);
    EXPECT_EQ(audit_count(u"LOGOUT"_s), 1);
    // Exactly one completed-shutdown line, so shutdown ran once.
    EXPECT_EQ(log_lines(u"lifecycle event=clean_shutdown_completed"_s).size(), 1);
}

TEST_F(ShellLogoutTest, ClosingTheLoginWindowAfterALogoutEndsTheProgram) {
    add_user(u"admin"_s, kAdminPassword, u"admin"_s);
    controller_->start();
    bool closed_shown_login = false;
    QTimer::singleShot(0, qApp, [this, &closed_shown_login] {
        MainWindow* window = login_as(u"admin"_s, kAdminPassword);
        if (!window) {
            QCoreApplication::exit(98);
            return;
        }
        // Logs out before the login window is closed.
        window->request_logout();
        // Closed 50 ms after the logout request, when the handoff is expected to be done;
        // closed_shown_login records that the login window was visible at that moment.
        QTimer::singleShot(50, qApp, [this, &closed_shown_login] {
            LoginDialog* login = controller_->login_window();
            if (!login) return;
            closed_shown_login = login->isVisible();
            login->close();
        });
    });

    EXPECT_EQ(run_application_loop(), 0);

    EXPECT_TRUE(closed_shown_login);
    EXPECT_TRUE(controller_->shutdown_done());
    EXPECT_EQ(audit_count(u"LOGOUT"_s), 1);
    // The logout handoff was verified before the program ended.
    EXPECT_EQ(log_lines(u"event=logout_handoff_verified"_s).size(), 1);
}

}  // namespace
}  // namespace talvor::ui
