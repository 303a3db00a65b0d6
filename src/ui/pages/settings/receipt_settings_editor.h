#pragma once

#include <functional>

#include "models/settings_model.h"

namespace talvor::ui {

// What the settings page asks of the receipt profile editor placed in "Printer & Struk" (see
// SettingsPage::install_receipt_editor). The editor widget implements it beside QWidget.
class ReceiptSettingsEditor {
  public:
    virtual ~ReceiptSettingsEditor() = default;
    // Fills the editor from the stored settings.
    virtual void load_receipt_settings(const SettingsMap& settings) = 0;
    // The messages that block saving, separated by blanks; empty when the values may be saved.
    virtual QString validation_message() const = 0;
    // receipt_profiles, receipt_active_profile, receipt_width and receipt_show_logo as they are to be
    // saved.
    virtual SettingsMap receipt_values() const = 0;
    // The editor calls this after every edit, so the save bar follows.
    virtual void set_change_callback(std::function<void()> callback) = 0;
};

}  // namespace talvor::ui
