#pragma once

#include <QString>
#include <QWidget>

#include "models/settings_model.h"

class QComboBox;
class QLabel;
class QVBoxLayout;

namespace talvor {
class SettingsService;
}

namespace talvor::ui {

// A word-wrapped plain-text line in a label role of the theme ("helper", "sectionTitle").
QLabel* role_label(const QString& text, const QString& role, QWidget* parent);

// A section page: its upper-case title and the line below it, then `body`.
QWidget* section_frame(const QString& title, const QString& line, QWidget* body, QWidget* parent);

// "Printer & Struk": the validation line and the place of the receipt profile editor. Until an editor
// is installed it shows the stored receipt values, which a save carries over unchanged.
class ReceiptSection : public QWidget {
    Q_OBJECT

  public:
    explicit ReceiptSection(QWidget* parent = nullptr);

    QVBoxLayout* editor_slot() const { return slot_; }
    QLabel* error_label() const { return error_label_; }
    void show_error(const QString& message);
    void hide_error();
    // Hides the stored-values summary once the editor takes the slot.
    void editor_installed();
    void show_stored_values(const SettingsMap& settings);

  private:
    QLabel* error_label_ = nullptr;
    QLabel* stored_label_ = nullptr;
    QVBoxLayout* slot_ = nullptr;
};

// "Tampilan & Perangkat": the theme choice, applied at once as a preview.
class ThemeSection : public QWidget {
    Q_OBJECT

  public:
    explicit ThemeSection(QWidget* parent = nullptr);

    // Selects the stored theme; a name that is not offered selects the first entry.
    void load(const QString& theme_mode);
    QString theme() const;
    QComboBox* theme_combo() const { return combo_; }

  signals:
    void changed();

  private:
    QComboBox* combo_ = nullptr;
    bool loading_ = false;
};

// "Ringkasan" of the group "Member dan Harga": information only.
QWidget* build_summary_section(QWidget* parent);

// "Tentang": the brand, the version and the folders in use.
QWidget* build_about_section(const SettingsService& settings, QWidget* parent);

}  // namespace talvor::ui
