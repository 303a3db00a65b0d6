#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QString>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>

#include "database/database.h"
#include "services/backup_service.h"
#include "services/first_run_service.h"
#include "services/settings_service.h"
#include "services/single_instance_guard.h"
#include "services/startup_database_coordinator.h"
#include "services/startup_verification.h"
#include "ui/application_controller.h"
#include "ui/dialogs/first_run_admin_dialog.h"
#include "ui/dialogs/startup_prompts.h"
#include "ui/login_dialog.h"
#include "ui/startup_verification_watcher.h"
#include "ui/styles/theme.h"
#include "ui/talvor_splash.h"
#include "ui/utils/dialog_seam.h"
#include "ui/utils/qt_texts.h"
#include "utils/app_metadata.h"
#include "utils/app_paths.h"
#include "utils/errors.h"
#include "utils/logging.h"
#include "utils/startup_diagnostics.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitAlreadyRunning = 2;

const QString kStartupTitle = u"Startup TALVOR POS"_s;

Logger& startup_logger() {
    return get_logger(u"talvor.startup"_s);
}

bool has_argument(int argc, char** argv, const char* wanted) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], wanted) == 0) return true;
    }
    return false;
}

// Unattended runs (installer checks, process tests) must never wait on a modal box: every prompt
// takes its escape answer, which is always the harmless one.
bool noninteractive() {
    return qEnvironmentVariable("TALVOR_NONINTERACTIVE") == u"1";
}

// Started by the installer before it removes the program: one backup, no window at all.
int run_uninstall_backup(const AppPaths& paths, SingleInstanceGuard& guard) {
    int code = kExitOk;
    try {
        guard.acquire();
        if (QFileInfo(paths.database_path()).isFile()) {
            BackupService(paths.database_path(), nullptr, true, paths).backup(paths.backups_dir());
        }
        startup_logger().info(u"pre-uninstall backup completed"_s);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        get_logger(u"talvor.crash"_s)
            .log(LogLevel::Error, u"pre-uninstall backup failed error_type=%1"_s.arg(error_type_name(error)),
                 AttachedError::from(error));
        code = kExitFailure;
    }
    guard.release();
    shutdown_logging();
    return code;
}

// Steps 5 to 17 of the normal start, with the failure table and the one exit path.
class StartupRun {
  public:
    StartupRun(QApplication& app, const AppPaths& paths, SingleInstanceGuard& guard, Logger& app_logger,
               StartupDiagnostics& diagnostics)
        : app_(app), paths_(paths), guard_(guard), app_logger_(app_logger), diagnostics_(diagnostics) {}

    int run() {
        int code = kExitFailure;
        try {
            code = run_steps();
        } catch (...) {
            code = handle_failure(std::current_exception());
        }
        leave();
        return code;
    }

  private:
    int run_steps() {
        prepare_application();
        splash_ = std::make_unique<ui::TalvorSplash>();
        splash_->show();
        QApplication::processEvents();

        guard_.acquire();
        if (!bring_up_database()) return kExitFailure;

        diagnostics_.mark(u"startup_route_selected"_s, true, {}, {{u"route"_s, u"login"_s}});
        controller_ = new ui::ApplicationController(app_, paths_, &guard_, app_logger_, &diagnostics_, &app_);
        controller_->adopt_background_work(verification_);
        const QPointer<ui::LoginDialog> window = controller_->start();
        if (!window || !window->isVisible()) {
            throw RuntimeError(u"Startup selesai tanpa jendela utama yang terlihat."_s);
        }
        splash_->close();
        QApplication::processEvents();
        diagnostics_.mark(u"startup_splash_closed"_s, true, {}, {{u"target"_s, u"login"_s}});
        // Delivered only from here on, inside the main loop, with the login window up.
        connect_verification();
        return QApplication::exec();
    }

    // The full check and the daily backup run beside the splash and the login window, on connections
    // of their own.
    void start_verification() {
        verification_ = new ui::StartupVerificationWatcher(
            std::make_unique<StartupVerification>(Database::database_path(), paths_, true, &diagnostics_),
            &app_);
        verification_->start();
    }

    void connect_verification() {
        QObject::connect(verification_, &ui::StartupVerificationWatcher::finished, controller_,
                         [this] { on_verified(*verification_->result()); });
        if (verification_->result()) {
            QMetaObject::invokeMethod(
                controller_, [this] { on_verified(*verification_->result()); }, Qt::QueuedConnection);
        }
    }

    // The cashier may already work while the check runs (on a large shop it takes minutes). A
    // database that fails it is used no further: nobody gets past the login window any more and the
    // program ends as a failed start. A failed daily backup only warns.
    void on_verified(const StartupVerificationResult& result) {
        if (result.cancelled || !controller_ || controller_->shutdown_done()) return;
        if (result.check_error) {
            controller_->refuse_logins();
            QCoreApplication::exit(handle_failure(result.check_error));
            return;
        }
        if (result.backup_error) warn_backup_failed(result.backup_error);
    }

    // Steps up to the first administrator; false when the owner gave up on creating one. The
    // handle ends here so that nothing outlives the start holding a cursor on the connection.
    bool bring_up_database() {
        StartupDatabaseCoordinator coordinator(paths_);
        const Database db = coordinator.start_database([this] {
            hide_splash(u"database_prompt"_s);
            return ui::confirm_create_database(nullptr, paths_.database_path());
        });
        diagnostics_.mark(u"startup_post_database_enter"_s);
        start_verification();
        apply_saved_theme();
        return ensure_administrator(db);
    }

    void prepare_application() {
        QApplication::setApplicationName(PRODUCT_NAME);
        QApplication::setApplicationVersion(PRODUCT_VERSION);
        QApplication::setOrganizationName(u"TALVOR"_s);
        QApplication::setQuitOnLastWindowClosed(true);
        QApplication::setWindowIcon(QIcon(paths_.resource({u"resources"_s, u"app_icon.svg"_s})));
        ui::apply_theme(app_, ui::kTalvorDark);
        ui::install_indonesian_qt_texts(app_);
        if (noninteractive())
            ui::set_responder([](const ui::DialogRequest&) { return ui::DialogAnswer::cancel(); });
    }

    // A missing daily backup must not lock the shop out; the owner is told and can back up by hand.
    void warn_backup_failed(const std::exception_ptr& error) {
        const QString text = safe_user_error(
            u"startup_auto_backup"_s, error,
            u"Backup otomatis gagal. Aplikasi tetap dapat digunakan, tetapi buat backup manual sesegera mungkin."_s);
        hide_splash(u"backup_warning"_s);
        diagnostics_.mark(u"background_backup_warning"_s, false);
        ui::show_startup_warning(controller_ ? controller_->login_window() : nullptr, u"Peringatan Backup"_s,
                                 text);
    }

    void apply_saved_theme() {
        const auto start = diagnostics_.started(u"theme_apply_started"_s);
        try {
            const SettingsMap settings = SettingsService::with_system_rights(paths_).get_settings();
            ui::apply_theme(app_, settings.value(u"theme_mode"_s));
        } catch (...) {
            diagnostics_.failed(u"theme_apply_completed"_s, start, u"startup_theme_apply"_s,
                                std::current_exception());
            throw;
        }
        diagnostics_.completed(u"theme_apply_completed"_s, start);
    }

    // False when the owner gave up before an administrator existed.
    bool ensure_administrator(const Database& db) {
        FirstRunService first_run(db);
        if (!first_run.needs_setup()) return true;
        hide_splash(u"first_run_admin"_s);
        bool created = false;
        // The form cannot be answered unattended; that counts as giving up.
        if (!noninteractive()) {
            ui::FirstRunAdminDialog dialog(first_run);
            dialog.exec();
            created = dialog.created();
        }
        if (!created) startup_logger().warning(u"first-run setup cancelled"_s);
        return created;
    }

    // Keeps the stay-on-top splash from covering a prompt.
    void hide_splash(const QString& target) {
        if (!splash_ || !splash_->isVisible()) return;
        splash_->hide();
        QApplication::processEvents();
        diagnostics_.mark(u"startup_splash_hidden"_s, true, {}, {{u"target"_s, target}});
    }

    QString logs_sentence(const QString& opening) const { return opening + u"\n"_s + paths_.logs_dir(); }

    int handle_failure(const std::exception_ptr& error) {
        try {
            return report_failure(error);
        } catch (...) {
            // Even the report failed: the log is the last place left to say so.
            log_exception(u"application_startup_report"_s, std::current_exception());
            return kExitFailure;
        }
    }

    int report_failure(const std::exception_ptr& error) {
        try {
            std::rethrow_exception(error);
        } catch (const StartupCancelled&) {
            hide_splash(u"database_cancelled"_s);
            startup_logger().info(u"startup cancelled reason=database_not_created"_s);
            ui::show_database_cancelled(nullptr, paths_.database_path());
            return kExitOk;
        } catch (const SingleInstanceError&) {
            hide_splash(u"single_instance"_s);
            ui::show_startup_information(nullptr, PRODUCT_NAME, SingleInstanceGuard::kRunningMessage);
            return kExitAlreadyRunning;
        } catch (const LegacyJournalPendingError& e) {
            // The one start failure the owner can mend alone: the box says how, above the usual lines.
            return report_critical(
                u"startup_error"_s, u"application_startup"_s, e,
                e.message() + u"\n\nTALVOR POS tidak dapat dimulai dengan aman. Lihat log di:"_s);
        } catch (const RuntimeError& e) {
            return report_critical(u"startup_error"_s, u"application_startup"_s, e,
                                   u"TALVOR POS tidak dapat dimulai dengan aman. Lihat log di:"_s);
        } catch (const OSError& e) {
            return report_critical(u"startup_error"_s, u"application_startup"_s, e,
                                   u"TALVOR POS tidak dapat dimulai dengan aman. Lihat log di:"_s);
        } catch (const std::exception& e) {
            return report_critical(u"fatal_startup_error"_s, u"application_fatal_startup"_s, e,
                                   u"Terjadi kesalahan saat memulai TALVOR POS. Lihat log di:"_s);
        } catch (...) {
            hide_splash(u"fatal_startup_error"_s);
            const QString text =
                safe_user_error(u"application_fatal_startup"_s, std::current_exception(),
                                logs_sentence(u"Terjadi kesalahan saat memulai TALVOR POS. Lihat log di:"_s));
            ui::show_startup_critical(nullptr, kStartupTitle, text);
            return kExitFailure;
        }
    }

    // The details stay in the crash log; the box shows the calm sentence and the error code.
    int report_critical(const QString& target, const QString& context, const std::exception& error,
                        const QString& opening) {
        hide_splash(target);
        const QString text = safe_user_error(context, error, logs_sentence(opening));
        ui::show_startup_critical(nullptr, kStartupTitle, text);
        return kExitFailure;
    }

    void leave() {
        try {
            if (splash_) splash_->close();
            // Before the connection closes and the lock is given back, whoever owns the work.
            if (verification_) verification_->stop();
            if (controller_) {
                controller_->shutdown();
            } else {
                Database::close_connection();
                guard_.release();
                startup_logger().info(u"shutdown completed during startup path"_s);
            }
        } catch (...) {
            log_exception(u"application_shutdown"_s, std::current_exception());
        }
        splash_.reset();
    }

    QApplication& app_;
    const AppPaths& paths_;
    SingleInstanceGuard& guard_;
    Logger& app_logger_;
    StartupDiagnostics& diagnostics_;
    std::unique_ptr<ui::TalvorSplash> splash_;
    QPointer<ui::ApplicationController> controller_;
    // Owned by the controller once it exists; deleted with the application object otherwise.
    QPointer<ui::StartupVerificationWatcher> verification_;
};

int report_early_failure(const QString& text) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    shutdown_logging();
    return kExitFailure;
}

int start(int argc, char** argv) {
    // Folders and logging come first so that every later failure leaves a trace in the log.
    const AppPaths paths = AppPaths::configure(AppPaths::default_paths());
    paths.ensure_writable_directories();
    Logger& app_logger = configure_logging(paths);
    install_exception_hooks();

    startup_logger().info(
        u"startup begin product=%1 version=%2 build=%3"_s.arg(PRODUCT_NAME, PRODUCT_VERSION, build_number()));
    StartupDiagnostics diagnostics(startup_logger());
    SingleInstanceGuard guard(paths);

    if (has_argument(argc, argv, "--backup-before-uninstall")) return run_uninstall_backup(paths, guard);

    QApplication app(argc, argv);
    const int code = StartupRun(app, paths, guard, app_logger, diagnostics).run();
    shutdown_logging();
    return code;
}

}  // namespace
}  // namespace talvor

int main(int argc, char** argv) {
    try {
        return talvor::start(argc, argv);
    } catch (const std::exception& error) {
        return talvor::report_early_failure(talvor::safe_user_error(u"application_startup"_s, error));
    } catch (...) {
        return talvor::report_early_failure(
            talvor::safe_user_error(u"application_startup"_s, std::current_exception()));
    }
}
