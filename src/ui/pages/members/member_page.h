/*
 * Declares the member page, a BasePage that places a toolbar, a summary card and a selection bar
 * around a MemberTable. A search edit fed through a Debouncer and a status combo feed the member
 * list, and current_status turns the combo into a MemberStatusFilter. Actions on the selected
 * member show a drawer of label and value rows for its detail, history, point ledger or debt, or
 * open the member form, the active toggle or deletion. These actions go through the MemberService
 * held by the page. The public accessors hand out the page's own child widgets and drawer.
 */
#pragma once

#include <QString>
#include <optional>

#include "services/member_service.h"
#include "ui/base_page.h"
#include "ui/page_factory.h"
#include "ui/utils/change_announcer.h"
#include "ui/pages/members/member_table.h"
#include "ui/widgets/page_controls.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace talvor::ui {

class BaseButton;
class Debouncer;
class SummaryCard;

// The "Member" page: the members with their points and spending, a member's detail, point ledger,
// purchases and debt, and the member form, status change and deletion.
class MemberPage : public BasePage {
    Q_OBJECT

  public:
    explicit MemberPage(const PageContext& context, QWidget* parent = nullptr);

    void load_page_data() override;
    void reload(PageData data) override;
    void clear_sensitive_state() override;

    MemberTable* table() const { return table_; }
    QLineEdit* search_edit() const { return search_edit_; }
    QComboBox* status_combo() const { return status_combo_; }
    // Borrowed pointer into drawer_; the page keeps ownership of the drawer.
    DetailDrawer* detail_drawer() const { return drawer_.get(); }
    QLabel* selection_label() const { return selection_label_; }
    // Runs a pending search at once.
    void apply_search();

  protected:
    void hideEvent(QHideEvent* event) override;

  private:
    void build_toolbar();
    void build_card();
    void build_selection_bar();
    void reload_members();
    void announce_change();
    MemberStatusFilter current_status() const;
    void update_selection();

    void show_detail();
    void show_history();
    void show_point_ledger();
    void show_debt();
    void show_drawer(const QString& title, const std::vector<std::pair<QString, QString>>& rows);
    void open_member_dialog(const std::optional<Member>& member);
    void toggle_active();
    void delete_selected();

    UserRef session_;
    MemberService service_;
    bool can_manage_ = false;
    // Each widget pointer starts null and is filled by the build steps.
    Debouncer* search_debouncer_ = nullptr;
    QLineEdit* search_edit_ = nullptr;
    QComboBox* status_combo_ = nullptr;
    BaseButton* add_button_ = nullptr;
    SummaryCard* active_card_ = nullptr;
    QLabel* selection_label_ = nullptr;
    BaseButton* detail_button_ = nullptr;
    BaseButton* history_button_ = nullptr;
    BaseButton* ledger_button_ = nullptr;
    BaseButton* debt_button_ = nullptr;
    BaseButton* edit_button_ = nullptr;
    BaseButton* toggle_button_ = nullptr;
    BaseButton* delete_button_ = nullptr;
    MemberTable* table_ = nullptr;
    OwnedDrawer drawer_;
    ChangeAnnouncer announcer_;
};

}  // namespace talvor::ui
