#pragma once

#include <QPointer>
#include <QWidget>
#include <optional>

#include "access/user_session.h"
#include "models/user_management_model.h"
#include "services/supervisor_authorization_service.h"
#include "services/user_management_service.h"
#include "ui/widgets/record_table_model.h"

class QLabel;
class QTableView;

namespace talvor {
class AuthService;
}

namespace talvor::ui {

class BaseButton;
class StatusBadge;

// "Pengguna & Akses": the signed-in account, the user list with the selected user's card and actions,
// and, for administrators who manage it, their own Supervisor PIN.
class UsersSection : public QWidget {
    Q_OBJECT

  public:
    UsersSection(UserRef session, const AuthService* auth, QWidget* parent = nullptr);

    // Reloads the list (keeping the selected user when still listed) and the PIN card.
    void reload();
    void clear_sensitive_state();

    QTableView* table() const { return table_; }
    const RecordTableModel<UserListEntry>& model() const { return *model_; }
    const UserListEntry* selected_user() const;
    void select_user(std::int64_t user_id);

    void change_own_password();
    void add_user();
    void reset_password();
    void toggle_active();
    void manage_pin();

  private:
    void build_header();
    void build_table();
    void build_selected_card();
    void build_pin_card();
    void update_selected_card();
    void refresh_pin_card();

    UserRef session_;
    const AuthService* auth_;
    UserManagementService service_;
    SupervisorAuthorizationService pin_service_;
    bool can_manage_pin_ = false;

    RecordTableModel<UserListEntry>* model_ = nullptr;
    QTableView* table_ = nullptr;
    QLabel* selected_title_ = nullptr;
    QLabel* selected_details_ = nullptr;
    BaseButton* reset_button_ = nullptr;
    BaseButton* toggle_button_ = nullptr;
    QWidget* pin_card_ = nullptr;
    StatusBadge* pin_badge_ = nullptr;
    QLabel* pin_status_ = nullptr;
    QLabel* pin_updated_ = nullptr;
    BaseButton* pin_button_ = nullptr;
};

}  // namespace talvor::ui
