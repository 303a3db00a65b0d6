#pragma once

// Shared by the shell tests: a migrated database with users made through the program, prompts answered
// through the seam, the "talvor" log lines captured, and pages that record what the main window asks of them.

#include <gtest/gtest.h>

#include <QApplication>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <map>
#include <memory>
#include <vector>

#include "access/user_session.h"
#include "database/connection.h"
#include "database/database.h"
#include "models/user_model.h"
#include "services/user_management_service.h"
#include "support/builders.h"
#include "support/test_database.h"
#include "support/ui_application.h"
#include "ui/base_page.h"
#include "ui/login_dialog.h"
#include "ui/page_factory.h"
#include "ui/page_roles.h"
#include "ui/utils/dialog_seam.h"
#include "utils/logging.h"

namespace talvor::testing {

class CapturingLogHandler final : public LogHandler {
  public:
    CapturingLogHandler() : LogHandler(LogLevel::Debug) {}
    QStringList lines;

  protected:
    void write(const LogRecord& record) override { lines.append(record.message); }
};

// A page that writes every call of the shell into a shared journal ("reload 3 StockHistory").
class RecordingPage : public ui::BasePage,
                      public ui::CartHolder,
                      public ui::InputFilterOwner,
                      public ui::ReturnIntake {
  public:
    RecordingPage(int index, QStringList* journal, QWidget* parent)
        : BasePage(parent), index_(index), journal_(journal) {
        setObjectName(QStringLiteral("recording_page_%1").arg(index));
    }
    int index() const { return index_; }
    bool open_cart = false;

    void load_page_data() override { note(QStringLiteral("load")); }
    void reload(ui::PageData data) override { note(QStringLiteral("reload"), name(data)); }
    void clear_sensitive_state() override { note(QStringLiteral("clear")); }
    void release_input_filters() override { note(QStringLiteral("release")); }
    bool has_open_cart() const override { return open_cart; }
    void open_invoice_for_return(const QString& invoice) override { note(QStringLiteral("return"), invoice); }

    static QString name(ui::PageData data) {
        switch (data) {
            case ui::PageData::ProductList:
                return QStringLiteral("ProductList");
            case ui::PageData::StockHistory:
                return QStringLiteral("StockHistory");
            case ui::PageData::Transactions:
                return QStringLiteral("Transactions");
            case ui::PageData::Members:
                return QStringLiteral("Members");
            case ui::PageData::Debts:
                return QStringLiteral("Debts");
            case ui::PageData::Figures:
                return QStringLiteral("Figures");
            case ui::PageData::Purchasing:
                return QStringLiteral("Purchasing");
            case ui::PageData::Cash:
                return QStringLiteral("Cash");
        }
        return {};
    }

  private:
    void note(const QString& what, const QString& detail = {}) {
        QString line = what + QLatin1Char(' ') + QString::number(index_);
        if (!detail.isEmpty()) line += QLatin1Char(' ') + detail;
        journal_->append(line);
    }
    int index_;
    QStringList* journal_;
};

// Builds RecordingPages instead of the real pages while it lives, and remembers which were asked for.
class ScopedRecordingPages {
  public:
    ScopedRecordingPages() {
        previous_ = ui::set_page_factory([this](int index, const ui::PageContext&, QWidget* parent) {
            built.push_back(index);
            auto* page = new RecordingPage(index, &journal, parent);
            pages[index] = page;
            return page;
        });
    }
    ~ScopedRecordingPages() { ui::set_page_factory(std::move(previous_)); }
    ScopedRecordingPages(const ScopedRecordingPages&) = delete;
    ScopedRecordingPages& operator=(const ScopedRecordingPages&) = delete;

    std::vector<int> built;
    std::map<int, RecordingPage*> pages;
    QStringList journal;

  private:
    ui::PageFactory previous_;
};

class ShellTest : public ::testing::Test, private ApplicationFirst {
  protected:
    static inline const QString kAdminPassword = QStringLiteral("admin-rahasia-1");
    static inline const QString kKasirPassword = QStringLiteral("kasir-rahasia-1");

    ShellTest() : capture_(std::make_shared<CapturingLogHandler>()) {
        SessionRegistry::clear();
        get_logger(QStringLiteral("talvor")).set_level(LogLevel::Info);
        get_logger(QStringLiteral("talvor")).add_handler(capture_);
    }
    ~ShellTest() override {
        get_logger(QStringLiteral("talvor")).remove_handler(capture_);
        SessionRegistry::clear();
        flush_events();
    }

    // A fresh cursor: the controller's shutdown closes the shared connection, and this reopens it.
    static Database database() { return Database(); }

    std::int64_t add_user(const QString& username, const QString& password, const QString& role,
                          bool must_change = false) {
        const TestUser user = users_.add(username, role, password, must_change);
        made_[username] = user;
        return user.id;
    }
    // A new session for the user of that name, made on first use, for tests that never log in through
    // the window.
    UserRef session_for(const QString& username, const QString& role) {
        auto found = made_.find(username);
        if (found == made_.end()) found = made_.emplace(username, users_.add(username, role)).first;
        return testing::session_for(found->second);
    }
    // Deactivated as an administrator would, through user management.
    void deactivate(std::int64_t user_id) {
        const UserRef acting = session_for(QStringLiteral("pemilik.shell"), QStringLiteral("admin"));
        UserManagementService(acting).set_active(user_id, false);
        SessionRegistry::revoke(acting);
    }
    std::int64_t open_shift_for(const UserRef& user) {
        Database db;
        db.cursor().execute(
            QStringLiteral("INSERT INTO cashier_shifts (user_id, username_snapshot, role_snapshot, "
                           "opening_cash, opened_at, status, opened_by) "
                           "VALUES (?, ?, ?, 100000, '2025-05-05 01:00:00', 'OPEN', ?)"),
            {QVariant::fromValue(user->id), user->username, user->role, QVariant::fromValue(user->id)});
        return db.cursor().lastrowid();
    }
    QString shift_status(std::int64_t shift_id) {
        return database()
            .cursor()
            .scalar(QStringLiteral("SELECT status FROM cashier_shifts WHERE id = ?"),
                    {QVariant::fromValue(shift_id)})
            .toString();
    }
    int audit_count(const QString& action) {
        return database()
            .cursor()
            .scalar(QStringLiteral("SELECT COUNT(*) FROM audit_logs WHERE action = ?"), {action})
            .toInt();
    }

    QStringList log_lines(const QString& containing) const { return capture_->lines.filter(containing); }

    // Runs posted events, deferred deletions included, as the event loop would between two turns.
    static void flush_events() {
        for (int round = 0; round < 3; ++round) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // The application's own event loop until something quits it; its exit code (99 when the watchdog
    // had to step in).
    static int run_application_loop() {
        QTimer watchdog;
        watchdog.callOnTimeout(qApp, [] { QCoreApplication::exit(99); });
        watchdog.start(10000);
        const int code = QApplication::exec();
        // A quit can leave a second Quit event queued (the last window closing posts one); it would
        // close the windows of the next test in this process.
        QCoreApplication::removePostedEvents(qApp, QEvent::Quit);
        return code;
    }
    static std::vector<ui::LoginDialog*> visible_login_windows() {
        std::vector<ui::LoginDialog*> found;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* login = qobject_cast<ui::LoginDialog*>(widget); login && login->isVisible())
                found.push_back(login);
        }
        return found;
    }

    TestDatabase db_;
    UserBuilder users_;
    std::map<QString, TestUser> made_;
    ui::ScopedDialogResponder responder_;
    std::shared_ptr<CapturingLogHandler> capture_;
};

}  // namespace talvor::testing
