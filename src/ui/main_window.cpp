/*
 * Builds the window of one session: a sidebar, a header and a stack holding one widget per page
 * index. Real pages are built only for indexes the user may open. Page switches go through
 * change_page, which checks the session and the permission, loads the page's data and then updates
 * the sidebar, the header and the shift badge. Pages announce changes on the refresh bus, and
 * on_data_changed turns each DataKind into a list of page reloads. Logout and closing share
 * clear_sensitive_state and record_logout; flags keep each from running twice and keep the window
 * hidden afterwards. Every call into a page goes through run_page_hook, so an exception from one
 * page does not end the shell.
 */
#include "ui/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QResizeEvent>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "access/permission_service.h"
#include "database/database.h"
#include "services/auth_service.h"
#include "services/shift_service.h"
#include "ui/application_controller.h"
#include "ui/dialogs/change_password_dialog.h"
#include "ui/page_roles.h"
#include "ui/refresh_bus.h"
#include "ui/sidebar.h"
#include "ui/utils/dialog_seam.h"
#include "ui/utils/report_failure.h"
#include "ui/utils/user_error.h"
#include "utils/app_metadata.h"
#include "utils/logging.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {

namespace {

const QString kAccessDeniedTitle = u"Akses Ditolak"_s;

// Whether `window` hangs (through any chain of parents) below `owner`.
bool owned_by(const QWidget* window, const QWidget* owner) {
    // The walk starts at the parent, so a window is never counted as owned by itself; a window
    // without a parent is not owned.
    for (const QWidget* parent = window->parentWidget(); parent; parent = parent->parentWidget()) {
        if (parent == owner) return true;
    }
    return false;
}

}  // namespace

// The order matters: pages go into the stack built by build_layout, and landing_page inspects the
// built pages.
MainWindow::MainWindow(UserRef session, const AuthService& auth, ApplicationController* controller,
                       QWidget* parent)
    : QMainWindow(parent),
      current_user_(PermissionService::normalize_user(session).session),
      auth_(auth),
      controller_(controller) {
    setObjectName(u"mainWindow"_s);
    setWindowTitle(PRODUCT_NAME + u" — "_s + PRODUCT_VERSION);
    setMinimumSize(1024, 576);
    resize(1280, 720);
    // Closing the window also deletes it.
    setAttribute(Qt::WA_DeleteOnClose);

    build_layout();
    build_pages();
    // Showing the first page refreshes the shift badge already.
    const std::optional<int> first = landing_page();
    // When there is no landing page, or change_page refuses it (inactive session or no
    // permission), the badge would otherwise never be filled.
    if (!first || !change_page(*first, page_info(*first).title)) refresh_shift_badge();
    // The keyboard starts on the open page's entry, unless the page placed the focus itself.
    QWidget* focused = focusWidget();
    // A focused widget inside the stack means the landing page chose its own focus, and that focus
    // is kept.
    if (sidebar_->tab_stop() && !(focused && stack_->isAncestorOf(focused)))
        sidebar_->tab_stop()->setFocus(Qt::OtherFocusReason);
    subscribe_bus();
    // Sets the compact states for the starting size; resizeEvent applies them again on each
    // resize.
    apply_responsive_rules();
}

MainWindow::~MainWindow() = default;

void MainWindow::build_layout() {
    auto* root = new QWidget(this);
    root->setObjectName(u"AppRoot"_s);
    auto* row = new QHBoxLayout(root);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    sidebar_ = new Sidebar(current_user_, root);
    row->addWidget(sidebar_);

    auto* column = new QWidget(root);
    auto* column_layout = new QVBoxLayout(column);
    column_layout->setContentsMargins(0, 0, 0, 0);
    column_layout->setSpacing(0);
    header_ = new Header(current_user_, column);
    column_layout->addWidget(header_);
    auto* content = new QFrame(column);
    content->setObjectName(u"AppContent"_s);
    auto* content_layout = new QVBoxLayout(content);
    content_layout->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(content);
    stack_->setObjectName(u"page_stack"_s);
    content_layout->addWidget(stack_);
    // Stretch 1 lets the content take all the height left below the header.
    column_layout->addWidget(content, 1);
    row->addWidget(column, 1);
    setCentralWidget(root);

    // Page changes from anywhere in the window, in the sidebar's order; the keys stay clear of the
    // cashier's function keys and of the text fields' own bindings.
    const auto bind = [this](QKeyCombination keys, auto action) {
        // Each shortcut is named "shortcut_" plus its key sequence in portable text.
        auto* shortcut = new QShortcut(QKeySequence(keys), this);
        shortcut->setObjectName(u"shortcut_"_s + QKeySequence(keys).toString(QKeySequence::PortableText));
        connect(shortcut, &QShortcut::activated, this, action);
    };
    // The sidebar steps one page forward or back in its own order.
    bind(Qt::CTRL | Qt::Key_PageDown, [this] { sidebar_->request_adjacent_page(1); });
    bind(Qt::CTRL | Qt::Key_PageUp, [this] { sidebar_->request_adjacent_page(-1); });
    bind(Qt::CTRL | Qt::Key_L, [this] { sidebar_->focus_navigation(); });

    connect(sidebar_, &Sidebar::page_requested, this,
            [this](int index, const QString& title) { change_page(index, title); });
    connect(header_, &Header::change_password_requested, this, &MainWindow::change_password);
    connect(header_, &Header::logout_requested, this, &MainWindow::request_logout);
}

void MainWindow::build_pages() {
    const PageContext context{current_user_, &auth_};
    // Every index gets a widget, so a stack index always equals the page index.
    for (int index = 0; index < kPageCount; ++index) {
        BasePage* page = nullptr;
        // The factory is asked only for permitted pages; a refused index, or a null from the
        // factory, gets a placeholder.
        if (can_open_page(index)) page = build_page(index, context, stack_);
        if (!page) page = create_placeholder_page(index, stack_);
        pages_[static_cast<std::size_t>(index)] = page;
        stack_->addWidget(page);
        // Placeholders are connected too, so every stack widget is wired the same way.
        connect_page(page);
    }
}

void MainWindow::connect_page(BasePage* page) {
    connect(page, &BasePage::data_changed, &refresh_bus(), &RefreshBus::announce);
    connect(page, &BasePage::return_requested, this, &MainWindow::open_return_page);
}

void MainWindow::subscribe_bus() {
    connect(&refresh_bus(), &RefreshBus::data_changed, this, &MainWindow::on_data_changed);
}

std::optional<int> MainWindow::landing_page() const {
    // The role's own page while it works; otherwise (a page not in this release yet) the first page in
    // the sidebar's order that the user may open and that works.
    const auto works = [this](int index) {
        // A page works when the user may open it and the factory did not fall back to the "not
        // available" page.
        return can_open_page(index) && !qobject_cast<UnavailablePage*>(page(index));
    };
    const std::optional<int> preferred = PermissionService::default_page(current_user_);
    if (preferred && works(*preferred)) return preferred;
    for (const SidebarGroup& group : sidebar_groups()) {
        for (const int index : group.pages) {
            if (works(index)) return index;
        }
    }
    // When nothing works this still returns the role's page (or nothing), and the constructor's
    // change_page then decides.
    return preferred;
}

BasePage* MainWindow::page(int index) const {
    // Out-of-range indexes give null, so run_page_hook accepts any index.
    if (index < 0 || index >= kPageCount) return nullptr;
    return pages_[static_cast<std::size_t>(index)];
}

int MainWindow::current_page() const {
    return stack_->currentIndex();
}

bool MainWindow::can_open_page(int index) const {
    return PermissionService::can_open_page(current_user_, index);
}

bool MainWindow::change_page(int index, const QString& title) {
    // The session is checked before the permission, so an ended session gets that message even on
    // a permitted page.
    if (!SessionRegistry::is_active(current_user_)) {
        warning(this, u"Session Berakhir"_s, SessionRegistry::kInactiveMessage);
        return false;
    }
    if (!can_open_page(index)) {
        warning(this, kAccessDeniedTitle, u"Akun Anda tidak memiliki izin untuk membuka halaman ini."_s);
        return false;
    }
    const QString shown_title = title.isEmpty() ? page_info(index).title : title;
    // The data loads before the page shows. A throwing load is reported, but the page is shown
    // anyway because the hook's result is not checked.
    run_page_hook(
        index, u"page_load"_s, [](BasePage& page) { page.load_page_data(); }, true);
    show_page(index, shown_title);
    return true;
}

void MainWindow::show_page(int index, const QString& title) {
    stack_->setCurrentIndex(index);
    sidebar_->set_active(index);
    header_->set_title(title);
    // The shift badge is hidden on the cashier page; apply_responsive_rules keeps the same rule
    // after resizes.
    header_->set_shift_badge_visible(index != kCashierPage);
    refresh_shift_badge();
}

void MainWindow::open_return_page(const QString& invoice) {
    if (!can_open_page(kReturnsPage)) {
        warning(this, kAccessDeniedTitle, u"Akun Anda tidak memiliki izin untuk melakukan retur."_s);
        return;
    }
    // Unlike change_page, this goes straight to show_page and runs the return hook in place of
    // page_load.
    show_page(kReturnsPage, page_info(kReturnsPage).title);
    run_page_hook(
        kReturnsPage, u"return_page_open"_s,
        [&invoice](BasePage& page) {
            // Only a page that is a ReturnIntake takes the invoice; any other page is just shown.
            if (auto* intake = dynamic_cast<ReturnIntake*>(&page)) intake->open_invoice_for_return(invoice);
        },
        true);
}

std::optional<ShiftBadgeInfo> MainWindow::open_shift() const {
    // An ended session skips the lookup and shows "no shift".
    if (!SessionRegistry::is_active(current_user_)) return std::nullopt;
    try {
        const std::optional<Shift> shift = ShiftService(current_user_).get_active_shift_for_current_user();
        if (!shift) return std::nullopt;
        return ShiftBadgeInfo{shift->id, shift->username_snapshot};
    } catch (const std::exception&) {
        // No own shift, someone else's shift, or a failing lookup: all read as "no shift".
        return std::nullopt;
    }
}

void MainWindow::refresh_shift_badge() {
    header_->set_shift(open_shift());
}

void MainWindow::change_password() {
    if (!current_user_) return;
    ChangePasswordDialog dialog(auth_, current_user_, false, this);
    dialog.exec();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    apply_responsive_rules();
}

void MainWindow::apply_responsive_rules() {
    // For example, a window 1100 wide and 700 high gets a compact sidebar (below 1200) and a full
    // header (not below 650).
    sidebar_->set_compact(width() < kCompactSidebarBelowWidth);
    header_->set_compact(height() < kCompactHeaderBelowHeight);
    header_->set_shift_badge_visible(stack_->currentIndex() != kCashierPage);
}

// --- Refresh reactions ------------------------------------------------------------------------

namespace {

using Reaction = std::vector<std::pair<int, PageData>>;

Reaction product_reaction() {
    return {
        {kProductsPage, PageData::ProductList}, {kCashierPage, PageData::ProductList},
        {kStockPage, PageData::ProductList},    {kDashboardPage, PageData::Figures},
        {kReportsPage, PageData::Figures},
    };
}

Reaction inventory_reaction() {
    // The stock page appears twice: once for its product list and once for its stock history.
    Reaction targets = product_reaction();
    targets.emplace_back(kStockPage, PageData::StockHistory);
    return targets;
}

// The pages to reload, in order, after a change of this kind.
Reaction reaction_to(DataKind kind) {
    switch (kind) {
        case DataKind::Product:
            return product_reaction();
        case DataKind::Inventory:
            return inventory_reaction();
        case DataKind::Transaction:
        case DataKind::DebtPayment: {
            // Sales and debt payments reload the six inventory targets plus four more pages, ten
            // reloads in order.
            Reaction targets = inventory_reaction();
            targets.insert(targets.end(), {{kTransactionsPage, PageData::Transactions},
                                           {kMembersPage, PageData::Members},
                                           {kDebtsPage, PageData::Debts},
                                           {kCashPage, PageData::Cash}});
            return targets;
        }
        case DataKind::Member:
            return {{kMembersPage, PageData::Members},
                    {kDashboardPage, PageData::Figures},
                    {kReportsPage, PageData::Figures}};
        case DataKind::Purchasing:
            // Supplier payments in cash leave the drawer too.
            return {{kPurchasingPage, PageData::Purchasing}, {kCashPage, PageData::Cash}};
        case DataKind::Shift:
            return {{kDashboardPage, PageData::Figures}, {kCashPage, PageData::Cash}};
    }
    // Reached only for a DataKind value that the switch does not list.
    return {};
}

// Sales, debt payments and shifts move the cash of the open shift.
bool touches_shift(DataKind kind) {
    return kind == DataKind::Transaction || kind == DataKind::DebtPayment || kind == DataKind::Shift;
}

}  // namespace

void MainWindow::on_data_changed(DataKind kind) {
    for (const auto& [index, data] : reaction_to(kind)) {
        // tell_user stays false here, so a failing reload is only logged and the remaining pages
        // still reload.
        run_page_hook(index, u"page_refresh"_s, [data = data](BasePage& page) { page.reload(data); });
    }
    // The badge is refreshed after the page reloads.
    if (touches_shift(kind)) refresh_shift_badge();
}

bool MainWindow::run_page_hook(int index, const QString& context, const std::function<void(BasePage&)>& hook,
                               bool tell_user) {
    BasePage* target = page(index);
    // A missing page returns false and logs nothing.
    if (!target) return false;
    try {
        hook(*target);
        return true;
    } catch (const std::exception& error) {
        if (tell_user) {
            report_failure(this, {page_info(index).title, context}, error);
        } else {
            // Faults are logged even when the user is not told.
            user_error_message(context, error);
        }
    }
    return false;
}

// --- Logout and closing -----------------------------------------------------------------------

ApplicationController* MainWindow::find_controller() const {
    // A QPointer turns null once its controller is destroyed; the application-wide lookup is used
    // then.
    if (controller_) return controller_;
    return ApplicationController::from_application();
}

bool MainWindow::cart_open() const {
    // Pages that are not CartHolders are skipped; a single open cart blocks logout.
    for (const BasePage* each : pages_) {
        const auto* holder = dynamic_cast<const CartHolder*>(each);
        if (holder && holder->has_open_cart()) return true;
    }
    return false;
}

void MainWindow::request_logout() {
    if (logout_in_progress_) return;
    // Held for the prompts too, so a second request while one is open is ignored as well.
    logout_in_progress_ = true;
    if (cart_open()) {
        information(this, u"Logout"_s, u"Selesaikan atau kosongkan keranjang sebelum logout."_s);
        // Each early exit releases the guard. On the path that goes on, it stays set while the
        // window is torn down.
        logout_in_progress_ = false;
        return;
    }
    const bool shift_open = open_shift().has_value();
    // Asked only when a shift is open; any answer but Yes, including the default No, cancels the
    // logout.
    if (shift_open && question(this, u"Logout dengan Shift Terbuka"_s,
                               u"Shift masih terbuka dan tidak akan ditutup. Tetap logout?"_s,
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
        logout_in_progress_ = false;
        return;
    }

    ApplicationController* controller = find_controller();
    log_lifecycle(u"logout requested"_s, {{u"shift_state"_s, shift_open ? u"open"_s : u"closed"_s}});
    // Copied first because clear_sensitive_state resets current_user_, and record_logout still
    // needs the session.
    const UserRef session = current_user_;
    clear_sensitive_state();
    const bool revoked = record_logout(session);
    log_lifecycle(u"session revoked"_s, {{u"result"_s, lifecycle_flag(revoked)}});

    if (!controller) {
        // With no controller there is no login window to return to, so the application quits.
        close();
        QCoreApplication::quit();
        return;
    }
    controller->logout_to_login(this);
}

bool MainWindow::record_logout(const UserRef& session) {
    bool revoked = false;
    try {
        // A null session counts as not revoked, without calling the service.
        revoked = session && auth_.logout(session);
    } catch (const std::exception& error) {
        log_exception(u"logout"_s, error);
        // The audit row is best effort; the session itself must end regardless.
        revoked = SessionRegistry::revoke(session);
    }
    // Set even when revocation failed, so closeEvent does not record a second logout and
    // setVisible keeps the window hidden.
    logout_recorded_ = true;
    return revoked;
}

void MainWindow::clear_sensitive_state() {
    if (sensitive_state_cleared_) return;
    sensitive_state_cleared_ = true;
    // Marking the handoff here as well makes a later closeEvent skip its own logout path.
    session_handoff_ = true;
    setEnabled(false);
    // Stopping every child timer keeps periodic page work from running on cleared state.
    for (QTimer* timer : findChildren<QTimer*>())
        timer->stop();
    close_owned_windows();

    // Drops every bus connection into this window, so later announcements no longer reload its
    // pages.
    QObject::disconnect(&refresh_bus(), nullptr, this, nullptr);
    for (int index = 0; index < kPageCount; ++index) {
        run_page_hook(index, u"clear_sensitive_state"_s,
                      [](BasePage& page) { page.clear_sensitive_state(); });
    }
    // With signals blocked, anything the pages emit while being torn down goes nowhere.
    stack_->blockSignals(true);
    for (BasePage* each : pages_)
        each->blockSignals(true);
    // The caller keeps its own copy of the session for record_logout.
    current_user_.reset();
}

void MainWindow::close_owned_windows() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window == this || !window->isVisible() || !owned_by(window, this)) continue;
        // done() also ends dialogs that refuse reject(), such as the forced password change.
        if (auto* dialog = qobject_cast<QDialog*>(window)) {
            // done() also ends a dialog's exec loop, so code waiting on that dialog carries on.
            dialog->done(QDialog::Rejected);
        } else {
            window->close();
        }
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Input filters are released on every close, including after a logout.
    for (int index = 0; index < kPageCount; ++index) {
        run_page_hook(index, u"release_input_filters"_s, [](BasePage& page) {
            if (auto* owner = dynamic_cast<InputFilterOwner*>(&page)) owner->release_input_filters();
        });
    }
    // A plain close with no logout and no handoff is treated as a logout. With either flag set,
    // the logout was already recorded or the controller took over.
    if (!session_handoff_ && !logout_recorded_) {
        const UserRef session = current_user_;
        clear_sensitive_state();
        const bool revoked = record_logout(session);
        log_lifecycle(u"main window closed"_s, {{u"result"_s, lifecycle_flag(revoked)}});
    }
    event->accept();
}

void MainWindow::setVisible(bool visible) {
    // A window whose session ended stays hidden, whoever asks.
    if (visible && (logout_recorded_ || session_handoff_)) return;
    QMainWindow::setVisible(visible);
}

}  // namespace talvor::ui
