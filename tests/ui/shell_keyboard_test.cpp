#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QtTest/QTest>
#include <vector>

#include "services/auth_service.h"
#include "support/shell_test_fixture.h"
#include "ui/header.h"
#include "ui/main_window.h"
#include "ui/sidebar.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

struct Press {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

struct KeyCase {
    const char* name;
    std::vector<Press> keys;
    // The object name of the widget holding the focus afterwards; empty: any shown widget of the page.
    QString focus;
    int page;
};

// The real main window with its real pages, driven by the keyboard alone.
class ShellKeyboardTest : public testing::ShellTest {
  protected:
    std::unique_ptr<MainWindow> open_window(const UserRef& session) {
        auto window = std::make_unique<MainWindow>(session, auth_, nullptr);
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        return window;
    }

    static void press(const Press& key) {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr) << "nothing holds the focus";
        QTest::keyClick(target, key.key, key.modifiers);
    }

    // Each case starts on `start` with the focus pulled into the navigation by its shortcut.
    void run(MainWindow& window, int start, const std::vector<KeyCase>& cases) {
        for (const KeyCase& c : cases) {
            SCOPED_TRACE(c.name);
            ASSERT_TRUE(window.change_page(start));
            window.page(start)->setFocus();
            press({Qt::Key_L, Qt::ControlModifier});
            for (const Press& key : c.keys)
                press(key);
            EXPECT_EQ(window.current_page(), c.page);
            EXPECT_EQ(window.sidebar()->active_index(), c.page);
            QWidget* focused = QApplication::focusWidget();
            ASSERT_NE(focused, nullptr);
            if (c.focus.isEmpty()) {
                EXPECT_TRUE(focused->isVisible()) << focused->objectName().toStdString();
                EXPECT_TRUE(window.page(c.page)->isAncestorOf(focused))
                    << focused->objectName().toStdString();
            } else {
                EXPECT_EQ(focused->objectName(), c.focus);
            }
        }
    }

    AuthService auth_;
};

QString entry(int page) {
    return u"sidebar_button_%1"_s.arg(page);
}

TEST_F(ShellKeyboardTest, AdministratorMovesThroughTheSidebarInItsShownOrder) {
    auto window = open_window(session_for(u"pemilik"_s, u"admin"_s));
    // The dashboard is not in this release: the owner lands on the first page that works, in the
    // sidebar's order, and never on "Fitur ini belum tersedia".
    EXPECT_EQ(window->current_page(), kCashierPage);
    EXPECT_FALSE(qobject_cast<UnavailablePage*>(window->page(window->current_page())));
    const Press down{Qt::Key_Down}, up{Qt::Key_Up}, tab{Qt::Key_Tab}, back{Qt::Key_Backtab};
    const Press enter{Qt::Key_Return}, space{Qt::Key_Space}, home{Qt::Key_Home}, end{Qt::Key_End};
    const Press left{Qt::Key_Left}, right{Qt::Key_Right};
    const Press next{Qt::Key_PageDown, Qt::ControlModifier}, previous{Qt::Key_PageUp, Qt::ControlModifier};
    run(*window, kDashboardPage,
        {
            {"the shortcut lands on the open page's entry", {}, entry(kDashboardPage), kDashboardPage},
            // Shown order: Dashboard, Kasir, Transaksi, Retur, ... never the page numbers.
            {"Down follows the groups", {down}, entry(kCashierPage), kDashboardPage},
            {"Down crosses into the next group", {down, down, down}, entry(kReturnsPage), kDashboardPage},
            {"Up from the first wraps to Pengaturan", {up}, entry(kSettingsPage), kDashboardPage},
            {"End then Enter opens Pengaturan", {end, enter}, entry(kSettingsPage), kSettingsPage},
            {"Space opens the entry too", {down, down, space}, entry(kTransactionsPage), kTransactionsPage},
            {"Home goes back to the first", {end, home}, entry(kDashboardPage), kDashboardPage},
            {"Left and Right stay put", {right, left}, entry(kDashboardPage), kDashboardPage},
            {"the list is one Tab stop", {down, tab}, u"header_user_button"_s, kDashboardPage},
            {"Shift+Tab returns to the entry last reached",
             {down, down, tab, back},
             entry(kTransactionsPage),
             kDashboardPage},
            {"Shift+Tab from the list reaches the toggle", {back}, u"sidebar_toggle"_s, kDashboardPage},
            {"Tab past the header enters the page",
             {end, enter, tab, tab},
             u"settingsGroupCombo"_s,
             kSettingsPage},
            {"Ctrl+PgUp wraps to the last page", {previous}, entry(kSettingsPage), kSettingsPage},
            {"Ctrl+PgDown after the last wraps to the first",
             {end, enter, next},
             entry(kDashboardPage),
             kDashboardPage},
            // The focus was on a page that hides: it must land in the page shown, not on a hidden one.
            {"Ctrl+PgUp from inside a page", {end, enter, tab, tab, previous}, {}, kReportsPage},
        });
}

TEST_F(ShellKeyboardTest, CashierArrowsSkipThePagesHiddenFromThem) {
    auto window = open_window(session_for(u"kasir1"_s, u"kasir"_s));
    const Press down{Qt::Key_Down}, up{Qt::Key_Up}, enter{Qt::Key_Return};
    const Press next{Qt::Key_PageDown, Qt::ControlModifier};
    // Shown: Kasir; Retur; Stok; Kas.
    run(*window, kCashierPage,
        {
            {"Down skips Transaksi", {down}, entry(kReturnsPage), kCashierPage},
            {"Down skips Produk and opens Stok", {down, down, enter}, entry(kStockPage), kStockPage},
            {"Up wraps to Kas", {up}, entry(kCashPage), kCashierPage},
            {"Ctrl+PgDown goes to Retur", {next}, entry(kReturnsPage), kReturnsPage},
        });
}

}  // namespace
}  // namespace talvor::ui
