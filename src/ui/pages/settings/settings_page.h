#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "access/user_session.h"
#include "models/settings_model.h"
#include "services/settings_service.h"
#include "ui/base_page.h"
#include "ui/page_factory.h"

class QComboBox;
class QLabel;
class QStackedWidget;

namespace talvor {
class AuthService;
}

namespace talvor::ui {

class BackupSection;
class UpdateSection;
class BaseButton;
class ReceiptSection;
class ReceiptSettingsEditor;
class StoreSection;
class ThemeSection;
class UsersSection;

// "Pengaturan": groups and sections chosen from two lists. Store identity, receipt and theme are
// collected and saved together with one button; users, the Supervisor PIN and backups act at once
// through their own services.
class SettingsPage : public BasePage {
    Q_OBJECT

  public:
    // What the save bar compares with the last saved state.
    struct EditableState {
        SettingsMap identity;  // name, address, phone, footer, logo path, as typed
        SettingsMap receipt;   // profiles, active profile, width, logo switch
        QString theme;
        bool operator==(const EditableState&) const = default;
    };

    struct Section {
        QString group;
        QString name;
    };
    static const std::vector<Section>& sections();

    explicit SettingsPage(const PageContext& context, QWidget* parent = nullptr);

    void load_page_data() override { load_data(); }
    void clear_sensitive_state() override;

    // Fills every section from the stored settings and takes the saved snapshot. Does nothing
    // without "settings.manage".
    void load_data();
    // Validates and saves identity, receipt and theme in one go; false when nothing was saved.
    bool save_settings();
    void cancel_changes();
    void backup_database();
    void restore_database();

    // Shows the section and selects its group and name in the lists.
    void open_section(const QString& name);
    QString current_section() const;
    bool has_unsaved_changes() const;

    // Places the receipt profile editor in "Printer & Struk"; `editor` must also implement
    // ReceiptSettingsEditor. The page keeps ownership.
    void install_receipt_editor(QWidget* editor);

    QComboBox* group_combo() const { return group_combo_; }
    QComboBox* section_combo() const { return section_combo_; }
    QWidget* save_bar() const { return save_bar_; }
    QLabel* save_status_label() const { return save_status_; }
    BaseButton* save_button() const { return save_button_; }
    BaseButton* cancel_button() const { return cancel_button_; }
    StoreSection* store_section() const { return store_; }
    ReceiptSection* receipt_section() const { return receipt_; }
    ThemeSection* theme_section() const { return theme_; }
    UsersSection* users_section() const { return users_; }
    BackupSection* backup_section() const { return backup_; }
    UpdateSection* update_section() const { return update_; }

  private:
    void build_navigation();
    void build_sections();
    void build_save_bar();
    void fill_section_list(const QString& group);
    void show_section(const QString& name);
    EditableState current_state() const;
    SettingsMap receipt_values() const;
    void refresh_save_bar();
    void return_to_login();

    UserRef session_;
    const AuthService* auth_ = nullptr;
    SettingsService settings_;
    bool can_manage_ = false;
    std::optional<EditableState> saved_;
    SettingsMap stored_receipt_;  // carried over unchanged while no editor is installed
    ReceiptSettingsEditor* receipt_editor_ = nullptr;
    bool syncing_lists_ = false;

    QComboBox* group_combo_ = nullptr;
    QComboBox* section_combo_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QStringList stack_names_;
    QWidget* save_bar_ = nullptr;
    QLabel* save_status_ = nullptr;
    BaseButton* save_button_ = nullptr;
    BaseButton* cancel_button_ = nullptr;
    StoreSection* store_ = nullptr;
    ReceiptSection* receipt_ = nullptr;
    ThemeSection* theme_ = nullptr;
    UsersSection* users_ = nullptr;
    BackupSection* backup_ = nullptr;
    UpdateSection* update_ = nullptr;
};

}  // namespace talvor::ui
