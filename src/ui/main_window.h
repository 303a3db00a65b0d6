#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "access/user_session.h"
#include "ui/base_page.h"
#include "ui/header.h"
#include "ui/page_factory.h"

class QStackedWidget;

namespace talvor {
class AuthService;
}

namespace talvor::ui {

class ApplicationController;
class Sidebar;

// The window of one login: the sidebar, the header and the twelve pages. Pages the user may not open
// are empty placeholders, so none of their code runs for that user. Logout and closing both clear
// the sensitive state first; a window that was logged out never shows again.
class MainWindow : public QMainWindow {
    Q_OBJECT

  public:
    static constexpr int kCompactSidebarBelowWidth = 1200;
    static constexpr int kCompactHeaderBelowHeight = 650;

    MainWindow(UserRef session, const AuthService& auth, ApplicationController* controller = nullptr,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    // Opens a page from the sidebar (an empty title means the page's own). False when refused.
    bool change_page(int index, const QString& title = {});
    void request_logout();
    void change_password();
    bool can_open_page(int index) const;
    // The page a new session opens on.
    std::optional<int> landing_page() const;
    // The transaction history's way into a return of this invoice.
    void open_return_page(const QString& invoice);

    // Blanks everything sensitive on screen and disconnects the window; runs once.
    void clear_sensitive_state();
    // The controller replaces this window by a login window: its close is no user logout.
    void mark_handed_off() { session_handoff_ = true; }
    void refresh_shift_badge();

    const UserRef& current_user() const { return current_user_; }
    BasePage* page(int index) const;
    int current_page() const;
    Sidebar* sidebar() const { return sidebar_; }
    Header* header() const { return header_; }
    bool logout_recorded() const { return logout_recorded_; }
    bool session_handoff() const { return session_handoff_; }
    bool logout_in_progress() const { return logout_in_progress_; }
    bool sensitive_state_cleared() const { return sensitive_state_cleared_; }

    void setVisible(bool visible) override;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void build_layout();
    void build_pages();
    void connect_page(BasePage* page);
    void subscribe_bus();
    void apply_responsive_rules();
    void show_page(int index, const QString& title);
    std::optional<ShiftBadgeInfo> open_shift() const;
    ApplicationController* find_controller() const;
    void close_owned_windows();
    // Records the logout of the session (audit "LOGOUT" and revocation); true when it was active.
    bool record_logout(const UserRef& session);

    void on_data_changed(DataKind kind);
    // A page holding a cart that blocks logout.
    bool cart_open() const;
    // Runs a page hook; whatever escapes is logged under `context` and the shell carries on.
    // With `tell_user` the error is also shown, as the page would have shown it.
    bool run_page_hook(int index, const QString& context, const std::function<void(BasePage&)>& hook,
                       bool tell_user = false);

    UserRef current_user_;
    const AuthService& auth_;
    QPointer<ApplicationController> controller_;
    std::array<BasePage*, kPageCount> pages_{};
    Sidebar* sidebar_ = nullptr;
    Header* header_ = nullptr;
    QStackedWidget* stack_ = nullptr;

    bool logout_recorded_ = false;
    bool session_handoff_ = false;
    bool logout_in_progress_ = false;
    bool sensitive_state_cleared_ = false;
};

}  // namespace talvor::ui
