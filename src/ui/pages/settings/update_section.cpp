/*
 * Shows three help cards and an update card, and drives the update in three steps. Check and
 * download each run in a FunctionWorker between begin_task() and end_task(). busy_ makes every
 * entry point return early while one runs, and end_task() re-derives the buttons from manifest_
 * and installer_. A check stores the release manifest, and a download stores the installer path,
 * reporting progress through queued calls and stopping on the shared cancel_ flag. Install runs
 * directly: it prepares with the current user's active shift, asks for confirmation, hands over to
 * the installer and only then emits quit_requested().
 */
#include "ui/pages/settings/update_section.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

#include "services/shift_service.h"
#include "ui/pages/settings/simple_sections.h"
#include "ui/utils/dialog_seam.h"
#include "ui/widgets/base_button.h"
#include "ui/widgets/base_card.h"
#include "ui/workers.h"
#include "utils/app_metadata.h"
#include "utils/errors.h"
#include "utils/logging.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

// The check button doubles as the busy label; end_task() restores this text.
const QString kCheckText = u"Periksa Update"_s;
const QString kOperationFallback = u"Update belum dapat diproses. Coba kembali setelah memeriksa koneksi."_s;
const QString kPrepareFallback = u"Update belum dapat dipasang. Tutup shift aktif dan coba kembali."_s;

// The update's own sentences say what is wrong with a release; anything else gets the general one.
QString fallback_for(const std::exception_ptr& error, const QString& general) {
    // The exception is rethrown only to learn its type: an UpdateError's own message becomes the
    // fallback text, and any other exception gets `general`.
    try {
        std::rethrow_exception(error);
    } catch (const UpdateError& update) {
        return update.message();
    } catch (...) {
        return general;
    }
}

BaseCard* help_block(const QString& title, const QStringList& lines, QWidget* parent) {
    auto* card = new BaseCard(title, parent);
    for (const QString& line : lines) card->body_layout()->addWidget(role_label(line, u"helper"_s, card));
    return card;
}

}  // namespace

UpdateSection::UpdateSection(UserRef session, AppPaths paths, UpdateOptions options, QWidget* parent)
    : QWidget(parent), session_(std::move(session)), paths_(std::move(paths)), options_(std::move(options)) {
    setObjectName(u"updateSection"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(help_block(u"Panduan Singkat"_s,
                                 {u"1. Isi Identitas Toko dan buat backup awal."_s,
                                  u"2. Tambahkan produk dan stok melalui halaman Stok."_s,
                                  u"3. Buka shift sebelum transaksi Cash."_s,
                                  u"4. Tutup shift, buat backup, lalu keluar secara normal."_s},
                                 this));
    layout->addWidget(help_block(
        u"Perangkat"_s,
        {u"Barcode scanner HID bekerja seperti keyboard. Printer thermal memerlukan driver resmi dari produsennya."_s},
        this));
    layout->addWidget(help_block(u"Data & Pemulihan"_s,
                                 {u"Database, backup, dan log tersimpan di folder pengguna, bukan di folder "
                                  u"instalasi. Uninstall aplikasi tidak menghapus data toko."_s},
                                 this));

    auto* card = new BaseCard(u"UPDATE RESMI"_s, this);
    card->body_layout()->addWidget(role_label(u"Versi terpasang: "_s + display_version(), u"helper"_s, card));
    status_ = role_label(u"Update belum diperiksa."_s, u"helper"_s, card);
    status_->setObjectName(u"updateStatus"_s);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    card->body_layout()->addWidget(status_);
    progress_ = new QProgressBar(card);
    progress_->setObjectName(u"updateProgress"_s);
    progress_->hide();
    // Hidden until a download starts; end_task() hides it again.
    cancel_button_ = new BaseButton(u"Batalkan Unduhan"_s, u"secondary"_s, u"close"_s, card);
    cancel_button_->setObjectName(u"updateCancelButton"_s);
    cancel_button_->hide();
    auto* progress_row = new QHBoxLayout();
    progress_row->addWidget(progress_, 1);
    progress_row->addWidget(cancel_button_);
    card->body_layout()->addLayout(progress_row);

    check_button_ = new BaseButton(kCheckText, u"secondary"_s, {}, card);
    check_button_->setObjectName(u"updateCheckButton"_s);
    download_button_ = new BaseButton(u"Unduh Update"_s, u"primary"_s, u"import"_s, card);
    download_button_->setObjectName(u"updateDownloadButton"_s);
    // Named, or the word "Ditutup" would give it the close icon.
    install_button_ = new BaseButton(u"Pasang Setelah Aplikasi Ditutup"_s, u"secondary"_s, u"check"_s, card);
    install_button_->setObjectName(u"updateInstallButton"_s);
    // Download waits for a check that finds an update, and install waits for a downloaded
    // installer; end_task() enables them.
    download_button_->setEnabled(false);
    install_button_->setEnabled(false);
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(check_button_);
    buttons->addWidget(download_button_);
    buttons->addWidget(install_button_);
    buttons->addStretch(1);
    card->body_layout()->addLayout(buttons);
    layout->addWidget(card);

    connect(check_button_, &QPushButton::clicked, this, &UpdateSection::check_for_update);
    connect(download_button_, &QPushButton::clicked, this, &UpdateSection::download_update);
    connect(install_button_, &QPushButton::clicked, this, &UpdateSection::install_update);
    connect(cancel_button_, &QPushButton::clicked, this, &UpdateSection::cancel_download);
}

UpdateSection::~UpdateSection() {
    // A download still running stops; its worker then finds no receiver.
    if (cancel_) cancel_->store(true);
}

// All three buttons go off while a task runs, and the check button shows what is happening. busy_
// stops the slots from starting a second task.
void UpdateSection::begin_task(const QString& button_text) {
    busy_ = true;
    check_button_->setText(button_text);
    for (BaseButton* button : {check_button_, download_button_, install_button_}) button->setEnabled(false);
}

void UpdateSection::end_task() {
    busy_ = false;
    check_button_->setText(kCheckText);
    check_button_->setEnabled(true);
    // Example: after a check finding an update, download is on and install off; after a successful
    // download, installer_ is set, so download goes off and install on; after a failed check,
    // manifest_ is empty and both stay off.
    download_button_->setEnabled(manifest_ && manifest_->update_available && installer_.isEmpty());
    install_button_->setEnabled(!installer_.isEmpty());
    progress_->hide();
    cancel_button_->hide();
    // Drops the section's share of the flag; a worker that still holds a copy keeps it alive.
    cancel_.reset();
    emit task_finished();
}

void UpdateSection::show_failure(const std::exception_ptr& error) {
    // The text chosen by fallback_for is handed to safe_user_error with the operation key.
    status_->setText(safe_user_error(u"update_operation"_s, error, fallback_for(error, kOperationFallback)));
}

void UpdateSection::check_for_update() {
    if (busy_) return;
    begin_task(u"Sedang memeriksa…"_s);
    // A new check forgets the previous release and installer, so a failed check leaves download
    // and install disabled.
    manifest_.reset();
    installer_.clear();
    // The manifest passes from the worker's function to the success handler through this shared
    // optional.
    auto found = std::make_shared<std::optional<ReleaseManifest>>();
    // The worker gets its own UpdateService built from copies of the paths and options.
    auto* worker = new FunctionWorker([service = UpdateService(paths_, options_), found] { *found = service.check(); });
    connect(worker, &FunctionWorker::succeeded, this, [this, found] {
        manifest_ = *found;
        status_->setText(manifest_->update_available
                             ? u"Update "_s + manifest_->version + u" build "_s + manifest_->build +
                                   u" tersedia.\n"_s + manifest_->release_notes
                             : u"Aplikasi sudah memakai release terbaru."_s);
    });
    connect(worker, &FunctionWorker::failed, this, [this](const WorkerError& error) { show_failure(error.error); });
    // end_task() then sets the buttons from the manifest just stored.
    connect(worker, &FunctionWorker::finished, this, &UpdateSection::end_task);
    worker->start();
}

// Progress is kept in thousandths so large byte counts fit the bar's int range. Example: 5,000,000
// of 20,000,000 bytes gives 250, and 21,000,000 of 20,000,000 gives 1050, which is capped at 1000.
void UpdateSection::show_progress(qint64 received, qint64 total) {
    if (total > 0) {
        progress_->setRange(0, 1000);
        progress_->setValue(static_cast<int>(std::min<qint64>(1000, received * 1000 / total)));
    } else {
        // A range of 0 to 0 makes QProgressBar show a busy bar.
        progress_->setRange(0, 0);  // busy, total unknown
    }
}

void UpdateSection::download_update() {
    if (busy_ || !manifest_) return;
    begin_task(u"Sedang mengunduh…"_s);
    // Each download gets a fresh flag; cancel_download() and the destructor set it, and the
    // download reads it through the raw pointer while the worker's copy keeps it alive.
    cancel_ = std::make_shared<std::atomic<bool>>(false);
    progress_->setRange(0, 1000);
    progress_->setValue(0);
    progress_->show();
    cancel_button_->show();
    cancel_button_->setEnabled(true);
    auto path = std::make_shared<QString>();
    // Progress callbacks are posted to the section with a queued call; the QPointer turns into
    // null if the section is destroyed, and the inner check drops calls posted before that.
    const QPointer<UpdateSection> self(this);
    // The manifest's size is the total, and the total the callback reports is ignored.
    const std::int64_t size = manifest_->size;
    auto* worker = new FunctionWorker([service = UpdateService(paths_, options_), manifest = *manifest_,
                                       cancel = cancel_, path, self, size] {
        *path = service.download(
            manifest,
            [self, size](std::int64_t received, std::int64_t) {
                // The bar follows the bytes really received against the size the manifest promises.
                QMetaObject::invokeMethod(
                    self.data(), [self, received, size] { if (self) self->show_progress(received, size); },
                    Qt::QueuedConnection);
            },
            cancel.get());
    });
    connect(worker, &FunctionWorker::succeeded, this, [this, path] {
        // With installer_ set, end_task() enables install and disables download.
        installer_ = *path;
        status_->setText(u"Installer selesai diunduh dan diverifikasi. Tutup shift aktif sebelum memasang update."_s);
    });
    connect(worker, &FunctionWorker::failed, this, [this](const WorkerError& error) { show_failure(error.error); });
    connect(worker, &FunctionWorker::finished, this, &UpdateSection::end_task);
    worker->start();
}

// Only raises the flag; the worker must notice it, and end_task() hides the button when the worker
// finishes.
void UpdateSection::cancel_download() {
    if (cancel_) cancel_->store(true);
    cancel_button_->setEnabled(false);
}

void UpdateSection::install_update() {
    // Install needs a downloaded installer and the manifest it came from. It runs directly,
    // without busy_ being set.
    if (busy_ || installer_.isEmpty() || !manifest_) return;
    const UpdateService service(paths_, options_);
    InstallPreparation prepared;
    try {
        // The current user's active shift, if any, goes to prepare_install; a failure in either
        // call ends with a warning and nothing is handed over.
        const std::optional<Shift> own = ShiftService(session_).get_active_shift_for_current_user();
        prepared = service.prepare_install(installer_, *manifest_, own);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        warning(this, u"Update"_s, safe_user_error(u"update_prepare"_s, error, fallback_for(error, kPrepareFallback)));
        return;
    }
    // No is the default; anything but Yes, closing the box included, stops here and keeps the
    // installer for a later try.
    if (question(this, u"Pasang Update"_s,
                 u"Backup telah dibuat di:\n"_s + prepared.backup_path +
                     u"\n\nAplikasi akan ditutup dan installer resmi dijalankan. Lanjutkan?"_s,
                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
        return;
    }
    bool started = false;
    try {
        started = service.hand_over(prepared);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        warning(this, u"Update"_s, safe_user_error(u"update_prepare"_s, error, fallback_for(error, kPrepareFallback)));
        return;
    }
    // A false return and a thrown error both stop here, with different messages.
    if (!started) {
        warning(this, u"Update"_s, u"Installer belum dapat dijalankan."_s);
        return;
    }
    // Reached only after the installer was started.
    emit quit_requested();
}

}  // namespace talvor::ui
