/*
 * Owns the window lifecycle: the login dialog, the main window it opens after sign-in, the handoff
 * back to login on logout or restore, and the cleanup on quit. The controller registers itself as
 * a property of the application so other code can find it through from_application. login_ and
 * main_ are guarded pointers that null themselves when the windows are deleted.
 * handoff_in_progress_, main_remembered_ with generation_, and shutdown_done_ keep duplicate or
 * late signals from acting twice. Lifecycle events are logged with window and worker counts so a
 * process left with no window can be diagnosed.
 */
#include "ui/application_controller.h"

#include <QApplication>
#include <QThreadPool>
#include <QVariant>
#include <QWidget>

#include "database/database.h"
#include "services/auth_service.h"
#include "services/single_instance_guard.h"
#include "ui/login_dialog.h"
#include "ui/main_window.h"
#include "ui/startup_verification_watcher.h"
#include "ui/utils/dialog_seam.h"
#include "ui/utils/report_failure.h"
#include "utils/errors.h"
#include "utils/logging.h"
#include "utils/startup_diagnostics.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {

namespace {

// Route value recorded with startup markers and lifecycle events for the login window.
const QString kRouteLogin = u"login"_s;

// A null or deleted window counts as not visible.
bool visible(const QWidget* widget) {
    return widget != nullptr && widget->isVisible();
}

}  // namespace

QString lifecycle_flag(bool value) {
    return value ? u"true"_s : u"false"_s;
}

// Adds window counts, the active modal's class and the busy worker count to the caller's fields,
// then logs them as key=value pairs.
void log_lifecycle(const QString& event, const LifecycleFields& fields) {
    LifecycleFields all = fields;
    int visible_windows = 0;
    int hidden_windows = 0;
    // Without a widget application there are no top-level widgets to count, so both counts stay 0.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        for (const QWidget* widget : QApplication::topLevelWidgets()) {
            (widget->isVisible() ? visible_windows : hidden_windows) += 1;
        }
        const QWidget* modal = QApplication::activeModalWidget();
        all.emplace(u"active_modal"_s,
                    modal ? QString::fromLatin1(modal->metaObject()->className()) : u"none"_s);
    } else {
        all.emplace(u"active_modal"_s, u"none"_s);
    }
    all.emplace(u"active_workers"_s, QString::number(QThreadPool::globalInstance()->activeThreadCount()));
    all.emplace(u"hidden_windows"_s, QString::number(hidden_windows));
    all.emplace(u"visible_windows"_s, QString::number(visible_windows));
    QStringList parts;
    for (const auto& [key, value] : all)
        parts.append(key + u'=' + value);
    get_logger(u"talvor"_s)
        .info(u"lifecycle event=%1 %2"_s.arg(QString(event).replace(u' ', u'_'), parts.join(u' ')));
}

ApplicationController::ApplicationController(QApplication& app, const AppPaths& paths,
                                             SingleInstanceGuard* guard, Logger& logger,
                                             StartupDiagnostics* diagnostics, QObject* parent)
    : QObject(parent),
      app_(app),
      paths_(paths),
      guard_(guard),
      logger_(logger),
      diagnostics_(diagnostics),
      auth_(std::make_unique<AuthService>()) {
    setObjectName(u"applicationController"_s);
    // Stored as a property of the application so from_application can find this controller.
    app_.setProperty(kPropertyName, QVariant::fromValue(static_cast<QObject*>(this)));
    // Shutdown runs once the event loop is about to end.
    connect(&app_, &QCoreApplication::aboutToQuit, this, [this] { shutdown(); });
}

ApplicationController::~ApplicationController() {
    // The windows borrow the authentication service; none may outlive it.
    if (login_) {
        // Disconnecting first keeps the window's signals from reaching a controller that is being
        // destroyed.
        login_->disconnect(this);
        delete login_.data();
    }
    if (main_) {
        // This also drops the destroyed handler, which would otherwise run during this destructor.
        main_->disconnect(this);
        delete main_.data();
    }
    // The property is cleared only while it still points at this controller.
    if (from_application() == this) app_.setProperty(kPropertyName, QVariant());
}

LoginDialog* ApplicationController::login_window() const {
    return login_;
}

MainWindow* ApplicationController::main_window() const {
    return main_;
}

ApplicationController* ApplicationController::from_application() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return nullptr;
    // Null when there is no application or the property holds no controller.
    return qobject_cast<ApplicationController*>(app->property(kPropertyName).value<QObject*>());
}

LoginDialog* ApplicationController::start() {
    LoginDialog* login = nullptr;
    try {
        login = show_login();
    } catch (...) {
        // Cleared on failure as well, so no later call records startup markers.
        diagnostics_ = nullptr;
        throw;
    }
    // The startup markers describe the first start only.
    diagnostics_ = nullptr;
    return login;
}

LoginDialog* ApplicationController::construct_login_window() {
    // Without diagnostics the window is built with no timing.
    if (!diagnostics_) return new LoginDialog(*auth_);
    const StartupDiagnostics::Instant start = diagnostics_->started(u"login_window_construct_started"_s);
    try {
        auto* login = new LoginDialog(*auth_);
        diagnostics_->completed(u"login_window_construct_completed"_s, start);
        return login;
    } catch (const std::exception& error) {
        // A failure is recorded under the completed marker's name together with the error.
        diagnostics_->failed(u"login_window_construct_completed"_s, start,
                             u"startup_login_window_construct"_s, error);
        throw;
    }
}

LoginDialog* ApplicationController::show_login() {
    // An existing login window is raised and reused rather than duplicated.
    if (login_) {
        login_->bring_to_front();
        return login_;
    }

    QPointer<LoginDialog> login = construct_login_window();
    // A refusal set earlier carries over to every new login window.
    if (logins_refused_) login->refuse_logins();
    // Deleted on close; the guarded pointer captured below then reads null and the handlers do
    // nothing.
    login->setAttribute(Qt::WA_DeleteOnClose);
    login->setModal(false);
    connect(login, &QDialog::accepted, this, [this, login] {
        if (login) on_login_accepted(login);
    });
    connect(login, &QDialog::rejected, this, [this, login] {
        if (login) on_login_rejected(login);
    });
    login_ = login;

    const StartupFields route{{u"route"_s, kRouteLogin}};
    const StartupDiagnostics::Instant show_start = StartupDiagnostics::Clock::now();
    if (diagnostics_) diagnostics_->mark(u"target_window_show_called"_s, true, {}, route);
    login->bring_to_front();
    // Lets the show take effect before visibility is tested.
    QCoreApplication::processEvents();

    if (!visible(login)) {
        const RuntimeError error(u"Login window tidak terlihat setelah show()."_s);
        if (diagnostics_) {
            diagnostics_->failed(u"target_window_visible"_s, show_start, u"startup_login_window_show"_s,
                                 error, route);
        }
        // A login that never became visible is a startup failure and is thrown to the caller.
        throw error;
    }
    if (diagnostics_) {
        diagnostics_->mark(u"target_window_visible"_s, true, {}, route);
        diagnostics_->mark(u"login_handoff_created"_s, true, {}, route);
    }
    log_lifecycle(u"login handoff created"_s, {{u"route"_s, kRouteLogin}});
    return login;
}

void ApplicationController::refuse_logins() {
    logins_refused_ = true;
    if (login_) login_->refuse_logins();
}

void ApplicationController::adopt_background_work(StartupVerificationWatcher* watcher) {
    watcher->setParent(this);
    background_work_ = watcher;
}

void ApplicationController::on_login_accepted(LoginDialog* login) {
    const UserRef session = login->user();
    // login_ is cleared only if it is this dialog; deleteLater because the dialog's own signal is
    // still being delivered.
    if (login_ == login) login_ = nullptr;
    login->deleteLater();
    // A null user opens no main window.
    if (session) open_main_window(session);
}

void ApplicationController::open_main_window(const UserRef& session) {
    MainWindow* window = nullptr;
    try {
        // Parented to the controller and given the shared authentication service.
        window = new MainWindow(session, *auth_, this);
    } catch (const std::exception& error) {
        // Without a main window the session has nothing to serve; end it and offer the login again.
        try {
            auth_->logout(session);
        } catch (const std::exception& logout_error) {
            logger_.warning(u"logout after failed main window failed"_s, logout_error);
        }
        // The failure is shown with no parent, since no window of the session exists.
        report_failure(nullptr, {LoginDialog::kTitle, u"main_window_construct"_s}, error);
        show_login();
        return;
    }
    // Each main window gets a new number, so a late destroyed signal from an older one leaves the
    // flag alone; for example window 1 destroyed after window 2 opened sees 1 != 2.
    const std::uint64_t generation = ++generation_;
    main_ = window;
    main_remembered_ = true;
    connect(window, &QObject::destroyed, this, [this, generation] {
        if (generation == generation_) main_remembered_ = false;
        logger_.info(u"lifecycle event=old_main_window_destroyed"_s);
    });
    window->show();
}

void ApplicationController::on_login_rejected(LoginDialog* login) {
    // A cancelled login while a main window exists does not quit the program.
    if (main_) return;
    if (login_ == login) login_ = nullptr;
    QCoreApplication::quit();
}

LoginDialog* ApplicationController::logout_to_login(MainWindow* old_window) {
    // A second logout during a pending handoff returns the login already shown.
    if (handoff_in_progress_) {
        log_lifecycle(u"duplicate logout handoff ignored"_s);
        return login_;
    }
    handoff_in_progress_ = true;
    const bool quit_on_last_window = QGuiApplication::quitOnLastWindowClosed();
    // Between closing the old window and showing the new one the process must not quit.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    log_lifecycle(u"logout handoff started"_s);
    try {
        QPointer<LoginDialog> login = show_login();
        // The replacement must be visible before the old window is closed.
        if (!visible(login)) throw RuntimeError(u"replacement login window is not visible"_s);
        if (old_window) {
            old_window->mark_handed_off();
            // A window that refuses to close aborts the handoff and the program quits on the next
            // turn.
            if (!old_window->close()) throw RuntimeError(u"old main window refused logout handoff"_s);
            old_window->deleteLater();
            if (main_ == old_window) {
                main_ = nullptr;
                main_remembered_ = false;
            }
        }
        // Restored only after the old window is closed and the new login is showing.
        QGuiApplication::setQuitOnLastWindowClosed(quit_on_last_window);
        // Queued, so the check runs after the close and deletion have been processed; until then
        // further logouts are ignored.
        QMetaObject::invokeMethod(
            this, [this, old = QPointer<MainWindow>(old_window), login] { verify_handoff(old, login); },
            Qt::QueuedConnection);
        return login;
    } catch (const std::exception& error) {
        logger_.error(u"lifecycle event=logout_handoff_failed"_s, error);
        QGuiApplication::setQuitOnLastWindowClosed(quit_on_last_window);
        handoff_in_progress_ = false;
        // Queued so the current call returns before the program quits.
        quit_on_next_turn();
        return nullptr;
    }
}

LoginDialog* ApplicationController::return_to_login_after_restore() {
    QPointer<MainWindow> window = main_;
    log_lifecycle(u"restore handoff started"_s, {{u"main_window"_s, lifecycle_flag(!window.isNull())}});
    // Nothing typed or loaded before the restore may survive it; this also closes the window's open
    // dialogs and marks it handed off, so its close records no logout into the restored database.
    if (window) window->clear_sensitive_state();
    return logout_to_login(window);
}

void ApplicationController::verify_handoff(QPointer<MainWindow> old_window, QPointer<LoginDialog> login) {
    const bool old_visible = visible(old_window);
    const bool login_visible = visible(login);
    const bool current_main_visible = visible(main_);
    const bool current_login_visible = visible(login_);
    log_lifecycle(u"logout handoff verified"_s,
                  {{u"old_main_visible"_s, lifecycle_flag(old_visible)},
                   {u"login_visible"_s, lifecycle_flag(login_visible)},
                   {u"current_main_visible"_s, lifecycle_flag(current_main_visible)}});
    handoff_in_progress_ = false;
    // With no visible login or main window the program would sit invisible, so it quits instead.
    if (!login_visible && !current_login_visible && !current_main_visible) {
        logger_.error(u"lifecycle event=no_visible_window_after_logout controlled_exit=true"_s);
        QCoreApplication::quit();
        return;
    }
    // Showing again is a no-op for the visible window.
    if (login_visible) login->bring_to_front();
}

void ApplicationController::quit_on_next_turn() {
    // Posted to the application's queue, so the quit runs after the current event finishes.
    QMetaObject::invokeMethod(
        &app_, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
}

bool ApplicationController::shutdown() {
    // Returns false on any later call, so cleanup runs once even if shutdown is reached twice.
    if (shutdown_done_) return false;
    shutdown_done_ = true;
    log_lifecycle(u"application quit requested"_s);
    // Its reads must end before the connection closes and the lock is given back.
    if (background_work_) background_work_->stop();

    // The window may already be deleted while still remembered; its cleanup is then skipped and
    // logged.
    if (main_remembered_) {
        main_remembered_ = false;
        if (main_) {
            main_->clear_sensitive_state();
        } else {
            logger_.info(u"lifecycle event=deleted_main_window_cleanup_skipped"_s);
        }
        main_ = nullptr;
    }
    if (login_) {
        QPointer<LoginDialog> login = login_;
        login_ = nullptr;
        // Closing it must not count as the user cancelling the login.
        login->disconnect(this);
        // The dialog is closed only after the disconnect above.
        login->close();
    }

    try {
        // A close failure is logged and shutdown continues to release the lock.
        Database::close_connection();
    } catch (const std::exception& error) {
        logger_.error(u"database close failed during shutdown"_s, error);
    }

    bool released = false;
    if (guard_) {
        try {
            // Stays false when there is no guard or the release throws; the result is logged
            // either way.
            released = guard_->release();
        } catch (const std::exception& error) {
            logger_.error(u"single instance lock release failed"_s, error);
        }
    }
    logger_.info(u"lifecycle event=single_instance_lock_released result=%1"_s.arg(lifecycle_flag(released)));
    logger_.info(u"lifecycle event=clean_shutdown_completed"_s);
    return true;
}

}  // namespace talvor::ui
