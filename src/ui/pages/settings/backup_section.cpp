/*
 * Builds the backup settings section: a last-backup line, a backup card, a table of existing
 * backups and a restore card. Its two buttons run backup_database and restore_database. Each
 * operation creates a fresh BackupService from the stored session and paths. While the service
 * call runs, a BusyButton holds the button disabled under a wait cursor, and it is released before
 * any message box. A successful backup refreshes the table and the label, and a successful restore
 * emits database_restored.
 */
#include "ui/pages/settings/backup_section.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>

#include <QVBoxLayout>
#include "ui/widgets/record_list_view.h"

#include "ui/dialogs/dialog_form.h"
#include "ui/pages/settings/simple_sections.h"
#include "ui/utils/dialog_seam.h"
#include "ui/widgets/base_button.h"
#include "ui/widgets/base_card.h"
#include "utils/errors.h"
#include "utils/logging.h"
#include "utils/money.h"
#include "utils/time_utils.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

const QString kBackupTitle = u"Backup Database"_s;
const QString kRestoreTitle = u"Restore Database"_s;
const QString kBusyText = u"Sedang memproses..."_s;
// Used for both the table's row height and its minimum height: five rows give 5 × 36 = 180 px.
constexpr int kRowHeight = 36;

// Disables a button and shows the busy text while an operation runs; every way out restores it.
class BusyButton {
  public:
    // The button's own text is saved before it is replaced, so release can put it back.
    explicit BusyButton(BaseButton* button) : button_(button), text_(button->text()) {
        button_->setEnabled(false);
        button_->setText(kBusyText);
        // repaint paints immediately; the work that follows blocks the interface thread, so a
        // deferred update would not appear until it had finished.
        button_->repaint();
        // Each override cursor must be paired with exactly one restore, which is why release
        // guards against running twice when it is called early and again from the destructor.
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~BusyButton() { release(); }
    // Ends the busy state early, before a message about the outcome is shown.
    void release() {
        if (released_) return;
        released_ = true;
        QApplication::restoreOverrideCursor();
        button_->setText(text_);
        button_->setEnabled(true);
    }
    // A copy would restore the cursor and the button a second time.
    BusyButton(const BusyButton&) = delete;
    BusyButton& operator=(const BusyButton&) = delete;

  private:
    BaseButton* button_;
    QString text_;
    bool released_ = false;
};

// Both paths are made absolute and cleaned before comparing. The extra '/' stops "/opt/app2" from
// counting as inside "/opt/app", while "/opt/app" itself and "/opt/app/x" both match.
bool lies_within(const QString& path, const QString& folder) {
    const QString clean_folder = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString clean_path = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    return clean_path == clean_folder || clean_path.startsWith(clean_folder + u'/');
}

// The card's explanation, then its one button on a row of its own.
BaseButton* add_explained_action(BaseCard* card, const QString& text, const QString& button_text,
                                 const QString& kind, const QString& object_name) {
    card->body_layout()->addWidget(wrapped_label(text, card));
    auto* button = new BaseButton(button_text, kind, {}, card);
    button->setObjectName(object_name);
    auto* row = new QHBoxLayout();
    row->addWidget(button);
    // The stretch keeps the button at its natural width on the left instead of filling the row.
    row->addStretch(1);
    card->body_layout()->addLayout(row);
    return button;
}

}  // namespace

// Takes 1024 as the step. 1023 gives "1023 byte", 1536 gives 1536/1024 = 1.5 KB, and 5242880 gives
// 5.0 MB. A negative size is clamped to "0 byte".
QString BackupSection::size_text(qint64 size) {
    constexpr double kKilobyte = 1024.0;
    if (size < 1024) return number(static_cast<Rupiah>(std::max<qint64>(size, 0))) + u" byte"_s;
    if (size < 1024 * 1024) return decimal_number(static_cast<double>(size) / kKilobyte, 1) + u" KB"_s;
    return decimal_number(static_cast<double>(size) / (kKilobyte * kKilobyte), 1) + u" MB"_s;
}

BackupSection::BackupSection(UserRef session, AppPaths paths, QWidget* parent)
    : QWidget(parent), session_(std::move(session)), paths_(std::move(paths)) {
    setObjectName(u"backupSection"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    // Shows the "not yet available" text until reload fills in the real backup.
    last_backup_label_ = wrapped_label(last_backup_text(std::nullopt), this);
    last_backup_label_->setObjectName(u"lastBackupLabel"_s);
    layout->addWidget(last_backup_label_);

    auto* backup_card = new BaseCard(u"BACKUP · AMAN DAN TIDAK MENGUBAH DATABASE AKTIF"_s, this);
    backup_button_ =
        add_explained_action(backup_card, u"Pilih folder tujuan untuk membuat salinan database toko."_s,
                             u"Buat Backup"_s, u"primary"_s, u"backupButton"_s);
    layout->addWidget(backup_card);

    backups_ = new RecordTableModel<BackupEntry>(
        {
            {u"File"_s, [](const BackupEntry& e) { return QFileInfo(e.path).fileName(); }, false,
             [](const BackupEntry& e) { return e.path; }},
            {u"Ukuran"_s, [](const BackupEntry& e) { return size_text(e.size); }, true},
            {u"Waktu"_s, [](const BackupEntry& e) { return format_local_datetime(e.modified_at); }},
            {u"Checksum"_s,
             [](const BackupEntry& e) {
                 return e.has_checksum ? u"Terverifikasi SHA-256"_s : u"Tanpa checksum"_s;
             }},
        },
        this);
    // The file name takes what the other columns leave.
    table_ = new RecordListView(backups_, u"backupTable"_s, 0, this, kRowHeight);
    table_->setMinimumHeight(kRowHeight * 5);
    auto* list_note = wrapped_label(
        u"Backup di folder aplikasi. Backup dengan checksum SHA-256 diperiksa ulang "
        u"sebelum restore; salinan yang berubah ditolak."_s,
        this);
    list_note->setProperty("role", u"helper"_s);
    layout->addWidget(list_note);
    layout->addWidget(table_);

    auto* restore_card = new BaseCard(u"TINDAKAN BERISIKO · RESTORE DATABASE"_s, this);
    restore_card->setObjectName(u"restoreCard"_s);
    restore_card->setStyleSheet(u"QFrame#restoreCard { border: 1px solid #8f4b4b; }"_s);
    if (restore_card->title_label())
        restore_card->title_label()->setStyleSheet(u"color: #e56d6d; font-size: 18px; font-weight: 700;"_s);
    restore_button_ = add_explained_action(
        restore_card,
        u"Restore mengganti database aktif. Gunakan hanya backup TALVOR POS yang terverifikasi."_s,
        u"Restore Database"_s, u"danger"_s, u"restoreButton"_s);
    layout->addWidget(restore_card);

    // The buttons call straight into the public operations, which therefore also run without a
    // click.
    connect(backup_button_, &QPushButton::clicked, this, &BackupSection::backup_database);
    connect(restore_button_, &QPushButton::clicked, this, &BackupSection::restore_database);
}

QString BackupSection::last_backup_text(const std::optional<BackupInfo>& info) {
    if (!info) return u"Backup terakhir: belum tersedia"_s;
    return u"Backup terakhir: "_s + QFileInfo(info->path).fileName() + u" · "_s + size_text(info->size) +
           u" · "_s + format_local_datetime(info->modified_at);
}

void BackupSection::reload() {
    show_last_backup();
    try {
        // A listing failure is logged and leaves the table empty; no dialog is shown.
        backups_->set_records(BackupService(std::nullopt, session_, false, paths_).list_backups());
    } catch (const std::exception& error) {
        log_exception(u"backup_list"_s, error);
        backups_->set_records({});
    }
}

void BackupSection::show_last_backup(std::optional<QString> folder) {
    try {
        // With no folder, the service decides where to look. After a backup, the chosen folder is
        // passed so the line describes the file just written.
        last_backup_label_->setText(
            last_backup_text(BackupService(std::nullopt, session_, false, paths_).last_backup_info(folder)));
    } catch (const std::exception& error) {
        log_exception(u"last_backup_info"_s, error);
        last_backup_label_->setText(last_backup_text(std::nullopt));
    }
}

QString BackupSection::backup_start_folder() const {
    // Candidates are tried in order of preference. QDir::mkpath also succeeds when the folder
    // already exists, so an existing folder qualifies.
    for (const QString& candidate : {paths_.backups_dir(), paths_.data_root(), QDir::homePath()}) {
        if (candidate.isEmpty()) continue;
        // The installation check is skipped when the installation folder is unknown.
        if (!paths_.install_dir().isEmpty() && lies_within(candidate, paths_.install_dir())) continue;
        if (QDir().mkpath(candidate)) return candidate;
    }
    return {};
}

void BackupSection::backup_database() {
    QString path;
    QString folder;
    {
        // The busy state lives only in this block, so the button is restored before reload and the
        // success message.
        BusyButton busy(backup_button_);
        const QString start = backup_start_folder();
        if (start.isEmpty()) {
            const QString message =
                safe_user_error(u"manual_backup_path"_s,
                                OSError(u"Tidak ada folder backup writable di luar bundle aplikasi."_s),
                                u"Folder backup aplikasi tidak dapat disiapkan."_s);
            // Released before the modal error so the dialog does not sit under a wait cursor with
            // the button disabled.
            busy.release();
            critical(this, kBackupTitle, message);
            return;
        }
        folder = existing_directory(this, u"Pilih Folder Backup"_s, start);
        // Cancelling the folder choice returns here, and the destructor restores the button.
        if (folder.isEmpty()) return;
        try {
            path = BackupService(std::nullopt, session_, false, paths_).backup(folder);
        } catch (const std::exception& error) {
            const QString message =
                safe_user_error(u"manual_backup"_s, error, u"Backup gagal. Database aktif tidak diubah."_s);
            busy.release();
            critical(this, kBackupTitle, message);
            return;
        }
    }
    // Order matters: reload relabels from the default folder, then show_last_backup(folder)
    // replaces that with the chosen folder's backup.
    reload();
    show_last_backup(folder);
    information(this, kBackupTitle, u"Backup berhasil dibuat:\n"_s + path);
}

void BackupSection::restore_database() {
    const QString source =
        open_file_name(this, u"Pilih File Database"_s, paths_.backups_dir(), u"SQLite Database (*.db)"_s);
    if (source.isEmpty()) return;
    MessageRequest request;
    request.parent = this;
    request.icon = QMessageBox::Warning;
    request.title = u"Tindakan Berisiko"_s;
    request.text =
        u"Restore akan mengganti database aktif. Backup database saat ini akan dibuat lebih dulu. Lanjutkan?"_s;
    request.standard_buttons = QMessageBox::Yes | QMessageBox::No;
    // Both Enter and Escape decline, so the replacement happens only when Yes is chosen
    // explicitly.
    request.default_button = QMessageBox::No;
    request.escape_button = QMessageBox::No;
    // Any answer other than Yes, including closing the box, leaves the database alone.
    if (show_message(request).button != QMessageBox::Yes) return;

    RestoreOutcome result;
    {
        BusyButton busy(restore_button_);
        try {
            result = BackupService(std::nullopt, session_, false, paths_).restore(source);
        } catch (const std::exception& error) {
            const QString message =
                safe_user_error(u"manual_restore"_s, error, u"Restore gagal. Database aktif tidak diubah."_s);
            busy.release();
            critical(this, kRestoreTitle, message);
            return;
        }
    }
    // A refusal that comes back as a result rather than an exception shows its message, which may
    // be empty, and refreshes the list.
    if (!result.ok) {
        critical(this, kRestoreTitle, result.message.value_or(QString()));
        reload();
        return;
    }
    information(this, kRestoreTitle,
                u"Restore berhasil. Database lama dibackup ke:\n"_s + result.pre_restore +
                    u"\n\nSilakan masuk kembali."_s);
    // Emitted only after the success message has returned.
    emit database_restored();
}

}  // namespace talvor::ui
