/*
 * Holds the title and key of each page index and builds the widget for each one. build_page uses a
 * replacement factory when one was set through set_page_factory, and create_page otherwise.
 * create_page builds a real screen for ten indexes and an UnavailablePage with a fixed message for
 * any other. PlaceholderPage is an empty page for callers that must not build the real one.
 */
#include "ui/page_factory.h"

#include "ui/pages/cash/cash_page.h"
#include "ui/pages/cashier/cashier_page.h"
#include "ui/pages/debts/debt_page.h"
#include "ui/pages/inventory/inventory_page.h"
#include "ui/pages/members/member_page.h"
#include "ui/pages/products/product_page.h"
#include "ui/pages/returns/return_page.h"
#include "ui/pages/purchasing/purchasing_page.h"
#include "ui/pages/settings/settings_page.h"
#include "ui/pages/transactions/transaction_page.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QtGlobal>

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {

namespace {

PageFactory& replacement() {
    // Created empty on first use and shared by set_page_factory and build_page; while it stays
    // empty, build_page uses create_page.
    static PageFactory factory;
    return factory;
}

}  // namespace

const std::array<PageInfo, kPageCount>& page_infos() {
    // page_info looks entries up by position, so they must stay in the order of the index
    // constants' values.
    static const std::array<PageInfo, kPageCount> pages{{
        {kDashboardPage, u"Dashboard"_s, u"dashboard"_s},
        {kProductsPage, u"Produk"_s, u"products"_s},
        {kCashierPage, u"Kasir"_s, u"cashier"_s},
        {kStockPage, u"Stok"_s, u"inventory"_s},
        {kMembersPage, u"Member"_s, u"members"_s},
        {kReportsPage, u"Laporan"_s, u"reports"_s},
        {kTransactionsPage, u"Transaksi"_s, u"transactions"_s},
        {kDebtsPage, u"Hutang"_s, u"debt"_s},
        {kReturnsPage, u"Retur"_s, u"returns"_s},
        {kSettingsPage, u"Pengaturan"_s, u"settings"_s},
        {kCashPage, u"Kas"_s, u"cash"_s},
        {kPurchasingPage, u"Pembelian"_s, u"purchasing"_s},
    }};
    return pages;
}

const PageInfo& page_info(int index) {
    // The assertion only runs in debug builds; in release a bad index makes at() throw
    // std::out_of_range.
    Q_ASSERT(index >= 0 && index < kPageCount);
    return page_infos().at(static_cast<std::size_t>(index));
}

PlaceholderPage::PlaceholderPage(int index, QWidget* parent) : BasePage(parent) {
    // The index is part of the name, for example page_placeholder_3.
    setObjectName(u"page_placeholder_%1"_s.arg(index));
}

const QString UnavailablePage::kMessage = u"Fitur ini belum tersedia di versi ini."_s;

UnavailablePage::UnavailablePage(int index, QWidget* parent) : BasePage(parent) {
    setObjectName(u"page_unavailable_%1"_s.arg(index));
    auto* label = new QLabel(kMessage, this);
    label->setObjectName(u"pageUnavailableLabel"_s);
    // Plain text keeps the message from being read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    // A dynamic property that style sheets can select on.
    label->setProperty("muted", true);
    page_layout()->addWidget(label, 1);
}

BasePage* create_placeholder_page(int index, QWidget* parent) {
    return new PlaceholderPage(index, parent);
}

BasePage* create_page(int index, const PageContext& context, QWidget* parent) {
    // Each page's screen is added here as it lands; the others stay placeholders.
    switch (index) {
        case kProductsPage:
            return new ProductPage(context, parent);
        case kCashierPage:
            return new CashierPage(context, parent);
        case kCashPage:
            return new CashPage(context, parent);
        case kDebtsPage:
            return new DebtPage(context, parent);
        case kStockPage:
            return new InventoryPage(context, parent);
        case kMembersPage:
            return new MemberPage(context, parent);
        case kSettingsPage:
            return new SettingsPage(context, parent);
        case kTransactionsPage:
            return new TransactionPage(context, parent);
        case kReturnsPage:
            return new ReturnPage(context, parent);
        case kPurchasingPage:
            return new PurchasingPage(context, parent);
        default:
            return new UnavailablePage(index, parent);
    }
}

PageFactory set_page_factory(PageFactory factory) {
    // The previous factory, possibly empty, is handed back so the caller can put it back; setting
    // an empty factory returns build_page to create_page.
    PageFactory previous = std::move(replacement());
    replacement() = std::move(factory);
    return previous;
}

BasePage* build_page(int index, const PageContext& context, QWidget* parent) {
    // An empty std::function tests false, so this branch runs only after a factory was set.
    if (replacement()) return replacement()(index, context, parent);
    return create_page(index, context, parent);
}

}  // namespace talvor::ui
