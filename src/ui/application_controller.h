#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <map>
#include <memory>

#include "access/user_session.h"
#include "utils/app_paths.h"

class QApplication;

namespace talvor {
class AuthService;
class Logger;
class SingleInstanceGuard;
class StartupDiagnostics;
}  // namespace talvor

namespace talvor::ui {

class LoginDialog;
class MainWindow;
class StartupVerificationWatcher;

// Extra key=value fields of a lifecycle line; the map keeps them sorted by key.
using LifecycleFields = std::map<QString, QString>;

// "lifecycle event=<event> <fields>" on the "talvor" logger: blanks in the event name become "_",
// and the window and worker counts are added to the fields.
void log_lifecycle(const QString& event, const LifecycleFields& fields = {});
QString lifecycle_flag(bool value);

// Alternates between the login window and the main window for the whole life of the process, and
// owns the one orderly end of it. Reachable as the application's property "session_controller".
class ApplicationController : public QObject {
    Q_OBJECT

  public:
    static constexpr const char* kPropertyName = "session_controller";

    // The guard and the diagnostics may be absent (tests; the diagnostics exist only for the first
    // start). The controller opens the database through its authentication service.
    ApplicationController(QApplication& app, const AppPaths& paths, SingleInstanceGuard* guard,
                          Logger& logger, StartupDiagnostics* diagnostics = nullptr,
                          QObject* parent = nullptr);
    ~ApplicationController() override;

    // Shows the first login window, with the startup markers; returns it.
    LoginDialog* start();
    // Raises the existing login window, or creates and shows a new one. Throws when it cannot be shown.
    LoginDialog* show_login();
    // Replaces the main window by a fresh login window; nullptr after a failure (the application
    // then quits on the next turn of the event loop).
    LoginDialog* logout_to_login(MainWindow* old_window);
    // After a successful restore of a backup: the main window and its pages close without the logout
    // prompts (an open cart or shift does not hold them back), their sensitive state is cleared and a
    // fresh login window is shown. The sessions themselves were ended by the restore. Returns the login
    // window, or nullptr after a failure (the application then quits, as after a failed logout).
    LoginDialog* return_to_login_after_restore();
    // Clears sensitive screen state, stops the background work of the start, closes the login window
    // and the database, releases the lock. False when it already ran.
    bool shutdown();

    // The database failed its check: no login window, now or later, lets anybody in.
    void refuse_logins();
    bool logins_refused() const { return logins_refused_; }
    // Takes over the background work of the start, so that shutdown stops it before the database closes.
    void adopt_background_work(StartupVerificationWatcher* watcher);

    const AuthService& auth_service() const { return *auth_; }
    const AppPaths& paths() const { return paths_; }
    LoginDialog* login_window() const;
    MainWindow* main_window() const;
    std::uint64_t main_window_generation() const { return generation_; }
    bool handoff_in_progress() const { return handoff_in_progress_; }
    bool shutdown_done() const { return shutdown_done_; }

    // The controller stored on the application object, if any.
    static ApplicationController* from_application();

  private:
    LoginDialog* construct_login_window();
    void on_login_accepted(LoginDialog* login);
    void on_login_rejected(LoginDialog* login);
    void open_main_window(const UserRef& session);
    void verify_handoff(QPointer<MainWindow> old_window, QPointer<LoginDialog> login);
    void quit_on_next_turn();

    QApplication& app_;
    const AppPaths paths_;
    SingleInstanceGuard* guard_;
    Logger& logger_;
    StartupDiagnostics* diagnostics_;
    std::unique_ptr<AuthService> auth_;
    QPointer<LoginDialog> login_;
    QPointer<MainWindow> main_;
    bool main_remembered_ = false;
    std::uint64_t generation_ = 0;
    bool handoff_in_progress_ = false;
    bool shutdown_done_ = false;
    bool logins_refused_ = false;
    QPointer<StartupVerificationWatcher> background_work_;
};

}  // namespace talvor::ui
