/*
 * Builds the settings page: a group list and a section list choose a page in a stacked widget, and
 * a save bar serves the three saved sections. The identity, receipt and theme values are gathered
 * into an EditableState. load_data and save_settings keep a snapshot of it in saved_, and every
 * change notification compares the current state with that snapshot to enable Save and Cancel. The
 * receipt values come from the installed ReceiptSettingsEditor when there is one; otherwise
 * stored_receipt_ is carried over unchanged. The update, users and backup sections exist only with
 * "settings.manage" and act at once through their own services.
 */
#include "ui/pages/settings/settings_page.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "access/permission_service.h"
#include "ui/application_controller.h"
#include "ui/pages/settings/backup_section.h"
#include "ui/pages/settings/data_check_section.h"
#include "ui/pages/settings/receipt_profile_editor.h"
#include "ui/pages/settings/receipt_settings_editor.h"
#include "ui/pages/settings/simple_sections.h"
#include "ui/pages/settings/store_section.h"
#include "ui/pages/settings/tab_order.h"
#include "ui/pages/settings/update_section.h"
#include "ui/pages/settings/users_section.h"
#include "ui/styles/theme.h"
#include "ui/utils/dialog_seam.h"
#include "ui/utils/report_failure.h"
#include "ui/widgets/base_button.h"
#include "utils/logging.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

const QString kTitle = u"Pengaturan"_s;
const QString kStoreSection = u"Identitas Toko"_s;
const QString kReceiptSection = u"Printer & Struk"_s;
const QString kThemeSection = u"Tampilan & Perangkat"_s;
const QString kUsersSection = u"Pengguna & Akses"_s;
const QString kBackupSection = u"Backup & Restore"_s;
const QString kUpdateSection = u"Bantuan & Update"_s;
// Only these sections show the save bar (see show_section). The other sections act at once, so the
// bar is hidden there.
const QStringList kSavedSections{kStoreSection, kReceiptSection, kThemeSection};
// These are the four keys the receipt editor owns. pick narrows both the editor's values and the
// stored settings to them, so any extra key the editor returns never counts as a change.
const QStringList kReceiptKeys{u"receipt_profiles"_s, u"receipt_active_profile"_s, u"receipt_width"_s,
                               u"receipt_show_logo"_s};

// Copies exactly the listed keys. A key missing from settings is still inserted, with a
// default-constructed value, so the stored and edited maps always have the same keys and compare
// fairly.
SettingsMap pick(const SettingsMap& settings, const QStringList& keys) {
    SettingsMap picked;
    for (const QString& key : keys)
        picked.insert(key, settings.value(key));
    return picked;
}

}  // namespace

// The order here sets the order of the groups (by first appearance) and the order of the sections
// within each group. Each name must equal the one given to add in build_sections, or show_section
// finds no page for it.
const std::vector<SettingsPage::Section>& SettingsPage::sections() {
    static const std::vector<Section> all{
        {u"Toko"_s, kStoreSection},        {u"Operasional"_s, kReceiptSection},
        {u"Operasional"_s, kThemeSection}, {u"Operasional"_s, kUpdateSection},
        {u"Member dan Harga"_s, u"Ringkasan"_s},
        {u"Keamanan"_s, kUsersSection},    {u"Sistem"_s, kBackupSection},
        {u"Sistem"_s, u"Tentang"_s},
    };
    return all;
}

// can_manage_ is read before build_sections, which creates the update, users and backup sections
// only with it. The editor is installed after build_sections because it goes into receipt_'s slot.
// open_section runs last, once the lists and the stack are filled.
SettingsPage::SettingsPage(const PageContext& context, QWidget* parent)
    : BasePage(parent), session_(context.session), auth_(context.auth), settings_(context.session) {
    setObjectName(u"settingsPage"_s);
    can_manage_ = PermissionService::has_permission(session_, u"settings.manage");

    auto* heading = new QLabel(kTitle, this);
    heading->setTextFormat(Qt::PlainText);
    heading->setProperty("role", u"pageTitle"_s);
    page_layout()->addWidget(heading);
    auto* line = new QLabel(u"Pilih kelompok dan bagian. Perubahan tidak disimpan otomatis."_s, this);
    line->setTextFormat(Qt::PlainText);
    line->setProperty("role", u"helper"_s);
    page_layout()->addWidget(line);

    build_navigation();
    build_sections();
    build_save_bar();
    if (can_manage_) {
        // The editor is created without a parent; install_receipt_editor reparents it by adding it
        // to the receipt section's layout.
        auto* editor = new ReceiptProfileEditor(
            [this](const QString& path) { return settings_.resolve_logo_path(path); });
        connect(editor, &ReceiptProfileEditor::identity_requested, this,
                [this] { open_section(kStoreSection); });
        install_receipt_editor(editor);
    }
    apply_layout_tab_order(this);
    open_section(kStoreSection);
}

void SettingsPage::build_navigation() {
    auto* row = new QHBoxLayout();
    row->setSpacing(10);
    group_combo_ = new QComboBox(this);
    group_combo_->setObjectName(u"settingsGroupCombo"_s);
    section_combo_ = new QComboBox(this);
    section_combo_->setObjectName(u"settingsSectionCombo"_s);
    for (QComboBox* combo : {group_combo_, section_combo_}) {
        combo->setMinimumHeight(40);
        combo->setMinimumWidth(220);
    }
    // findText keeps each group once, so the eight sections give five groups: Toko, Operasional,
    // Member dan Harga, Keamanan and Sistem.
    for (const Section& section : sections()) {
        if (group_combo_->findText(section.group) < 0) group_combo_->addItem(section.group);
    }
    auto* group_label = new QLabel(u"Kelompok"_s, this);
    auto* section_label = new QLabel(u"Bagian"_s, this);
    group_label->setBuddy(group_combo_);
    section_label->setBuddy(section_combo_);
    row->addWidget(group_label);
    row->addWidget(group_combo_);
    row->addSpacing(12);
    row->addWidget(section_label);
    row->addWidget(section_combo_);
    row->addStretch(1);
    page_layout()->addLayout(row);

    // A new group refills the section list quietly. Adding the first item to the emptied list
    // makes it current, so the handler then shows that first section.
    connect(group_combo_, &QComboBox::currentTextChanged, this, [this](const QString& group) {
        if (syncing_lists_) return;
        fill_section_list(group);
        show_section(section_combo_->currentText());
    });
    // clear() emits an empty text while the list is refilled; that text is ignored here.
    connect(section_combo_, &QComboBox::currentTextChanged, this, [this](const QString& name) {
        if (!syncing_lists_ && !name.isEmpty()) show_section(name);
    });
}

void SettingsPage::fill_section_list(const QString& group) {
    // The flag is restored rather than reset to false. open_section calls this while it is already
    // syncing, and the lists must stay quiet until open_section has selected the section itself.
    const bool was_syncing = syncing_lists_;
    syncing_lists_ = true;
    section_combo_->clear();
    for (const Section& section : sections()) {
        if (section.group == group) section_combo_->addItem(section.name);
    }
    syncing_lists_ = was_syncing;
}

void SettingsPage::build_sections() {
    stack_ = new QStackedWidget(this);
    stack_->setObjectName(u"settingsStack"_s);
    // Each section scrolls on its own, so a long one (the users) never makes a short one scroll.
    const auto add = [this](const QString& name, QWidget* page) {
        auto* scroll = new QScrollArea(stack_);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        // Tab goes from the lists straight into the section; the scroll area follows the focus.
        scroll->setFocusPolicy(Qt::NoFocus);
        scroll->setWidget(page);
        stack_names_.append(name);
        stack_->addWidget(scroll);
    };

    store_ = new StoreSection([this](const QString& path) { return settings_.resolve_logo_path(path); });
    add(kStoreSection,
        section_frame(u"IDENTITAS TOKO"_s,
                      u"Informasi ini dipakai pada header aplikasi dan struk sesuai pengaturan."_s, store_,
                      stack_));
    receipt_ = new ReceiptSection();
    add(kReceiptSection,
        section_frame(u"PRINTER & STRUK"_s,
                      u"Pilih printer, kertas, profil, dan lihat hasil struk sebelum mencetak."_s, receipt_,
                      stack_));
    theme_ = new ThemeSection();
    add(kThemeSection,
        section_frame(u"TAMPILAN DAN PERANGKAT"_s,
                      u"Tema tetap TALVOR Dark. Scanner dan printer memakai driver perangkat existing."_s,
                      theme_, stack_));
    if (can_manage_) {
        update_ = new UpdateSection(session_, settings_.paths());
        // The installer runs once the program has quit the normal way.
        connect(update_, &UpdateSection::quit_requested, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    }
    // Without the right, the section is an empty page, so the navigation can still list it.
    add(kUpdateSection, update_ ? section_frame(u"BANTUAN DAN UPDATE"_s,
                                                u"Panduan operasional serta pemeriksaan update resmi."_s, update_,
                                                stack_)
                                : new QWidget(stack_));
    add(u"Ringkasan"_s, section_frame(u"MEMBER DAN HARGA"_s, {}, build_summary_section(nullptr), stack_));
    // No page code runs for an account without the right: the sections that act at once need a session
    // that holds it.
    if (can_manage_) {
        users_ = new UsersSection(session_, auth_);
        backup_ = new BackupSection(session_, settings_.paths());
        // A restore replaces the database, so the page leaves for the login window instead of
        // showing stale data.
        connect(backup_, &BackupSection::database_restored, this, &SettingsPage::return_to_login);
    }
    add(kUsersSection,
        users_ ? section_frame(u"PENGGUNA & AKSES"_s, {}, users_, stack_) : new QWidget(stack_));
    QWidget* database_body = nullptr;
    // The backup and the data check share one page; the data check is built only when the backup
    // section exists, that is, with the right.
    if (backup_) {
        // The database section: backups, restore, and the check of the figures against their ledgers.
        database_body = new QWidget();
        auto* database_layout = new QVBoxLayout(database_body);
        database_layout->setContentsMargins(0, 0, 0, 0);
        database_layout->setSpacing(12);
        database_layout->addWidget(backup_);
        database_layout->addWidget(new DataCheckSection(session_, database_body));
    }
    add(kBackupSection,
        database_body ? section_frame(u"BACKUP DAN RESTORE"_s,
                                      u"Backup membuat salinan tambahan. Restore mengganti database aktif "
                                      u"setelah validasi dan konfirmasi."_s,
                                      database_body, stack_)
                      : new QWidget(stack_));
    add(u"Tentang"_s, section_frame(u"TENTANG"_s, {}, build_about_section(settings_, nullptr), stack_));

    page_layout()->addWidget(stack_, 1);

    // Only the store and theme sections are connected here. The receipt editor reports its changes
    // through set_change_callback in install_receipt_editor.
    connect(store_, &StoreSection::changed, this, &SettingsPage::refresh_save_bar);
    connect(theme_, &ThemeSection::changed, this, &SettingsPage::refresh_save_bar);
}

void SettingsPage::build_save_bar() {
    save_bar_ = new QWidget(this);
    save_bar_->setObjectName(u"settingsSaveBar"_s);
    auto* row = new QHBoxLayout(save_bar_);
    row->setContentsMargins(0, 0, 0, 0);
    save_status_ = new QLabel(save_bar_);
    save_status_->setObjectName(u"settingsSaveStatus"_s);
    save_status_->setTextFormat(Qt::PlainText);
    // Named, or the word "Batalkan" would give it the delete icon; the back arrow reads as undo.
    cancel_button_ = new BaseButton(u"Batalkan Perubahan"_s, u"secondary"_s, u"return"_s, save_bar_);
    cancel_button_->setObjectName(u"settingsCancelButton"_s);
    save_button_ = new BaseButton(u"Simpan Pengaturan"_s, u"primary"_s, {}, save_bar_);
    save_button_->setObjectName(u"settingsSaveButton"_s);
    save_button_->setToolTip(u"Simpan Pengaturan (Ctrl+S)"_s);
    row->addWidget(save_status_, 1);
    row->addWidget(cancel_button_);
    row->addWidget(save_button_);
    page_layout()->addWidget(save_bar_);
    connect(save_button_, &QPushButton::clicked, this, [this] { save_settings(); });
    // Ctrl+S saves from any field, without tabbing through the logo buttons to the bar.
    auto* save_shortcut = new QShortcut(QKeySequence::Save, this);
    save_shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(save_shortcut, &QShortcut::activated, this, [this] {
        // The shortcut is ignored on sections without the save bar, and when nothing has changed
        // (the button is then disabled).
        if (save_bar_->isVisible() && save_button_->isEnabled()) save_settings();
    });
    connect(cancel_button_, &QPushButton::clicked, this, &SettingsPage::cancel_changes);
    refresh_save_bar();
}

// Unknown names do nothing. syncing_lists_ keeps both combo handlers from reacting to the changes
// made here, so show_section runs only once. For example, "Printer & Struk" selects Operasional,
// fills Printer & Struk, Tampilan & Perangkat and Bantuan & Update, then selects the first of
// these.
void SettingsPage::open_section(const QString& name) {
    const auto found = std::find_if(sections().begin(), sections().end(),
                                    [&name](const Section& section) { return section.name == name; });
    if (found == sections().end()) return;
    syncing_lists_ = true;
    group_combo_->setCurrentText(found->group);
    fill_section_list(found->group);
    section_combo_->setCurrentText(found->name);
    syncing_lists_ = false;
    show_section(found->name);
}

// A name with no page leaves the stack and the bar as they are.
void SettingsPage::show_section(const QString& name) {
    const qsizetype index = stack_names_.indexOf(name);
    if (index < 0) return;
    stack_->setCurrentIndex(static_cast<int>(index));
    save_bar_->setVisible(kSavedSections.contains(name));
}

QString SettingsPage::current_section() const {
    // QStringList::value gives an empty string when the stack has no current page (index -1).
    return stack_names_.value(stack_->currentIndex());
}

// dynamic_cast turns away a widget that lacks the interface, leaving the page unchanged. When
// settings were already loaded (saved_ is set), the editor is filled from stored_receipt_, which
// holds only the four receipt keys; otherwise load_data fills it later. The tab order is rebuilt
// to take in the editor's fields.
void SettingsPage::install_receipt_editor(QWidget* editor) {
    auto* receipt_editor = dynamic_cast<ReceiptSettingsEditor*>(editor);
    if (!receipt_editor) return;
    receipt_editor_ = receipt_editor;
    receipt_->editor_slot()->addWidget(editor);
    receipt_->editor_installed();
    receipt_editor_->set_change_callback([this] { refresh_save_bar(); });
    if (can_manage_ && saved_) receipt_editor_->load_receipt_settings(stored_receipt_);
    apply_layout_tab_order(this);
}

// On a read failure the error is reported, and the sections and snapshot keep what they had. Every
// section is loaded before saved_ is taken, so the new snapshot equals the shown state and the bar
// reads as saved.
void SettingsPage::load_data() {
    if (!can_manage_) return;
    SettingsMap settings;
    try {
        settings = settings_.get_settings();
    } catch (const std::exception& error) {
        report_failure(this, {kTitle, u"settings_load"_s, u"Pengaturan belum dapat dimuat."_s}, error);
        return;
    }
    store_->load(settings);
    theme_->load(settings.value(u"theme_mode"_s));
    stored_receipt_ = pick(settings, kReceiptKeys);
    receipt_->show_stored_values(settings);
    if (receipt_editor_) receipt_editor_->load_receipt_settings(settings);
    receipt_->hide_error();
    if (users_) users_->reload();
    if (backup_) backup_->reload();
    saved_ = current_state();
    refresh_save_bar();
}

SettingsMap SettingsPage::receipt_values() const {
    return receipt_editor_ ? pick(receipt_editor_->receipt_values(), kReceiptKeys) : stored_receipt_;
}

SettingsPage::EditableState SettingsPage::current_state() const {
    return {store_->values(), receipt_values(), theme_->theme()};
}

// This stays false until the first successful load or save, because saved_ is unset before then.
bool SettingsPage::has_unsaved_changes() const {
    return saved_.has_value() && current_state() != *saved_;
}

void SettingsPage::refresh_save_bar() {
    const bool dirty = has_unsaved_changes();
    // These colors come from the current theme.
    save_status_->setText(dirty ? u"Perubahan belum disimpan"_s : u"Semua perubahan sudah tersimpan"_s);
    save_status_->setStyleSheet(dirty ? u"color: #d9b85f; font-weight: 700;"_s : QString());
    save_button_->setEnabled(dirty);
    cancel_button_->setEnabled(dirty);
}

// Validation comes first: a message from the editor blocks the save and opens the receipt section
// with the error shown. Each value is trimmed. receipt_header is rebuilt from the non-empty name,
// address and phone, joined by newlines: name "Toko A", an empty address and phone "0812" give
// "Toko A\n0812".
bool SettingsPage::save_settings() {
    if (!can_manage_) return false;
    if (receipt_editor_) {
        const QString problem = receipt_editor_->validation_message();
        if (!problem.isEmpty()) {
            receipt_->show_error(problem);
            open_section(kReceiptSection);
            return false;
        }
    }
    receipt_->hide_error();

    SettingsMap values = store_->values();
    for (auto it = values.begin(); it != values.end(); ++it)
        it.value() = it.value().trimmed();
    QStringList header;
    for (const QString& key : {u"store_name"_s, u"store_address"_s, u"store_phone"_s}) {
        if (!values.value(key).isEmpty()) header.append(values.value(key));
    }
    values.insert(u"receipt_header"_s, header.join(u'\n'));
    values.insert(receipt_values());
    values.insert(u"theme_mode"_s, theme_->theme());

    SettingsMap saved;
    try {
        saved = settings_.save_settings(values);
    } catch (const std::exception& error) {
        report_failure(this, {kTitle, u"settings_save"_s, u"Pengaturan belum dapat disimpan."_s}, error);
        return false;
    }
    // The sections are reloaded from what the service returned, not from what was sent, so any
    // change made while saving shows up and the snapshot matches it.
    store_->load(saved);
    stored_receipt_ = pick(saved, kReceiptKeys);
    receipt_->show_stored_values(saved);
    // The theme is applied only when the application object is a QApplication.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        apply_theme(*app, saved.value(u"theme_mode"_s));
    saved_ = current_state();
    // The save bar's buttons are disabled now; the keyboard carries on in the first field.
    if (save_button_->hasFocus() || cancel_button_->hasFocus()) store_->name_edit()->setFocus();
    refresh_save_bar();
    information(this, kTitle, u"Pengaturan berhasil disimpan."_s);
    return true;
}

// ThemeSection::load sets loading_ and neither applies nor emits, so the theme that was previewed
// must be reapplied here from the reloaded choice.
void SettingsPage::cancel_changes() {
    load_data();
    // The theme choice was previewed at once; going back to the stored one undoes the preview.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        apply_theme(*app, theme_->theme());
}

// These do nothing without the right, because backup_ is created only with it.
void SettingsPage::backup_database() {
    if (backup_) backup_->backup_database();
}

void SettingsPage::restore_database() {
    if (backup_) backup_->restore_database();
}

void SettingsPage::clear_sensitive_state() {
    if (users_) users_->clear_sensitive_state();
}

// The call is queued so the controller closes this window only after the restore click has
// returned.
void SettingsPage::return_to_login() {
    // The restore ended every session and replaced the data this window shows: the controller closes
    // it and shows a fresh login window once this click has unwound.
    ApplicationController* controller = ApplicationController::from_application();
    if (!controller) {
        get_logger(u"talvor"_s).warning(u"restore completed without a session controller"_s);
        return;
    }
    QMetaObject::invokeMethod(
        controller, [controller] { controller->return_to_login_after_restore(); }, Qt::QueuedConnection);
}

}  // namespace talvor::ui
