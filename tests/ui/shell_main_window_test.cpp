/*
 * Builds MainWindow directly from sessions made without a password, with every page built by
 * ScopedRecordingPages, which logs the pages built and each call they receive. The tests check
 * per-role pages and sidebar groups, the permission and session checks on page changes, how change
 * announcements on the refresh bus reload pages, when the user menu offers a password change, the
 * shift badge, and the sidebar and header switching between wide and compact layouts. Windows are
 * opened without being shown, and shown only where geometry matters. Dialogs go through the
 * inherited responder_, which records each one and returns queued answers.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>

#include "services/auth_service.h"
#include "support/shell_test_fixture.h"
#include "ui/dialogs/change_password_dialog.h"
#include "ui/header.h"
#include "ui/main_window.h"
#include "ui/refresh_bus.h"
#include "ui/sidebar.h"
#include "ui/styles/theme.h"
#include "ui/widgets/status_badge.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

// The recorder lives for the whole test, so every window in it, and each role's window in a loop,
// shares one journal and one built list.
class ShellMainWindowTest : public testing::ShellTest {
  protected:
    std::unique_ptr<MainWindow> open_window(const UserRef& session) {
        // Not shown here; only the sidebar test shows its window, since the others need no
        // geometry.
        auto window = std::make_unique<MainWindow>(session, auth_, nullptr);
        // Closing would delete it behind the unique_ptr's back.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        return window;
    }

    AuthService auth_;
    testing::ScopedRecordingPages pages_;
};

// pages lists the indices in the order they are built; groups is the sidebar's group titles;
// user_button is the header button's accessible name.
struct RoleCase {
    QString role;
    std::vector<int> pages;
    QStringList groups;
    int default_page;
    QString user_button;
};

TEST_F(ShellMainWindowTest, EachRoleGetsItsPagesAndSidebarGroups) {
    const std::vector<RoleCase> cases{
        {u"admin"_s,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
         {u"UTAMA"_s, u"PENJUALAN"_s, u"INVENTORI"_s, u"PELANGGAN"_s, u"KEUANGAN"_s, u"SISTEM"_s},
         kDashboardPage,
         u"pemilik · Admin"_s},
        // INVENTORI keeps only Stok and KEUANGAN only Kas; PELANGGAN and SISTEM are left out.
        {u"kasir"_s,
         {kCashierPage, kStockPage, kReturnsPage, kCashPage},
         {u"UTAMA"_s, u"PENJUALAN"_s, u"INVENTORI"_s, u"KEUANGAN"_s},
         kCashierPage,
         u"kasir&1 · Kasir"_s},
    };
    for (const RoleCase& role : cases) {
        SCOPED_TRACE(role.role.toStdString());
        // Cleared for each role, since both windows build into the same recorder.
        pages_.built.clear();
        // The ampersand must come through literally in the accessible name.
        const UserRef session = session_for(role.role == u"admin"_s ? u"pemilik"_s : u"kasir&1"_s, role.role);
        auto window = open_window(session);

        // No code of a forbidden page runs: only permitted pages are ever built.
        EXPECT_EQ(pages_.built, role.pages);
        for (int index = 0; index < kPageCount; ++index) {
            const bool allowed = std::find(role.pages.begin(), role.pages.end(), index) != role.pages.end();
            SCOPED_TRACE(index);
            // A forbidden index holds a PlaceholderPage, and its sidebar button is both hidden and
            // disabled, so neither the mouse nor the keyboard reaches it.
            EXPECT_EQ(qobject_cast<PlaceholderPage*>(window->page(index)) != nullptr, !allowed);
            EXPECT_EQ(window->sidebar()->page_button(index)->isHidden(), !allowed);
            EXPECT_EQ(window->sidebar()->page_button(index)->isEnabled(), allowed);
        }
        EXPECT_EQ(window->sidebar()->group_titles(), role.groups);
        EXPECT_EQ(window->current_page(), role.default_page);
        EXPECT_EQ(window->header()->title(), page_info(role.default_page).title);
        EXPECT_EQ(window->sidebar()->active_index(), role.default_page);
        EXPECT_EQ(window->sidebar()->page_button(role.default_page)->property("active").toBool(), true);
        EXPECT_EQ(window->header()->user_button()->accessibleName(), role.user_button);
        // The cashier page shows the shift itself.
        EXPECT_EQ(window->header()->shift_badge()->isHidden(), role.default_page == kCashierPage);
        // The same minimum and starting size for every role.
        EXPECT_EQ(window->minimumSize(), QSize(1024, 576));
        EXPECT_EQ(window->size(), QSize(1280, 720));
    }
}

TEST_F(ShellMainWindowTest, PageChangesCheckTheSessionAndThePermissionFirst) {
    const UserRef kasir = session_for(u"kasir1"_s, u"kasir"_s);
    auto window = open_window(kasir);
    // Cleared so the check below sees only the load caused by the click.
    pages_.journal.clear();

    QTest::mouseClick(window->sidebar()->page_button(kStockPage), Qt::LeftButton);
    EXPECT_EQ(window->current_page(), kStockPage);
    EXPECT_EQ(window->header()->title(), u"Stok"_s);
    EXPECT_FALSE(window->header()->shift_badge()->isHidden());
    // One load, of the stock page, index 3.
    EXPECT_EQ(pages_.journal, QStringList{u"load 3"_s});

    // A refused page change returns false, shows the denial and leaves the current page as it was.
    EXPECT_FALSE(window->change_page(kDashboardPage, u"Dashboard"_s));
    ASSERT_EQ(responder_.count(), 1);
    EXPECT_EQ(responder_.last().title, u"Akses Ditolak"_s);
    EXPECT_EQ(responder_.last().text, u"Akun Anda tidak memiliki izin untuk membuka halaman ini."_s);
    EXPECT_EQ(window->current_page(), kStockPage);

    // The invoice number reaches the returns page, index 8, as the journal entry shows.
    window->open_return_page(u"INV-20250505-000042"_s);
    EXPECT_EQ(window->current_page(), kReturnsPage);
    EXPECT_EQ(window->header()->title(), u"Retur"_s);
    EXPECT_EQ(pages_.journal.last(), u"return 8 INV-20250505-000042"_s);

    // A session ended elsewhere (the account was deactivated) is noticed at the next page change.
    SessionRegistry::revoke(kasir);
    pages_.journal.clear();
    EXPECT_FALSE(window->change_page(kCashPage, u"Kas"_s));
    EXPECT_EQ(responder_.last().title, u"Session Berakhir"_s);
    EXPECT_EQ(responder_.last().text, u"Session sudah tidak aktif. Silakan masuk kembali."_s);
    EXPECT_EQ(window->current_page(), kReturnsPage);
    // An empty journal proves the session check runs before any page is loaded.
    EXPECT_TRUE(pages_.journal.isEmpty());
}

TEST_F(ShellMainWindowTest, ChangesReloadTheAffectedPagesOnce) {
    auto window = open_window(session_for(u"pemilik"_s, u"admin"_s));
    QSignalSpy forwarded(&refresh_bus(), &RefreshBus::data_changed);
    // Keeps only the reload entries, so other page calls do not disturb the comparisons.
    const auto reloads = [&] { return pages_.journal.filter(u"reload"_s); };
    // Each list builds on the one before: a product change reloads pages 1 to 3 and the figures on
    // 0 and 5, inventory adds the stock history, and a transaction adds transactions, members,
    // debts and cash. The order is part of the check.
    const QStringList product{u"reload 1 ProductList"_s, u"reload 2 ProductList"_s, u"reload 3 ProductList"_s,
                              u"reload 0 Figures"_s, u"reload 5 Figures"_s};
    const QStringList inventory = product + QStringList{u"reload 3 StockHistory"_s};
    const QStringList transaction = inventory + QStringList{u"reload 6 Transactions"_s, u"reload 4 Members"_s,
                                                            u"reload 7 Debts"_s, u"reload 10 Cash"_s};

    struct Change {
        const char* name;
        std::function<void()> emit_change;
        QStringList expected;
    };
    const std::vector<Change> changes{
        {"page announces a product save",
         [&] { emit pages_.pages.at(kProductsPage)->data_changed(DataKind::Product); }, product},
        {"inventory", [] { refresh_bus().announce(DataKind::Inventory); }, inventory},
        {"transaction", [] { refresh_bus().announce(DataKind::Transaction); }, transaction},
        {"debt payment", [&] { emit pages_.pages.at(kDebtsPage)->data_changed(DataKind::DebtPayment); },
         transaction},
        {"member",
         [] { refresh_bus().announce(DataKind::Member); },
         {u"reload 4 Members"_s, u"reload 0 Figures"_s, u"reload 5 Figures"_s}},
        {"purchasing",
         [] { refresh_bus().announce(DataKind::Purchasing); },
         {u"reload 11 Purchasing"_s, u"reload 10 Cash"_s}},
        {"shift opened",
         [&] { emit pages_.pages.at(kCashierPage)->data_changed(DataKind::Shift); },
         {u"reload 0 Figures"_s, u"reload 10 Cash"_s}},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        pages_.journal.clear();
        change.emit_change();
        EXPECT_EQ(reloads(), change.expected);
    }
    // Every change travels on the bus, the pages' announcements included.
    ASSERT_EQ(forwarded.count(), 7);
    EXPECT_EQ(forwarded.at(0).at(0).value<DataKind>(), DataKind::Product);
    EXPECT_EQ(forwarded.at(3).at(0).value<DataKind>(), DataKind::DebtPayment);
    EXPECT_EQ(forwarded.at(6).at(0).value<DataKind>(), DataKind::Shift);
    forwarded.clear();

    // After the sensitive state is cleared the window neither listens nor announces.
    window->clear_sensitive_state();
    pages_.journal.clear();
    refresh_bus().announce(DataKind::Transaction);
    emit pages_.pages.at(kProductsPage)->data_changed(DataKind::Product);
    EXPECT_TRUE(reloads().isEmpty());
    // The one signal is the direct announce; the page's own emission is no longer forwarded.
    EXPECT_EQ(forwarded.count(), 1);
}

TEST_F(ShellMainWindowTest, TheUserMenuOffersThePasswordChangeOnlyWhileASessionIsPresent) {
    auto window = open_window(session_for(u"pemilik"_s, u"admin"_s));
    QStringList opened;
    // Records the dialog's mode and rejects it, which ends its modal loop so that trigger returns.
    const auto record_and_close = [&opened] {
        auto* dialog = qobject_cast<ChangePasswordDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        opened.append(dialog->forced() ? u"forced"_s : u"voluntary"_s);
        dialog->reject();
    };
    // Queued before the trigger because opening the dialog blocks in its modal loop, where the
    // timer fires.
    QTimer::singleShot(0, qApp, record_and_close);
    window->header()->change_password_action()->trigger();
    EXPECT_EQ(opened, QStringList{u"voluntary"_s});

    window->clear_sensitive_state();
    QTimer::singleShot(0, qApp, record_and_close);
    window->header()->change_password_action()->trigger();
    // Lets the queued timer run when no dialog opened; it finds no modal widget and returns, so it
    // cannot fire during a later test.
    QTest::qWait(1);
    EXPECT_EQ(opened, QStringList{u"voluntary"_s});
}

TEST_F(ShellMainWindowTest, TheShiftBadgeShowsTheUsersOwnOpenShift) {
    const UserRef kasir = session_for(u"kasir1"_s, u"kasir"_s);
    const UserRef admin = session_for(u"pemilik"_s, u"admin"_s);
    const std::int64_t shift = open_shift_for(kasir);

    auto kasir_window = open_window(kasir);
    // The badge shows the shift's own number and the cashier's name.
    EXPECT_EQ(kasir_window->header()->shift_badge()->text(), u"Shift #%1 · kasir1"_s.arg(shift));
    EXPECT_EQ(kasir_window->header()->shift_badge()->tone(), u"success"_s);

    // Someone else's shift is not the administrator's.
    auto admin_window = open_window(admin);
    EXPECT_EQ(admin_window->header()->shift_badge()->text(), u"Shift belum dibuka"_s);
    EXPECT_EQ(admin_window->header()->shift_badge()->tone(), u"neutral"_s);
}

TEST_F(ShellMainWindowTest, TheSidebarTurnsCompactBelow1200PixelsAndBack) {
    // Under the real style sheet, whose button rules carry sizes of their own.
    apply_theme(testing::ensure_application(), kTalvorDark);
    auto window = open_window(session_for(u"pemilik"_s, u"admin"_s));
    window->show();
    Sidebar* sidebar = window->sidebar();
    QPushButton* dashboard = sidebar->page_button(kDashboardPage);
    ASSERT_FALSE(sidebar->is_compact());
    EXPECT_EQ(sidebar->width(), 216);
    EXPECT_EQ(dashboard->text(), u"Dashboard"_s);
    // Wide mode puts the button 14 pixels in from the sidebar's left edge.
    EXPECT_EQ(dashboard->mapTo(sidebar, QPoint(0, 0)).x(), 14);
    EXPECT_EQ(sidebar->toggle_button()->toolTip(), u"Ringkaskan navigasi"_s);

    // One pixel below the 1200-pixel width that keeps the sidebar wide; the change happens
    // asynchronously, hence the wait.
    window->resize(1199, 720);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sidebar->is_compact(); }));
    EXPECT_EQ(sidebar->width(), 72);
    EXPECT_TRUE(dashboard->text().isEmpty());
    EXPECT_EQ(dashboard->size(), QSize(48, 42));
    // Whole and centred in the narrow column, not pushed out of sight.
    EXPECT_EQ(dashboard->mapTo(sidebar, QPoint(0, 0)).x(), 12);
    EXPECT_EQ(dashboard->toolTip(), u"Dashboard"_s);
    EXPECT_EQ(sidebar->toggle_button()->toolTip(), u"Perluas navigasi"_s);
    // A height of 720 keeps the header wide while the sidebar is compact.
    EXPECT_FALSE(window->header()->is_compact());

    // A width of 1200 restores the wide sidebar, while the height of 649 makes the header compact
    // on its own, 52 pixels high.
    window->resize(1200, 649);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sidebar->is_compact(); }));
    EXPECT_EQ(sidebar->width(), 216);
    EXPECT_EQ(dashboard->text(), u"Dashboard"_s);
    EXPECT_TRUE(window->header()->is_compact());
    EXPECT_EQ(window->header()->height(), 52);

    // By hand the state flips until the next resize applies the rule again.
    QTest::mouseClick(sidebar->toggle_button(), Qt::LeftButton);
    EXPECT_TRUE(sidebar->is_compact());
    // The resize applies the width rule again, and 720 pixels of height bring the header back to
    // 68.
    window->resize(1280, 720);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sidebar->is_compact(); }));
    EXPECT_FALSE(window->header()->is_compact());
    EXPECT_EQ(window->header()->height(), 68);
}

}  // namespace
}  // namespace talvor::ui
