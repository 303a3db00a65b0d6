/*
 * Drives the settings page in a shown window. It covers the two-level group and section lists, the
 * save bar that tracks unsaved edits, saving the store identity as one unit, user management
 * actions, the backup helpers and the Tab order of each section. The fixture owns a test database,
 * clock, user builder, auth service and a responder that answers and records message boxes;
 * open_page builds, sizes, shows and loads a page for a given session. Custom modal dialogs that
 * the responder does not answer are driven through when_dialog_opens, which must be called before
 * the click that opens them.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimeZone>
#include <QTableView>
#include <QTimer>
#include <QtTest/QTest>
#include <functional>

#include "services/auth_service.h"
#include "services/settings_service.h"
#include "services/user_management_service.h"
#include "support/builders.h"
#include "support/test_database.h"
#include "support/ui_application.h"
#include "ui/pages/settings/user_dialogs.h"
#include "ui/pages/settings/backup_section.h"
#include "ui/pages/settings/store_section.h"
#include "ui/pages/settings/users_section.h"
#include "ui/pages/settings/settings_page.h"
#include "ui/utils/dialog_seam.h"
#include "ui/widgets/base_button.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

// Runs `act` on the modal dialog of type Dialog once it is open; fails the test when none opens.
template <class Dialog>
void when_dialog_opens(std::function<void(Dialog&)> act) {
    // A zero-delay timer fires only when an event loop runs, and the first one to run is the modal
    // dialog's own loop. That is why the action finds the dialog open.
    QTimer::singleShot(0, qApp, [act = std::move(act)] {
        // qobject_cast yields null when no modal is open or the active modal is of another type.
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "the expected dialog did not open";
            return;
        }
        act(*dialog);
    });
}

class SettingsPageTest : public ::testing::Test, private talvor::testing::ApplicationFirst {
  protected:
    SettingsPageTest() {
        SessionRegistry::clear();
        admin_user_ = users_.admin(u"pemilik"_s);
        admin_ = talvor::testing::session_for(admin_user_);
    }
    ~SettingsPageTest() override {
        // The page is destroyed first, and pending deleteLater calls are flushed, so all of its
        // widgets are gone before the session registry is cleared.
        page_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SessionRegistry::clear();
    }

    SettingsPage& open_page(const UserRef& session) {
        // The page receives the fixture's auth service, which the users section needs for its
        // actions.
        page_ = std::make_unique<SettingsPage>(PageContext{session, &auth_});
        // Every test here uses the same 1280x900 layout.
        page_->resize(1280, 900);
        page_->show();
        page_->load_page_data();
        return *page_;
    }
    SettingsPage& open_page() { return open_page(admin_); }
    // Reads through the settings service, not the widgets, so it shows what was actually stored.
    QString stored(const QString& key) { return SettingsService(admin_).get_settings().value(key); }
    // An enabled save button stands for "the fields differ from the stored state".
    bool dirty() const { return page_->save_button()->isEnabled(); }

    talvor::testing::TestDatabase db_;
    talvor::testing::TestClock clock_;
    talvor::testing::UserBuilder users_;
    AuthService auth_;
    talvor::testing::TestUser admin_user_;
    UserRef admin_;
    ScopedDialogResponder responder_;
    std::unique_ptr<SettingsPage> page_;
};

TEST_F(SettingsPageTest, ListsLeadToEachSectionAndTheSaveBarShowsOnlyWhereEditsAreSaved) {
    SettingsPage& page = open_page();
    // Expected groups in list order, each with its sections in the order the section list shows
    // them.
    const struct {
        QString group;
        QStringList sections;
    } groups[] = {
        {u"Toko"_s, {u"Identitas Toko"_s}},
        {u"Operasional"_s, {u"Printer & Struk"_s, u"Tampilan & Perangkat"_s, u"Bantuan & Update"_s}},
        {u"Member dan Harga"_s, {u"Ringkasan"_s}},
        {u"Keamanan"_s, {u"Pengguna & Akses"_s}},
        {u"Sistem"_s, {u"Backup & Restore"_s, u"Tentang"_s}},
    };
    // Only these three sections show the save bar; the others save nothing through it.
    const QStringList saved_here{u"Identitas Toko"_s, u"Printer & Struk"_s, u"Tampilan & Perangkat"_s};
    ASSERT_EQ(page.group_combo()->count(), static_cast<int>(std::size(groups)));
    for (const auto& g : groups) {
        SCOPED_TRACE(g.group.toStdString());
        // Choosing a group shows its first section.
        page.group_combo()->setCurrentText(g.group);
        // Choosing a group switches the page to that group's first section.
        EXPECT_EQ(page.current_section(), g.sections.first());
        QStringList listed;
        for (int i = 0; i < page.section_combo()->count(); ++i)
            listed.append(page.section_combo()->itemText(i));
        EXPECT_EQ(listed, g.sections);
        for (const QString& section : g.sections) {
            page.section_combo()->setCurrentText(section);
            EXPECT_EQ(page.current_section(), section);
            EXPECT_EQ(page.save_bar()->isVisible(), saved_here.contains(section)) << section.toStdString();
        }
    }
    // Opened by other means, a section selects its group and itself in the lists.
    page.open_section(u"Tampilan & Perangkat"_s);
    EXPECT_EQ(page.group_combo()->currentText(), u"Operasional"_s);
    EXPECT_EQ(page.section_combo()->currentText(), u"Tampilan & Perangkat"_s);
}

TEST_F(SettingsPageTest, TheSaveBarFollowsTheDifferenceFromTheSavedState) {
    SettingsPage& page = open_page();
    StoreSection& store = *page.store_section();
    // A freshly loaded page has no difference from what is stored.
    EXPECT_FALSE(dirty());
    EXPECT_EQ(page.save_status_label()->text(), u"Semua perubahan sudah tersimpan"_s);

    store.footer_edit()->setFocus();
    store.footer_edit()->clear();
    // Of 300 typed characters the footer keeps 240, and the caret stays at the end, at position
    // 240.
    QTest::keyClicks(store.footer_edit(), QString(300, u'x'));
    EXPECT_EQ(store.footer_edit()->toPlainText(), QString(240, u'x'));
    EXPECT_EQ(store.footer_edit()->textCursor().position(), 240);
    EXPECT_TRUE(dirty());
    EXPECT_TRUE(page.cancel_button()->isEnabled());
    EXPECT_EQ(page.save_status_label()->text(), u"Perubahan belum disimpan"_s);

    // Putting back the stored text clears dirty, so dirty is a comparison with the stored state,
    // not a flag set by any edit.
    store.footer_edit()->setPlainText(u"Terima kasih atas kunjungan Anda."_s);
    EXPECT_FALSE(dirty());
    talvor::testing::retype(page, u"storeNameEdit"_s, u"Toko Sementara"_s);
    EXPECT_TRUE(dirty());
    talvor::testing::retype(page, u"storeNameEdit"_s, u"TALVOR STORE"_s);
    EXPECT_FALSE(dirty());

    // "Batalkan Perubahan" brings back what is stored.
    talvor::testing::retype(page, u"storeAddressEdit"_s, u"Bandung"_s);
    // Cancel reloads the stored address over the typed one and leaves the page clean.
    QTest::mouseClick(page.cancel_button(), Qt::LeftButton);
    EXPECT_EQ(store.address_edit()->text(), u"Tasikmalaya, Jawa Barat"_s);
    EXPECT_FALSE(dirty());
    EXPECT_EQ(responder_.count(), 0);
}

TEST_F(SettingsPageTest, SavingWritesTheIdentityTogetherAndAFailedSaveChangesNothing) {
    SettingsPage& page = open_page();
    // The leading and trailing spaces test trimming; the empty address tests an empty value.
    talvor::testing::retype(page, u"storeNameEdit"_s, u"  Toko Makmur "_s);
    talvor::testing::retype(page, u"storeAddressEdit"_s, u""_s);
    talvor::testing::retype(page, u"storePhoneEdit"_s, u"0812 345"_s);
    // OK is queued for the success message the save shows.
    responder_.enqueue(DialogAnswer::standard(QMessageBox::Ok));
    // Ctrl+S from the field saves as the button does.
    page.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    QTest::keyClick(page.store_section()->phone_edit(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(responder_.count(), 1);
    EXPECT_EQ(responder_.last().title, u"Pengaturan"_s);
    EXPECT_EQ(responder_.last().text, u"Pengaturan berhasil disimpan."_s);
    // The name is stored trimmed.
    EXPECT_EQ(stored(u"store_name"_s), u"Toko Makmur"_s);
    EXPECT_EQ(stored(u"store_address"_s), QString());
    // The receipt header is built from the name and phone joined by a newline; the empty address
    // adds no line.
    EXPECT_EQ(stored(u"receipt_header"_s), u"Toko Makmur\n0812 345"_s);
    // theme_mode is written by the same save, which is the key the trigger below aborts on.
    EXPECT_EQ(stored(u"theme_mode"_s), u"talvor_dark"_s);
    // The receipt values nobody edited here stay as they were.
    EXPECT_EQ(stored(u"receipt_width"_s), u"32"_s);
    EXPECT_EQ(page.store_section()->name_edit()->text(), u"Toko Makmur"_s);
    EXPECT_FALSE(dirty());

    // A store that refuses part of the save: nothing of it lands, and the edits stay to try again.
    db_.cursor().execute(
        u"CREATE TRIGGER refuse_theme BEFORE UPDATE ON app_settings WHEN NEW.key = 'theme_mode' "
        u"BEGIN SELECT RAISE(ABORT, 'tema ditolak'); END"_s);
    talvor::testing::retype(page, u"storeNameEdit"_s, u"Toko Gagal"_s);
    page.store_section()->footer_edit()->setPlainText(u"Sampai jumpa"_s);
    responder_.clear();
    QTest::mouseClick(page.save_button(), Qt::LeftButton);
    ASSERT_EQ(responder_.count(), 1);
    EXPECT_EQ(responder_.last().title, u"Pengaturan"_s);
    EXPECT_TRUE(responder_.last().text.startsWith(u"Pengaturan belum dapat disimpan."_s))
        << responder_.last().text.toStdString();
    // The earlier values are still stored, while the page stays dirty and keeps the typed name so
    // the save can be tried again.
    EXPECT_EQ(stored(u"store_name"_s), u"Toko Makmur"_s);
    EXPECT_EQ(stored(u"receipt_header"_s), u"Toko Makmur\n0812 345"_s);
    EXPECT_TRUE(dirty());
    EXPECT_EQ(page.store_section()->name_edit()->text(), u"Toko Gagal"_s);
}

TEST_F(SettingsPageTest, UserActionsFollowTheRulesAndEndTheUsersSessions) {
    const talvor::testing::TestUser kasir = users_.kasir(u"andi"_s);
    const UserRef kasir_session = talvor::testing::session_for(kasir);
    SettingsPage& page = open_page();
    page.open_section(u"Pengguna & Akses"_s);
    UsersSection& users = *page.users_section();
    // Two accounts: the administrator and the cashier added above.
    ASSERT_EQ(users.model().rowCount(), 2);
    // Reset is disabled until a user is selected.
    EXPECT_FALSE(users.findChild<BaseButton*>(u"usersResetButton"_s)->isEnabled());

    // Deactivating oneself is refused with the service's sentence; the list is unchanged.
    users.select_user(admin_user_.id);
    // Yes answers the confirmation, and OK closes the refusal that follows.
    responder_.enqueue(DialogAnswer::standard(QMessageBox::Yes));
    responder_.enqueue(DialogAnswer::standard(QMessageBox::Ok));
    QTest::mouseClick(users.findChild<BaseButton*>(u"usersToggleButton"_s), Qt::LeftButton);
    ASSERT_EQ(responder_.count(), 2);
    EXPECT_EQ(responder_.requests()[0].title, u"Konfirmasi Pengguna"_s);
    EXPECT_EQ(responder_.requests()[0].text, u"Anda akan menonaktifkan akun pemilik. Lanjutkan?"_s);
    // The confirmation defaults to No, so pressing Enter alone would not deactivate.
    EXPECT_EQ(responder_.requests()[0].default_button, QMessageBox::No);
    EXPECT_EQ(responder_.requests()[1].text, u"Akun yang sedang digunakan tidak dapat dinonaktifkan."_s);
    EXPECT_TRUE(users.selected_user()->is_active);

    // A reset ends the user's open session and forces a change at the next login.
    users.select_user(kasir.id);
    // Queued before the click, so it runs inside the reset dialog's loop once the dialog is open.
    when_dialog_opens<ResetPasswordDialog>([](ResetPasswordDialog& dialog) {
        talvor::testing::retype(dialog, u"resetPasswordEdit"_s, u"Sandi-Baru-99"_s);
        talvor::testing::retype(dialog, u"resetConfirmEdit"_s, u"Sandi-Baru-99"_s);
        // Return in the confirm field accepts the dialog.
        QTest::keyClick(dialog.findChild<QLineEdit*>(u"resetConfirmEdit"_s), Qt::Key_Return);
    });
    responder_.clear();
    responder_.enqueue(DialogAnswer::standard(QMessageBox::Ok));
    QTest::mouseClick(users.findChild<BaseButton*>(u"usersResetButton"_s), Qt::LeftButton);
    ASSERT_EQ(responder_.count(), 1);
    EXPECT_EQ(responder_.last().title, u"Reset Password"_s);
    // The reset ends the cashier's open session.
    EXPECT_FALSE(SessionRegistry::is_active(kasir_session));
    ASSERT_NE(users.selected_user(), nullptr);
    EXPECT_TRUE(users.selected_user()->must_change_password);
    EXPECT_TRUE(users.findChild<QLabel*>(u"usersSelectedDetails"_s)
                    ->text()
                    .contains(u"Password: Wajib diganti saat login berikutnya"_s));

    // Deactivating another account asks first; No leaves it active.
    responder_.clear();
    // Answering No leaves the account active; answering Yes deactivates it, and the button then
    // offers to activate it again.
    responder_.enqueue(DialogAnswer::standard(QMessageBox::No));
    QTest::mouseClick(users.findChild<BaseButton*>(u"usersToggleButton"_s), Qt::LeftButton);
    EXPECT_TRUE(users.selected_user()->is_active);
    responder_.enqueue(DialogAnswer::standard(QMessageBox::Yes));
    QTest::mouseClick(users.findChild<BaseButton*>(u"usersToggleButton"_s), Qt::LeftButton);
    EXPECT_FALSE(users.selected_user()->is_active);
    EXPECT_EQ(users.findChild<BaseButton*>(u"usersToggleButton"_s)->text(), u"Aktifkan Kembali"_s);
}

TEST_F(SettingsPageTest, TheBackupFolderDialogStartsOutsideTheInstallation) {
    const QString root = db_.environment().root();
    const QString data_root = root + u"/data"_s;
    // When the install folder is outside data, the backups folder under data is offered. When the
    // install folder is that backups folder, its parent, data, is offered. When the install folder
    // contains everything, the home folder is offered.
    const struct {
        const char* label;
        QString install_dir;
        QString expected;
    } cases[] = {
        {"installed elsewhere", root + u"/program"_s, data_root + u"/backups"_s},
        {"backups inside the installation", data_root + u"/backups"_s, data_root},
        {"everything inside the installation", root, QDir::homePath()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const AppPaths paths =
            AppPaths::with_layout(c.install_dir, c.install_dir, data_root, root + u"/exports"_s);
        const BackupSection section(admin_, paths);
        EXPECT_EQ(section.backup_start_folder(), c.expected);
    }
}

TEST_F(SettingsPageTest, BackupSizesReadAsKilobytesAndMegabytesAndTimesInTheShopsFormat) {
    // Below 1024 bytes the size is shown in bytes with a dot as thousands separator. From 1024 up
    // it is shown in KB, then MB, with a comma decimal: 1536 / 1024 = 1,5 KB; 5347737 / 1048576 ≈
    // 5,1 MB. MB is the largest unit, so 1288490189 gives 1.228,8 MB, and whole results drop the
    // decimal.
    const struct {
        qint64 size;
        QString shown;
    } cases[] = {
        {0, u"0 byte"_s},           {1023, u"1.023 byte"_s},        {1024, u"1 KB"_s},
        {1536, u"1,5 KB"_s},        {1048576, u"1 MB"_s},           {5347737, u"5,1 MB"_s},
        {1288490189, u"1.228,8 MB"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BackupSection::size_text(c.size), c.shown) << c.size;
    BackupInfo info;
    info.path = u"/data/backups/pos_backup_20250505.db"_s;
    info.size = 2621440;
    // 07:30 UTC is shown as 14:30 WIB, seven hours later. 2621440 bytes is 2,5 MB.
    info.modified_at = QDateTime(QDate(2025, 5, 5), QTime(7, 30), QTimeZone::utc());
    EXPECT_EQ(BackupSection::last_backup_text(info),
              u"Backup terakhir: pos_backup_20250505.db · 2,5 MB · 05 Mei 2025 14:30 WIB"_s);
}

// What Tab stops at, named as a keyboard user would read it.
QString tab_stop_name(const QWidget* widget) {
    // A button is named by its text, with the & mnemonic marker removed.
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget);
        button && !button->text().isEmpty())
        return button->text().remove(u'&');
    if (!widget->objectName().isEmpty()) return widget->objectName();
    if (!widget->accessibleName().isEmpty()) return widget->accessibleName();
    // With no text or name, the class name is used so that every stop still has a name.
    return QString::fromLatin1(widget->metaObject()->className());
}

TEST_F(SettingsPageTest, TabWalksEachSectionInTheOrderItIsShown) {
    SettingsPage& page = open_page();
    page.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    const QString lists = u"settingsGroupCombo"_s;
    const struct {
        QString section;
        QStringList stops;  // after the section list, in order, until Tab is back at the group list
        bool complete;      // false: the stops are landmarks among others, still in this order
    } cases[] = {
        // Edited, so the save bar's buttons take part; they come after the logo, as on screen.
        {u"Identitas Toko"_s,
         {u"storeNameEdit"_s, u"storeAddressEdit"_s, u"storePhoneEdit"_s, u"storeFooterEdit"_s,
          u"storeLogoPathEdit"_s, u"Pilih Logo"_s, u"Hapus Logo"_s, u"Batalkan Perubahan"_s,
          u"Simpan Pengaturan"_s},
         true},
        // The form column top to bottom, then the preview column.
        {u"Printer & Struk"_s,
         {u"receiptProfileCombo"_s, u"Jadikan Aktif"_s, u"Tambah"_s, u"Duplikat"_s, u"Hapus"_s,
          u"receiptProfileNameEdit"_s, u"receiptTitleEdit"_s, u"receiptMarginBottomSpin"_s, u"Logo toko"_s,
          u"Nama toko"_s, u"Branding aplikasi"_s, u"receiptZoomSpin"_s, u"Cetak Percobaan"_s,
          u"Edit Identitas Toko"_s},
         false},
        {u"Tampilan & Perangkat"_s, {u"themeCombo"_s}, true},
        // Download and install wait for a check; only the check takes the focus at first.
        {u"Bantuan & Update"_s, {u"Periksa Update"_s}, true},
        {u"Ringkasan"_s, {}, true},
        {u"Pengguna & Akses"_s,
         {u"Ganti Password Saya"_s, u"Tambah Pengguna"_s, u"usersTable"_s, u"Buat PIN"_s},
         true},
        {u"Backup & Restore"_s,
         {u"Buat Backup"_s, u"backupTable"_s, u"Restore Database"_s, u"Periksa Data"_s},
         true},
        {u"Tentang"_s, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.section.toStdString());
        page.open_section(c.section);
        // An edit makes the page dirty, so the save bar's two buttons join the walk for this
        // section.
        if (c.section == u"Identitas Toko"_s) page.store_section()->name_edit()->setText(u"Toko Baru"_s);
        // The walk starts at the group list, and it ends as soon as Tab returns there.
        page.group_combo()->setFocus(Qt::TabFocusReason);
        QStringList walked;
        QList<QWidget*> reached;
        reached.append(page.group_combo());
        // Bounds the walk at 100 presses in case focus never comes back to the group list.
        for (int step = 0; step < 100; ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* focused = QApplication::focusWidget();
            ASSERT_NE(focused, nullptr);
            if (focused == page.group_combo()) break;
            reached.append(focused);
            walked.append(tab_stop_name(focused));
        }
        ASSERT_FALSE(walked.isEmpty());
        // The section list always comes straight after the group list.
        EXPECT_EQ(walked.takeFirst(), u"settingsSectionCombo"_s);
        if (c.complete) {
            EXPECT_EQ(walked, c.stops);
        } else {
            qsizetype at = 0;
            for (const QString& stop : c.stops) {
                // Each stop is searched from where the previous one was found, so a stop that is
                // missing or out of order gives -1 and fails.
                at = walked.indexOf(stop, at);
                ASSERT_GE(at, 0) << stop.toStdString() << " missing or out of order in "
                                 << walked.join(u" | "_s).toStdString();
            }
        }
        // Every control the user can see and use is reached, and only once.
        QList<QWidget*> usable;
        // A control counts if the user can see it, use it and Tab to it, it does not hand focus to
        // a proxy, and it lives in this page's window.
        for (QWidget* widget : page.findChildren<QWidget*>()) {
            if (widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus) &&
                !widget->focusProxy() && widget->window() == &page)
                usable.append(widget);
        }
        // Each such control must be reached exactly once: never skipped and never visited twice.
        for (QWidget* widget : usable)
            EXPECT_EQ(reached.count(widget), 1) << tab_stop_name(widget).toStdString();
        // Discards the name edit, so the next section starts from a clean page.
        page.cancel_changes();
    }
}

TEST_F(SettingsPageTest, ACashierSessionBuildsNothingThatActs) {
    const UserRef cashier = talvor::testing::session_for(users_.kasir(u"kasir1"_s));
    SettingsPage& page = open_page(cashier);
    // For a cashier the users and backup sections are never built, and the store fields stay
    // empty.
    EXPECT_EQ(page.users_section(), nullptr);
    EXPECT_EQ(page.backup_section(), nullptr);
    EXPECT_EQ(page.store_section()->name_edit()->text(), QString());
    // save_settings refuses without any dialog, and the stored name stays at its value from
    // before.
    EXPECT_FALSE(page.save_settings());
    EXPECT_EQ(responder_.count(), 0);
    EXPECT_EQ(stored(u"store_name"_s), u"TALVOR STORE"_s);
}

}  // namespace
}  // namespace talvor::ui
