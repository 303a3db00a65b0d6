#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

#include "models/settings_model.h"
#include "services/receipt_profiles.h"
#include "services/receipt_service.h"
#include "ui/pages/settings/receipt_settings_editor.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace talvor::ui {

class Debouncer;
class ReceiptPaperView;

// The receipt profiles of "Printer & Struk": the list, every field of the chosen profile and a live
// preview of a sample receipt on that profile. Nothing is stored here; the page saves what
// receipt_values() gives together with the other sections.
class ReceiptProfileEditor : public QWidget, public ReceiptSettingsEditor {
    Q_OBJECT

  public:
    using LogoResolver = std::function<QString(const QString&)>;

    explicit ReceiptProfileEditor(LogoResolver resolve_logo, QWidget* parent = nullptr);

    void load_receipt_settings(const SettingsMap& settings) override;
    QString validation_message() const override;
    SettingsMap receipt_values() const override;
    void set_change_callback(std::function<void()> callback) override;

    const std::vector<ReceiptProfile>& profiles() const { return profiles_; }
    const ReceiptProfile& edited_profile() const { return profiles_.at(current_); }
    QString active_profile_id() const { return active_id_; }

    // Chooses the profile shown in the form.
    void edit_profile(int index);
    void add_profile();
    void duplicate_profile();
    // Refused for the last profile; false then.
    bool delete_profile();
    // The edited profile becomes the one printed with, and the only default.
    void make_active();
    void restore_defaults();

    // Redraws the preview now instead of after the pause that follows typing.
    void refresh_preview();
    // The sample receipt text as the edited profile's width writes it, before the profile's filter.
    QString sample_text() const;
    // Asks, then prints the sample on the edited profile's printer; false when nothing was printed.
    bool test_print();
    // Asks for a file and writes the preview there; the path, empty when cancelled or failed.
    QString export_pdf();

    ReceiptPaperView* preview() const { return preview_; }
    QLabel* preview_caption() const { return caption_; }
    QLabel* problem_label() const { return problem_label_; }
    QComboBox* profile_combo() const { return profile_combo_; }

    // Fixed sale values of the preview; never read from or written to the sales.
    static ReceiptRequest sample_request();

  signals:
    // "Edit Identitas Toko": the page opens the identity section.
    void identity_requested();

  private:
    QWidget* build_profile_bar();
    QWidget* build_form();
    QWidget* build_preview();
    void fill_profile_combo();
    void show_profile();
    void read_form();
    void edited();
    void profiles_changed();
    // The settings the sample is written and presented with: the stored ones at the profile's width.
    SettingsMap sample_settings(const ReceiptProfile& profile) const;
    QString sample_logo(const ReceiptProfile& profile) const;

    LogoResolver resolve_logo_;
    std::function<void()> on_change_;
    SettingsMap settings_;
    std::vector<ReceiptProfile> profiles_;
    QString active_id_;
    int current_ = 0;
    bool filling_ = false;

    QComboBox* profile_combo_ = nullptr;
    QLabel* active_label_ = nullptr;
    QLineEdit* name_edit_ = nullptr;
    QLineEdit* title_edit_ = nullptr;
    QComboBox* paper_combo_ = nullptr;
    QDoubleSpinBox* custom_width_spin_ = nullptr;
    std::vector<QDoubleSpinBox*> margin_spins_;
    std::vector<QComboBox*> choice_combos_;
    std::vector<QCheckBox*> switches_;
    QCheckBox* default_printer_check_ = nullptr;
    QComboBox* printer_combo_ = nullptr;
    QLabel* problem_label_ = nullptr;
    QSpinBox* zoom_spin_ = nullptr;
    QLabel* caption_ = nullptr;
    ReceiptPaperView* preview_ = nullptr;
    Debouncer* preview_pause_ = nullptr;
};

}  // namespace talvor::ui
