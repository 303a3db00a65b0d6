#pragma once

#include <QString>
#include <QWidget>
#include <functional>

#include "models/settings_model.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace talvor::ui {

class BaseButton;

// "Identitas Toko": the store's name, address, telephone and receipt footer, and its logo.
class StoreSection : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kNameLimit = 80;
    static constexpr int kAddressLimit = 160;
    static constexpr int kPhoneLimit = 40;
    static constexpr int kFooterLimit = 240;

    // `resolve_logo` turns a stored logo path into the file it designates.
    StoreSection(std::function<QString(const QString&)> resolve_logo, QWidget* parent = nullptr);

    // Fills the fields from the settings without announcing a change.
    void load(const SettingsMap& settings);
    // The identity as typed (not trimmed): store_name, store_address, store_phone, receipt_footer,
    // receipt_logo_path.
    SettingsMap values() const;
    void set_logo_path(const QString& path);

    void choose_logo();
    void clear_logo();

    QLineEdit* name_edit() const { return name_edit_; }
    QLineEdit* address_edit() const { return address_edit_; }
    QLineEdit* phone_edit() const { return phone_edit_; }
    QPlainTextEdit* footer_edit() const { return footer_edit_; }
    QLineEdit* logo_path_edit() const { return logo_path_edit_; }
    QLabel* logo_preview() const { return logo_preview_; }

  signals:
    void changed();

  private:
    void limit_footer();
    void refresh_preview();

    std::function<QString(const QString&)> resolve_logo_;
    bool loading_ = false;
    QLineEdit* name_edit_ = nullptr;
    QLineEdit* address_edit_ = nullptr;
    QLineEdit* phone_edit_ = nullptr;
    QPlainTextEdit* footer_edit_ = nullptr;
    QLabel* logo_preview_ = nullptr;
    QLineEdit* logo_path_edit_ = nullptr;
};

}  // namespace talvor::ui
