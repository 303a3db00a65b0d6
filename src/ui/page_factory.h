#pragma once

#include <QString>
#include <array>
#include <functional>

#include "access/user_session.h"
#include "ui/base_page.h"

class QWidget;

namespace talvor {
class AuthService;
}

namespace talvor::ui {

// Page identities; the index is what the permission table keys on.
enum PageIndex : int {
    kDashboardPage = 0,
    kProductsPage = 1,
    kCashierPage = 2,
    kStockPage = 3,
    kMembersPage = 4,
    kReportsPage = 5,
    kTransactionsPage = 6,
    kDebtsPage = 7,
    kReturnsPage = 8,
    kSettingsPage = 9,
    kCashPage = 10,
    kPurchasingPage = 11,
};
inline constexpr int kPageCount = 12;

struct PageInfo {
    int index = 0;
    QString title;
    QString icon_name;
};

// The twelve pages by index.
const std::array<PageInfo, kPageCount>& page_infos();
// Index 0 to 11; anything else is a programming error.
const PageInfo& page_info(int index);

// What a page is built with.
struct PageContext {
    UserRef session;
    const AuthService* auth = nullptr;
};

// The empty stand-in for a page the user may not open: no page code runs for that user.
class PlaceholderPage : public BasePage {
    Q_OBJECT

  public:
    PlaceholderPage(int index, QWidget* parent = nullptr);
};

// A permitted page whose screen is not in this version yet: one muted sentence, centred.
class UnavailablePage : public BasePage {
    Q_OBJECT

  public:
    static const QString kMessage;

    UnavailablePage(int index, QWidget* parent = nullptr);
};

// The one place a real page is plugged in: builds the page at `index` for the session (the caller
// has checked the permission already). Pages not built yet come back as UnavailablePage.
BasePage* create_page(int index, const PageContext& context, QWidget* parent);
BasePage* create_placeholder_page(int index, QWidget* parent);

// Replaces create_page (tests watch which pages get built); an empty function restores it.
// Returns the previous replacement.
using PageFactory = std::function<BasePage*(int index, const PageContext& context, QWidget* parent)>;
PageFactory set_page_factory(PageFactory factory);
// create_page, or the replacement when one is set.
BasePage* build_page(int index, const PageContext& context, QWidget* parent);

}  // namespace talvor::ui
