/*
 * These are small building blocks of the settings page: labels tagged with a role, the frame that
 * gives each section a title and an optional helper line, and the receipt section, which holds an
 * error line, a stored-values line and a slot for the profile editor. Also here are the theme
 * chooser and the read-only summary and about sections. The page drives ReceiptSection and
 * ThemeSection: it feeds them stored settings and reads their values back. ThemeSection previews a
 * choice at once but emits changed only for user edits, not while load runs.
 */
#include "ui/pages/settings/simple_sections.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "services/settings_service.h"
#include "ui/dialogs/dialog_form.h"
#include "ui/styles/theme.h"
#include "ui/widgets/base_card.h"
#include "ui/widgets/brand_header.h"
#include "utils/app_metadata.h"
#include "utils/logging.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

// A value the user may select and copy (a folder to open, a version to report).
QLabel* value_label(const QString& text, QWidget* parent) {
    // Selectable by mouse and keyboard, so a path or version can be copied.
    QLabel* label = wrapped_label(text, parent);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

}  // namespace

// Sets the "role" dynamic property; this file uses it with sectionTitle and helper.
QLabel* role_label(const QString& text, const QString& role, QWidget* parent) {
    QLabel* label = wrapped_label(text, parent);
    label->setProperty("role", role);
    return label;
}

// body is reparented into the frame. An empty line adds no helper label, and the final stretch
// keeps short sections at the top of their scroll area.
QWidget* section_frame(const QString& title, const QString& line, QWidget* body, QWidget* parent) {
    auto* frame = new QWidget(parent);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* heading = role_label(title, u"sectionTitle"_s, frame);
    heading->setObjectName(u"settingsSectionTitle"_s);
    layout->addWidget(heading);
    if (!line.isEmpty()) layout->addWidget(role_label(line, u"helper"_s, frame));
    body->setParent(frame);
    layout->addWidget(body);
    layout->addStretch(1);
    return frame;
}

// The error label is hidden until show_error. The stored-values line stays until an editor is
// installed, and slot_ receives that editor.
ReceiptSection::ReceiptSection(QWidget* parent) : QWidget(parent) {
    setObjectName(u"receiptSection"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    error_label_ = wrapped_label({}, this);
    error_label_->setObjectName(u"receiptValidationLabel"_s);
    error_label_->setStyleSheet(u"color: %1;"_s.arg(get_theme().danger));
    error_label_->hide();
    layout->addWidget(error_label_);
    stored_label_ = role_label({}, u"helper"_s, this);
    stored_label_->setObjectName(u"receiptStoredLabel"_s);
    layout->addWidget(stored_label_);
    // The receipt profile editor with its live preview is placed here.
    slot_ = new QVBoxLayout();
    slot_->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(slot_);
}

void ReceiptSection::show_error(const QString& message) {
    error_label_->setText(message);
    error_label_->show();
}

void ReceiptSection::hide_error() {
    error_label_->clear();
    error_label_->hide();
}

// Only the stored-values line is hidden; the error label stays available for validation messages.
void ReceiptSection::editor_installed() {
    stored_label_->hide();
}

// Any receipt_show_logo other than "0" reads as yes, even a missing key, and an empty active
// profile reads "bawaan". Width "32", logo "0" and no profile give "Lebar struk: 32 karakter ·
// Logo pada struk: tidak · Profil aktif: bawaan".
void ReceiptSection::show_stored_values(const SettingsMap& settings) {
    const QString profile = settings.value(u"receipt_active_profile"_s);
    stored_label_->setText(u"Lebar struk: %1 karakter · Logo pada struk: %2 · Profil aktif: %3"_s.arg(
        settings.value(u"receipt_width"_s),
        settings.value(u"receipt_show_logo"_s) == u"0"_s ? u"tidak"_s : u"ya"_s,
        profile.isEmpty() ? u"bawaan"_s : profile));
}

ThemeSection::ThemeSection(QWidget* parent) : QWidget(parent) {
    setObjectName(u"themeSection"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* card = new BaseCard({}, this);
    auto* form = new QFormLayout();
    combo_ = new QComboBox(card);
    combo_->setObjectName(u"themeCombo"_s);
    combo_->setMinimumHeight(40);
    for (const QString& mode : ThemeManager::available_themes())
        combo_->addItem(ThemeManager::display_name(mode), mode);
    form->addRow(wrapped_label(u"Tema Tampilan"_s, card), combo_);
    card->body_layout()->addLayout(form);
    card->body_layout()->addWidget(role_label(
        u"Barcode scanner HID bekerja seperti keyboard. Printer thermal memerlukan driver resmi produsennya."_s,
        u"helper"_s, card));
    layout->addWidget(card);
    connect(combo_, &QComboBox::currentIndexChanged, this, [this] {
        // Changes made by load are neither applied nor reported.
        if (loading_) return;
        // A preview: the choice is kept only when the settings are saved.
        if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) apply_theme(*app, theme());
        emit changed();
    });
}

// A stored mode not in the list falls back to the first available theme.
void ThemeSection::load(const QString& theme_mode) {
    loading_ = true;
    const int index = combo_->findData(theme_mode);
    combo_->setCurrentIndex(index >= 0 ? index : 0);
    loading_ = false;
}

QString ThemeSection::theme() const {
    // Returns the mode stored as item data, not the display name shown in the list.
    return combo_->currentData().toString();
}

QWidget* build_summary_section(QWidget* parent) {
    auto* card = new BaseCard({}, parent);
    card->setObjectName(u"summarySection"_s);
    card->body_layout()->addWidget(wrapped_label(
        u"Pengaturan persisten khusus belum tersedia di halaman ini. Aturan member, poin, promo, "
        u"dan harga tetap dikelola melalui fitur existing terkait."_s,
        card));
    card->body_layout()->addWidget(
        role_label(u"Tidak ada nilai yang disimpan otomatis dari ringkasan ini. "
                   u"Perhitungan poin, promo, dan harga member tidak diubah."_s,
                   u"helper"_s, card));
    return card;
}

// If the schema version cannot be read, the failure is logged and the row shows "-" instead of a
// number.
QWidget* build_about_section(const SettingsService& settings, QWidget* parent) {
    auto* widget = new QWidget(parent);
    widget->setObjectName(u"aboutSection"_s);
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(new BrandHeader(false, widget));

    QString schema = u"-"_s;
    try {
        schema = u"v"_s + QString::number(settings.active_schema_version());
    } catch (const std::exception& error) {
        log_exception(u"about_schema_version"_s, error);
    }
    const AppPaths& paths = settings.paths();
    auto* card = new BaseCard({}, widget);
    auto* form = new QFormLayout();
    form->setSpacing(8);
    const std::pair<QString, QString> rows[] = {
        {u"Nama Aplikasi"_s, PRODUCT_NAME},
        {u"Versi"_s, PRODUCT_VERSION},
        {u"Channel"_s, RELEASE_CHANNEL},
        {u"Build"_s, build_number()},
        {u"Publisher"_s, PUBLISHER},
        {u"Schema Aktif"_s, schema},
        {u"Schema Didukung"_s, u"v"_s + QString::number(MAX_SCHEMA_VERSION)},
        {u"Lokasi Data"_s, paths.data_dir()},
        {u"Lokasi Backup"_s, paths.backups_dir()},
        {u"Lokasi Log"_s, paths.logs_dir()},
    };
    // Each value label is named after its row, for example "about_Versi".
    for (const auto& [label, value] : rows) {
        QLabel* shown = value_label(value, card);
        shown->setObjectName(u"about_"_s + label);
        form->addRow(wrapped_label(label, card), shown);
    }
    card->body_layout()->addLayout(form);
    layout->addWidget(card);
    return widget;
}

}  // namespace talvor::ui
