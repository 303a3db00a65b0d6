/*
 * Checks that the page factory builds each shell page index as its own page class, and that the
 * remaining indexes become an UnavailablePage showing one plain, centred, muted sentence under the
 * dark theme. The first test walks every index from 0 to kPageCount - 1 and matches each named
 * index to its class by dynamic_cast. The second test goes through MainWindow. For a cashier
 * session, the settings page that user may not open carries no sentence at all, while for an admin
 * session the reports page is an UnavailablePage.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPalette>
#include <memory>

#include "services/auth_service.h"
#include "support/shell_test_fixture.h"
#include "ui/main_window.h"
#include "ui/page_factory.h"
#include "ui/pages/cash/cash_page.h"
#include "ui/pages/cashier/cashier_page.h"
#include "ui/pages/inventory/inventory_page.h"
#include "ui/pages/debts/debt_page.h"
#include "ui/pages/members/member_page.h"
#include "ui/pages/products/product_page.h"
#include "ui/pages/returns/return_page.h"
#include "ui/pages/purchasing/purchasing_page.h"
#include "ui/pages/settings/settings_page.h"
#include "ui/pages/transactions/transaction_page.h"
#include "ui/styles/theme.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

class ShellPagesTest : public testing::ShellTest {
  protected:
    // Kept on the fixture so the same service is handed to both windows built in the second test.
    AuthService auth_;
};

TEST_F(ShellPagesTest, PagesNotInThisVersionSayOneMutedCentredSentence) {
    // Applied before any page is built, so the colour compared at the end of the loop comes from
    // this theme's tokens.
    apply_theme(testing::ensure_application(), u"talvor_dark"_s);
    const UserRef admin = session_for(u"pemilik"_s, u"admin"_s);
    const PageContext context{admin, nullptr};
    int unavailable = 0;
    // Ten named indexes must yield their own classes. Every other index must be an
    // UnavailablePage, which ends the test through ASSERT if not.
    for (int index = 0; index < kPageCount; ++index) {
        // Tags every failure inside this iteration with the index that produced it.
        SCOPED_TRACE(index);
        // The page is built with no parent, so the unique_ptr alone owns it and deletes it at the
        // end of each iteration.
        std::unique_ptr<BasePage> page(create_page(index, context, nullptr));
        ASSERT_NE(page, nullptr);
        if (index == kProductsPage) {
            EXPECT_NE(dynamic_cast<ProductPage*>(page.get()), nullptr);
            continue;
        }
        if (index == kCashPage) {
            EXPECT_NE(dynamic_cast<CashPage*>(page.get()), nullptr);
            continue;
        }
        if (index == kCashierPage) {
            EXPECT_NE(dynamic_cast<CashierPage*>(page.get()), nullptr);
            continue;
        }
        if (index == kMembersPage) {
            EXPECT_NE(dynamic_cast<MemberPage*>(page.get()), nullptr);
            continue;
        }
        if (index == kStockPage) {
            EXPECT_NE(dynamic_cast<InventoryPage*>(page.get()), nullptr);
            continue;
        }
        if (index == kSettingsPage) {
            EXPECT_NE(dynamic_cast<SettingsPage*>(page.get()), nullptr);
            continue;
        }
        if (index == kTransactionsPage) {
            EXPECT_NE(dynamic_cast<TransactionPage*>(page.get()), nullptr);
            continue;
        }
        if (index == kReturnsPage) {
            EXPECT_NE(dynamic_cast<ReturnPage*>(page.get()), nullptr);
            continue;
        }
        if (index == kDebtsPage) {
            EXPECT_NE(dynamic_cast<DebtPage*>(page.get()), nullptr);
            continue;
        }
        if (index == kPurchasingPage) {
            EXPECT_NE(dynamic_cast<PurchasingPage*>(page.get()), nullptr);
            continue;
        }
        // ASSERT rather than EXPECT, so the label checks below never run against a page of some
        // other type.
        ASSERT_NE(dynamic_cast<UnavailablePage*>(page.get()), nullptr);
        ++unavailable;
        const QList<QLabel*> labels = page->findChildren<QLabel*>();
        // Exactly one label, so the sentence cannot be split across widgets or sit beside a
        // heading.
        ASSERT_EQ(labels.size(), 1);
        QLabel* label = labels.first();
        EXPECT_EQ(label->text(), u"Fitur ini belum tersedia di versi ini."_s);
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_EQ(label->alignment(), Qt::AlignCenter);
        // The theme's muted text: the style sheet gives such labels the secondary text colour.
        label->ensurePolished();
        EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(get_theme().text_secondary));
    }
    // Pins how many indexes fall through to the unavailable page, so adding or removing a real
    // page must change this number.
    EXPECT_EQ(unavailable, 2);

    // A page the user may not open stays an empty stand-in.
    std::unique_ptr<BasePage> hidden(create_placeholder_page(kSettingsPage, nullptr));
    // The page from create_placeholder_page has no labels at all, unlike the unavailable pages
    // checked in the loop.
    EXPECT_TRUE(hidden->findChildren<QLabel*>().isEmpty());
}

TEST_F(ShellPagesTest, TheMainWindowShowsTheSentenceOnlyOnPermittedPages) {
    const UserRef kasir = session_for(u"kasir1"_s, u"kasir"_s);
    MainWindow window(kasir, auth_);
    // ASSERT because the next two checks only mean something if this role is barred from settings.
    ASSERT_FALSE(window.can_open_page(kSettingsPage));
    // A forbidden page must not be the unavailable page either, so the sentence is shown only
    // where the user is allowed.
    EXPECT_EQ(dynamic_cast<UnavailablePage*>(window.page(kSettingsPage)), nullptr);
    EXPECT_TRUE(window.page(kSettingsPage)->findChildren<QLabel*>().isEmpty());
    window.clear_sensitive_state();

    const UserRef owner = session_for(u"pemilik1"_s, u"admin"_s);
    MainWindow owner_window(owner, auth_);
    // Reports is one of the indexes that falls through to UnavailablePage, so an admin who may
    // open it sees the sentence.
    ASSERT_TRUE(owner_window.can_open_page(kReportsPage));
    EXPECT_NE(dynamic_cast<UnavailablePage*>(owner_window.page(kReportsPage)), nullptr);
    owner_window.clear_sensitive_state();
}

}  // namespace
}  // namespace talvor::ui
