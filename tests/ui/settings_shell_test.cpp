/*
 * Runs the settings page inside the real application shell that ApplicationController builds,
 * logging in through the login dialog as a user would. The backup test writes a backup, changes
 * data, restores the backup, and checks that the restore ends the session and leaves a single
 * login window. The user test creates a cashier in the users section, then logs in as that cashier
 * to check which pages the main window allows. Dialogs are answered from the responder queue in
 * the order they are asked.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QtTest/QTest>
#include <set>

#include "services/backup_service.h"
#include "services/settings_service.h"
#include "support/shell_test_fixture.h"
#include "ui/application_controller.h"
#include "ui/pages/settings/user_dialogs.h"
#include "ui/main_window.h"
#include "ui/pages/settings/backup_section.h"
#include "ui/pages/settings/users_section.h"
#include "ui/pages/settings/settings_page.h"
#include "ui/sidebar.h"
#include "ui/widgets/base_button.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

// The settings page inside the real shell: what it does to sessions and windows.
class SettingsShellTest : public testing::ShellTest {
  protected:
    SettingsShellTest()
        : controller_(std::make_unique<ApplicationController>(testing::ensure_application(), AppPaths(),
                                                              nullptr, get_logger(u"talvor"_s))) {}

    // Typing the credentials and pressing Return submits the dialog; main_window() is null when
    // the login failed, which callers assert on.
    MainWindow* log_in(const QString& username, const QString& password) {
        LoginDialog* login = controller_->show_login();
        QTest::keyClicks(login->username_edit(), username);
        QTest::keyClicks(login->password_edit(), password);
        QTest::keyClick(login->password_edit(), Qt::Key_Return);
        return controller_->main_window();
    }
    SettingsPage* open_settings(MainWindow& window) {
        EXPECT_TRUE(window.change_page(kSettingsPage));
        return qobject_cast<SettingsPage*>(window.page(kSettingsPage));
    }
    static QString store_name() {
        // Read with system rights, so it still works after the session that wrote the value has
        // ended.
        return SettingsService::with_system_rights().get_settings().value(u"store_name"_s);
    }
    void set_store_name(const UserRef& admin, const QString& name) {
        SettingsService(admin).save_settings({{u"store_name"_s, name}});
    }

    std::unique_ptr<ApplicationController> controller_;
};

TEST_F(SettingsShellTest, BackupAndRestoreThroughThePageEndAtTheLoginWindow) {
    add_user(u"admin"_s, kAdminPassword, u"admin"_s);
    // A QPointer turns null once the window is deleted, which is how the test later detects that
    // the restore closed it.
    QPointer<MainWindow> window = log_in(u"admin"_s, kAdminPassword);
    ASSERT_FALSE(window.isNull());
    const UserRef session = window->current_user();
    SettingsPage* page = open_settings(*window);
    ASSERT_NE(page, nullptr);
    set_store_name(session, u"Toko Sebelum"_s);

    const QString folder = QDir(db_.environment().root()).filePath(u"flashdisk"_s);
    QDir().mkpath(folder);
    // Answers are used in order: the folder picker receives the new folder, then the success
    // message receives OK.
    responder_.enqueue(DialogAnswer::file(folder));
    responder_.enqueue(DialogAnswer::standard(QMessageBox::Ok));
    QTest::mouseClick(page->backup_section()->backup_button(), Qt::LeftButton);
    ASSERT_EQ(responder_.count(), 2);
    EXPECT_EQ(responder_.requests()[0].kind, DialogKind::ExistingDirectory);
    EXPECT_EQ(responder_.requests()[0].title, u"Pilih Folder Backup"_s);
    const QString shown = responder_.requests()[1].text;
    ASSERT_TRUE(shown.startsWith(u"Backup berhasil dibuat:\n"_s)) << shown.toStdString();
    // The message ends with the backup's path, which is cut out after the fixed prefix.
    const QString backup = shown.mid(QStringLiteral("Backup berhasil dibuat:\n").size());
    EXPECT_EQ(QFileInfo(backup).absolutePath(), folder);
    EXPECT_EQ(BackupService::checksum_state(backup), ChecksumState::Matches);
    EXPECT_TRUE(page->backup_section()->last_backup_label()->text().startsWith(
        u"Backup terakhir: "_s + QFileInfo(backup).fileName() + u" · "_s));
    EXPECT_EQ(page->backup_section()->backup_button()->text(), u"Buat Backup"_s);
    EXPECT_TRUE(page->backup_section()->backup_button()->isEnabled());

    // Renaming the store after the backup gives the restore something to undo; afterwards the
    // earlier name must be back.
    set_store_name(session, u"Toko Sesudah"_s);
    responder_.clear();
    responder_.enqueue(DialogAnswer::file(backup));
    // Yes answers the risky-action confirmation, which the test expects to default to No.
    responder_.enqueue(DialogAnswer::standard(QMessageBox::Yes));
    responder_.enqueue(DialogAnswer::standard(QMessageBox::Ok));
    QTest::mouseClick(page->backup_section()->restore_button(), Qt::LeftButton);
    ASSERT_EQ(responder_.count(), 3);
    EXPECT_EQ(responder_.requests()[0].kind, DialogKind::OpenFile);
    EXPECT_EQ(responder_.requests()[0].filter, u"SQLite Database (*.db)"_s);
    EXPECT_EQ(responder_.requests()[1].title, u"Tindakan Berisiko"_s);
    EXPECT_EQ(responder_.requests()[1].default_button, QMessageBox::No);
    EXPECT_TRUE(responder_.requests()[2].text.startsWith(u"Restore berhasil. Database lama dibackup ke:\n"_s))
        << responder_.requests()[2].text.toStdString();
    EXPECT_EQ(store_name(), u"Toko Sebelum"_s);
    EXPECT_FALSE(SessionRegistry::is_active(session));

    // The window closes through queued events, so they are flushed before checking that it is gone
    // and that exactly one login window is visible.
    flush_events();
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(controller_->main_window(), nullptr);
    ASSERT_NE(controller_->login_window(), nullptr);
    EXPECT_EQ(visible_login_windows(), std::vector<LoginDialog*>{controller_->login_window()});

    // The restored database takes the next login.
    MainWindow* again = log_in(u"admin"_s, kAdminPassword);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->isVisible());
}

TEST_F(SettingsShellTest, ACashierCreatedOnThePageSeesTheCashiersPagesOnly) {
    add_user(u"admin"_s, kAdminPassword, u"admin"_s);
    MainWindow* window = log_in(u"admin"_s, kAdminPassword);
    ASSERT_NE(window, nullptr);
    SettingsPage* page = open_settings(*window);
    ASSERT_NE(page, nullptr);
    page->open_section(u"Pengguna & Akses"_s);

    bool filled = false;
    // The add-user dialog runs modally and blocks the click below, so filling it is queued on a
    // zero timer that fires inside the dialog's own event loop. An ASSERT inside the lambda only
    // leaves the lambda, which is why filled is checked after the click.
    QTimer::singleShot(0, qApp, [&filled] {
        auto* dialog = qobject_cast<AddUserDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        testing::retype(*dialog, u"addUserUsernameEdit"_s, u"rina"_s);
        testing::retype(*dialog, u"addUserNameEdit"_s, u"Rina Kasir"_s);
        EXPECT_EQ(dialog->findChild<QComboBox*>(u"addUserRoleCombo"_s)->currentText(), u"Kasir"_s);
        testing::retype(*dialog, u"addUserPasswordEdit"_s, kKasirPassword);
        testing::retype(*dialog, u"addUserConfirmEdit"_s, kKasirPassword);
        dialog->findChild<QCheckBox*>(u"addUserMustChangeCheck"_s)->setChecked(false);
        // Return in the confirm field submits the dialog.
        QTest::keyClick(dialog->findChild<QLineEdit*>(u"addUserConfirmEdit"_s), Qt::Key_Return);
        filled = true;
    });
    // OK answers the success message shown after the user is created.
    responder_.enqueue(DialogAnswer::standard(QMessageBox::Ok));
    QTest::mouseClick(page->users_section()->findChild<BaseButton*>(u"usersAddButton"_s), Qt::LeftButton);
    ASSERT_TRUE(filled);
    ASSERT_EQ(responder_.count(), 1);
    EXPECT_EQ(responder_.last().title, u"Pengguna & Akses"_s);
    EXPECT_EQ(responder_.last().text, u"Pengguna berhasil dibuat."_s);
    ASSERT_NE(page->users_section()->selected_user(), nullptr);
    EXPECT_EQ(page->users_section()->selected_user()->username, u"rina"_s);

    window->request_logout();
    // Logout completes through queued events, which are flushed before the next login.
    flush_events();
    MainWindow* cashier = log_in(u"rina"_s, kKasirPassword);
    ASSERT_NE(cashier, nullptr);
    EXPECT_EQ(cashier->current_user()->role, u"kasir"_s);
    // A cashier may open only these four pages; every other index must be refused and its sidebar
    // button hidden.
    const std::set<int> cashier_pages{kCashierPage, kStockPage, kReturnsPage, kCashPage};
    for (int index = 0; index < kPageCount; ++index) {
        SCOPED_TRACE(index);
        const bool allowed = cashier_pages.contains(index);
        EXPECT_EQ(cashier->can_open_page(index), allowed);
        EXPECT_EQ(cashier->sidebar()->page_button(index)->isVisible(), allowed);
    }
    EXPECT_EQ(cashier->current_page(), kCashierPage);
    // The settings page is never built for a cashier, and switching to it fails.
    EXPECT_EQ(qobject_cast<SettingsPage*>(cashier->page(kSettingsPage)), nullptr);
    EXPECT_FALSE(cashier->change_page(kSettingsPage));
}

}  // namespace
}  // namespace talvor::ui
