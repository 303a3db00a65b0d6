/*
 * Drives the application controller through its real login window as a user would, typing into the
 * fields and submitting by click or Enter. It then checks what is visible, the dialogs recorded by
 * the inherited responder_, audit rows, active sessions and the log lines the controller writes.
 * Each test builds its own controller with make_controller and calls start before touching the
 * login window, because that window comes from start. The forced password dialog runs its own
 * modal loop, so its answer is queued on a zero-delay timer before the click that opens it. The
 * last test checks the lifecycle log line format on its own, without a controller.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest/QTest>

#include "support/shell_test_fixture.h"
#include "ui/application_controller.h"
#include "ui/dialogs/change_password_dialog.h"
#include "ui/login_dialog.h"
#include "ui/main_window.h"
#include "ui/widgets/base_button.h"
#include "utils/startup_diagnostics.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

// Adds login-specific helpers over the shared shell fixture, whose database, responder_, audit
// counts and captured log lines every test here reads.
class ShellLoginTest : public testing::ShellTest {
  protected:
    // Each call builds a fresh controller on the shared application, with default AppPaths and the
    // "talvor" logger; diagnostics stays null unless a test passes one, and only the startup test
    // does.
    std::unique_ptr<ApplicationController> make_controller(StartupDiagnostics* diagnostics = nullptr) {
        return std::make_unique<ApplicationController>(testing::ensure_application(), AppPaths(), nullptr,
                                                       get_logger(u"talvor"_s), diagnostics);
    }
    // Both fields are cleared first so a retry replaces what the previous attempt left rather than
    // appending to it.
    static void type_credentials(LoginDialog* login, const QString& username, const QString& password) {
        login->username_edit()->clear();
        login->password_edit()->clear();
        QTest::keyClicks(login->username_edit(), username);
        // keyClicks types one character at a time, so the fields' own key handling runs as it
        // would for a user.
        QTest::keyClicks(login->password_edit(), password);
    }
    // Reads the flag straight from the users table, so the check does not depend on how the auth
    // service reports it; a missing row gives an invalid QVariant, which toInt turns into 0.
    int must_change_flag(std::int64_t user_id) {
        return database()
            .cursor()
            .scalar(u"SELECT must_change_password FROM users WHERE id = ?"_s, {QVariant::fromValue(user_id)})
            .toInt();
    }
    // Answers the forced change dialog once it runs its own modal loop.
    static void when_forced_dialog_opens(std::function<void(ChangePasswordDialog&)> answer) {
        // A zero-delay timer fires only when an event loop turns, and the first loop to turn is
        // the dialog's own modal loop, so the callback finds the dialog as the active modal
        // widget.
        QTimer::singleShot(0, qApp, [answer = std::move(answer)] {
            auto* dialog = qobject_cast<ChangePasswordDialog*>(QApplication::activeModalWidget());
            // ASSERT inside the lambda only leaves the lambda; the test's later expectations then
            // fail in its place.
            ASSERT_NE(dialog, nullptr) << "the forced password change did not open";
            answer(*dialog);
        });
    }
};

TEST_F(ShellLoginTest, StartShowsTheFocusedLoginWindowAndMarksEachStage) {
    StartupDiagnostics diagnostics(get_logger(u"talvor.startup"_s));
    auto controller = make_controller(&diagnostics);

    // start returns the login window, and the markers checked below come only from this first
    // call.
    LoginDialog* login = controller->start();

    ASSERT_NE(login, nullptr);
    EXPECT_TRUE(login->isVisible());
    EXPECT_FALSE(login->isModal());
    EXPECT_EQ(login->windowTitle(), u"Login"_s);
    EXPECT_EQ(login->username_edit()->placeholderText(), u"admin / kasir"_s);
    EXPECT_EQ(login->password_edit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(login->password_edit()->placeholderText(), u"Password"_s);
    EXPECT_EQ(login->login_button()->text(), u"Login"_s);
    ASSERT_TRUE(QTest::qWaitForWindowActive(login));
    EXPECT_EQ(QApplication::focusWidget(), login->username_edit());

    QStringList stages;
    // Captures the stage name up to the first whitespace; a line without this prefix captures an
    // empty string, which makes the list comparison fail.
    static const QRegularExpression stage(u"^startup_marker stage=(\\S+)"_s);
    for (const QString& line : log_lines(u"startup_marker"_s))
        stages.append(stage.match(line).captured(1));
    // The order matters: the window is constructed, then shown, then visible, and only then is the
    // handoff recorded.
    EXPECT_EQ(stages, (QStringList{u"login_window_construct_started"_s, u"login_window_construct_completed"_s,
                                   u"target_window_show_called"_s, u"target_window_visible"_s,
                                   u"login_handoff_created"_s}));
    // Every marker about the target window must name the login route.
    for (const QString& line : log_lines(u"stage=target_window"_s))
        EXPECT_TRUE(line.endsWith(u" route=login"_s));
    EXPECT_EQ(log_lines(u"lifecycle event=login_handoff_created"_s).size(), 1);

    // Asking again raises the same window; the diagnostics belonged to the first start only.
    EXPECT_EQ(controller->show_login(), login);
    // show_login hands back the same pointer, and the marker count stays at the five written by
    // start, so a second request neither builds a window nor writes diagnostics.
    EXPECT_EQ(log_lines(u"startup_marker"_s).size(), 5);
}

TEST_F(ShellLoginTest, AFailedLoginWarnsClearsThePasswordAndStays) {
    add_user(u"admin"_s, kAdminPassword, u"admin"_s);
    // Deactivated after creation, so the name and password are right and only the account state
    // can refuse the attempt.
    const std::int64_t inactive = add_user(u"nonaktif"_s, kKasirPassword, u"kasir"_s);
    deactivate(inactive);
    auto controller = make_controller();
    LoginDialog* login = controller->start();

    struct Attempt {
        QString username;
        QString password;
    };
    const std::vector<Attempt> attempts{
        {u"admin"_s, u"salah-sekali"_s},  // wrong password
        {u"Admin"_s, kAdminPassword},     // user names are case-sensitive
        {u"tidakada"_s, kAdminPassword},  // unknown user
        {u"nonaktif"_s, kKasirPassword},  // deactivated account
    };
    // failures counts attempts made so far and picks the submit path: even counts click the button
    // and odd counts press Enter, so the four attempts go click, Enter, click, Enter.
    int failures = 0;
    for (const Attempt& attempt : attempts) {
        SCOPED_TRACE(attempt.username.toStdString());
        type_credentials(login, attempt.username, attempt.password);
        // Both ways of submitting; either is exactly one attempt.
        if (failures % 2 == 0) {
            QTest::mouseClick(login->login_button(), Qt::LeftButton);
        } else {
            QTest::keyClick(login->password_edit(), Qt::Key_Return);
        }
        ++failures;

        // One warning per attempt; a count above failures would mean one submit produced two
        // attempts.
        ASSERT_EQ(responder_.count(), failures);
        EXPECT_EQ(responder_.last().kind, DialogKind::Warning);
        EXPECT_EQ(responder_.last().title, u"Login"_s);
        EXPECT_EQ(responder_.last().text, u"Username atau password salah."_s);
        // The password is emptied and focus returns to it, so retyping starts in the password
        // field.
        EXPECT_TRUE(login->password_edit()->text().isEmpty());
        EXPECT_EQ(login->focusWidget(), login->password_edit());
        EXPECT_TRUE(login->isVisible());
        EXPECT_EQ(controller->main_window(), nullptr);
        // The failure audit grows by exactly one each time, for a wrong password, a wrong case, an
        // unknown name and a deactivated account alike.
        EXPECT_EQ(audit_count(u"LOGIN_FAILED"_s), failures);
    }
    // No attempt left a session behind.
    EXPECT_EQ(SessionRegistry::active_count(), 0);
}

TEST_F(ShellLoginTest, EnterInThePasswordFieldLogsInAndReplacesTheLoginWindow) {
    add_user(u"admin"_s, kAdminPassword, u"admin"_s);
    auto controller = make_controller();
    // QPointer because the login window is deleted after a successful login; a raw pointer would
    // dangle at the isNull check below.
    QPointer<LoginDialog> login = controller->start();

    type_credentials(login, u"admin"_s, kAdminPassword);
    QTest::keyClick(login->password_edit(), Qt::Key_Return);

    // The Enter press alone sets the main window; no events are processed before this read.
    MainWindow* window = controller->main_window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), u"TALVOR POS — 1.0.0-rc3"_s);
    ASSERT_NE(window->current_user(), nullptr);
    EXPECT_EQ(window->current_user()->username, u"admin"_s);
    EXPECT_TRUE(SessionRegistry::is_active(window->current_user()));
    // The generation counter is 1 for the first main window; the logout tests see 2 after logging
    // in again.
    EXPECT_EQ(controller->main_window_generation(), 1u);
    // The controller drops its login window at once, while the widget itself goes only once events
    // are flushed below.
    EXPECT_EQ(controller->login_window(), nullptr);
    // One Enter is one login, even though the window also has a button.
    EXPECT_EQ(audit_count(u"LOGIN_SUCCESS"_s), 1);
    EXPECT_EQ(responder_.count(), 0);

    // Deferred deletions run here, which is what empties the QPointer.
    flush_events();
    EXPECT_TRUE(login.isNull());
}

TEST_F(ShellLoginTest, AfterAFailedDatabaseCheckNobodyGetsPastTheLoginWindow) {
    add_user(u"admin"_s, kAdminPassword, u"admin"_s);
    auto controller = make_controller();
    QPointer<LoginDialog> login = controller->start();
    type_credentials(login, u"admin"_s, kAdminPassword);

    // Called after typing valid credentials, so any attempt that still reached the database would
    // succeed and show up in the checks below.
    controller->refuse_logins();
    QTest::keyClick(login->password_edit(), Qt::Key_Return);
    // Both submit paths are tried, and neither may produce an attempt.
    QTest::mouseClick(login->login_button(), Qt::LeftButton);

    EXPECT_TRUE(login->logins_refused());
    // The password field and the button are disabled, so neither can start another attempt.
    EXPECT_FALSE(login->password_edit()->isEnabled());
    EXPECT_FALSE(login->login_button()->isEnabled());
    // Not even an attempt reaches the database: no session, no login audit row of either kind.
    EXPECT_EQ(controller->main_window(), nullptr);
    EXPECT_EQ(SessionRegistry::active_count(), 0);
    EXPECT_EQ(audit_count(u"LOGIN_SUCCESS"_s), 0);
    EXPECT_EQ(audit_count(u"LOGIN_FAILED"_s), 0);
    EXPECT_EQ(responder_.count(), 0);
}

TEST_F(ShellLoginTest, AForcedPasswordChangeRunsBeforeTheMainWindowOpens) {
    // The trailing true creates the user with the must-change flag set, which must_change_flag
    // reads as 1 until a change is saved.
    const std::int64_t user_id = add_user(u"kasir1"_s, kKasirPassword, u"kasir"_s, true);
    auto controller = make_controller();
    LoginDialog* login = controller->start();
    bool was_forced = false;
    // Registered before the click, because mouseClick does not return until the forced dialog's
    // modal loop ends; the callback fills the three fields and saves from inside that loop.
    when_forced_dialog_opens([&](ChangePasswordDialog& dialog) {
        was_forced = dialog.forced();
        QTest::keyClicks(dialog.findChild<QLineEdit*>(u"currentPasswordEdit"_s), kKasirPassword);
        QTest::keyClicks(dialog.findChild<QLineEdit*>(u"newPasswordEdit"_s), u"kasir-baru-2025"_s);
        QTest::keyClicks(dialog.findChild<QLineEdit*>(u"confirmPasswordEdit"_s), u"kasir-baru-2025"_s);
        QTest::mouseClick(dialog.findChild<QPushButton*>(u"changePasswordSaveButton"_s), Qt::LeftButton);
    });

    type_credentials(login, u"kasir1"_s, kKasirPassword);
    QTest::mouseClick(login->login_button(), Qt::LeftButton);

    // was_forced proves the dialog opened in forced mode, not as the voluntary change from the
    // user menu.
    EXPECT_TRUE(was_forced);
    // Saving cleared the flag in the database before the main window opened.
    EXPECT_EQ(must_change_flag(user_id), 0);
    ASSERT_NE(controller->main_window(), nullptr);
    EXPECT_EQ(controller->main_window()->current_user()->username, u"kasir1"_s);
    // The cashier lands on the cashier page, their default.
    EXPECT_EQ(controller->main_window()->current_page(), kCashierPage);
}

TEST_F(ShellLoginTest, ALoginWhoseForcedChangeNeverHappenedStaysOnTheLoginWindow) {
    const std::int64_t user_id = add_user(u"kasir1"_s, kKasirPassword, u"kasir"_s, true);
    auto controller = make_controller();
    LoginDialog* login = controller->start();
    // The forced dialog cannot be dismissed by the user; only its owner can end it (logout, quit).
    when_forced_dialog_opens([](ChangePasswordDialog& dialog) { dialog.done(QDialog::Rejected); });

    type_credentials(login, u"kasir1"_s, kKasirPassword);
    QTest::mouseClick(login->login_button(), Qt::LeftButton);

    EXPECT_EQ(controller->main_window(), nullptr);
    EXPECT_TRUE(login->isVisible());
    // The login window is reset for a retry as after a wrong password: empty password, focus on
    // it.
    EXPECT_TRUE(login->password_edit()->text().isEmpty());
    EXPECT_EQ(login->focusWidget(), login->password_edit());
    // The flag stays set, so the next login asks for the change again.
    EXPECT_EQ(must_change_flag(user_id), 1);
    // The session that login issued is not left usable behind the login window.
    EXPECT_EQ(SessionRegistry::active_count(), 0);
}

TEST_F(ShellLoginTest, ClosingTheLoginWindowAtStartEndsTheProgramCleanly) {
    auto controller = make_controller();
    QPointer<LoginDialog> login = controller->start();
    // The close is scheduled with login as the timer's context, so it runs inside the application
    // loop and is dropped if the window is already gone.
    QTimer::singleShot(0, login, [login] { login->close(); });

    // run_application_loop returns the loop's exit code; 0 means closing the window led to a
    // normal quit.
    EXPECT_EQ(run_application_loop(), 0);

    EXPECT_TRUE(controller->shutdown_done());
    EXPECT_FALSE(Database::connection_open());
    // A second shutdown returns false because the first already ran.
    EXPECT_FALSE(controller->shutdown());
    // The last three lifecycle lines must be the quit request, the lock release and the completed
    // shutdown, in that order.
    const QStringList ends = log_lines(u"lifecycle event="_s);
    ASSERT_GE(ends.size(), 3);
    EXPECT_TRUE(ends.at(ends.size() - 3).startsWith(u"lifecycle event=application_quit_requested "_s));
    EXPECT_EQ(ends.at(ends.size() - 2), u"lifecycle event=single_instance_lock_released result=false"_s);
    EXPECT_EQ(ends.last(), u"lifecycle event=clean_shutdown_completed"_s);
}

TEST_F(ShellLoginTest, EscapeAsksBeforeClosingTheLoginWindow) {
    auto controller = make_controller();
    QPointer<LoginDialog> login = controller->start();

    // Declined: the window stays with what was typed.
    QTest::keyClicks(login->username_edit(), u"admin"_s);
    // Queued before Escape: the question appears during the key press, and the responder returns
    // the next queued answer.
    responder_.enqueue(DialogAnswer::standard(QMessageBox::No));
    QTest::keyClick(login->username_edit(), Qt::Key_Escape);
    ASSERT_EQ(responder_.count(), 1);
    EXPECT_EQ(responder_.last().kind, DialogKind::Question);
    EXPECT_EQ(responder_.last().title, u"Login"_s);
    EXPECT_EQ(responder_.last().text, LoginDialog::kQuitQuestion);
    EXPECT_TRUE(login->isVisible());
    // Declining keeps the typed user name.
    EXPECT_EQ(login->username_edit()->text(), u"admin"_s);

    // Confirmed: the program ends as when the window is closed.
    responder_.enqueue(DialogAnswer::standard(QMessageBox::Yes));
    // Sent from a timer because a Yes ends the program, which needs the application loop running.
    QTimer::singleShot(0, login, [login] { QTest::keyClick(login->password_edit(), Qt::Key_Escape); });
    EXPECT_EQ(run_application_loop(), 0);
    // The confirmed Escape raised exactly one more question.
    EXPECT_EQ(responder_.count(), 2);
    EXPECT_TRUE(controller->shutdown_done());
}

// A plain test with no shell fixture, so it sets up its own application, logger level and
// capturing handler.
TEST(ShellLifecycleLogTest, LinesCarryTheWindowCountsAndSortedFields) {
    testing::ensure_application();
    auto capture = std::make_shared<testing::CapturingLogHandler>();
    Logger& logger = get_logger(u"talvor"_s);
    logger.set_level(LogLevel::Info);
    // The handler is removed again before the checks, so log lines written later are not
    // collected.
    logger.add_handler(capture);
    // One shown and one never-shown top-level widget guarantee at least one of each in the window
    // counts.
    QWidget shown;
    shown.show();
    QWidget hidden;
    hidden.setWindowTitle(u"hidden"_s);

    // The event name's spaces become underscores, and the given fields are merged with the
    // built-in counts and sorted by key: active_modal, active_workers, hidden_windows,
    // login_visible, visible_windows, zeta.
    log_lifecycle(u"logout handoff verified"_s, {{u"zeta"_s, u"1"_s}, {u"login_visible"_s, u"true"_s}});

    logger.remove_handler(capture);
    ASSERT_EQ(capture->lines.size(), 1);
    static const QRegularExpression format(
        u"^lifecycle event=logout_handoff_verified active_modal=none active_workers=\\d+ "
        "hidden_windows=(\\d+) login_visible=true visible_windows=(\\d+) zeta=1$"_s);
    const QRegularExpressionMatch match = format.match(capture->lines.first());
    ASSERT_TRUE(match.hasMatch()) << capture->lines.first().toStdString();
    // Only lower bounds on the counts, since other top-level widgets may exist in the process.
    EXPECT_GE(match.captured(1).toInt(), 1);
    EXPECT_GE(match.captured(2).toInt(), 1);
}

}  // namespace
}  // namespace talvor::ui
