/*
 * Moves the catalogue between files and the database in two different shapes. An import parses the
 * chosen file on a FunctionWorker, then writes the rows on the interface thread through the
 * product service, pumping non-input events so the progress bar repaints. An export reads its
 * source on the interface thread, hands it to a worker that writes the workbook, and lets a page
 * timer copy the worker's atomic step counters into the bar. set_transfer_running brackets both,
 * and each ending path clears it before telling the user and emitting the matching finished
 * signal.
 */
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>

#include "services/product_export.h"
#include "ui/pages/products/product_page.h"
#include "ui/utils/dialog_seam.h"
#include "ui/utils/report_failure.h"
#include "ui/workers.h"
#include "utils/app_paths.h"
#include "utils/logging.h"
#include "utils/time_utils.h"

// Import and export of the catalogue, the product page's long-running actions.

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

// Repaint the import progress at most this often; each repaint runs pending events.
constexpr int kProgressPaintMs = 50;

const QString kImportTitle = u"Impor Produk"_s;
const QString kExportTitle = u"Ekspor Produk"_s;

// Falls back to the home folder when the configured exports folder is empty or cannot be
// determined; the error is logged, not shown.
QString exports_folder() {
    try {
        const QString folder = AppPaths::current().exports_dir();
        if (!folder.isEmpty()) return folder;
    } catch (const std::exception& error) {
        log_exception(u"product_export_folder"_s, error);
    }
    return QDir::homePath();
}

}  // namespace

// Disconnecting export_poll_ from this page removes the timeout handler that start_export
// attached, so the next export does not also run a handler bound to the previous export's
// counters.
void ProductPage::set_transfer_running(bool running, const QString& label) {
    transfer_running_ = running;
    import_action_->setEnabled(!running);
    export_action_->setEnabled(!running);
    progress_label_->setText(label);
    progress_row_->setVisible(running);
    if (!running) {
        export_poll_->stop();
        export_poll_->disconnect(this);
    }
}

void ProductPage::start_import() {
    if (transfer_running_ || !can_manage_) return;
    const QString path =
        open_file_name(this, kImportTitle, exports_folder(), u"Data Produk (*.xlsx *.csv)"_s);
    if (path.isEmpty()) return;
    set_transfer_running(true, u"Membaca file…"_s);
    // A 0..0 range shows a busy indicator until run_import knows the row count.
    progress_bar_->setRange(0, 0);

    // Reading needs no database, so the file is parsed off the interface thread; the rows are then
    // written here, where the connection lives.
    auto table = std::make_shared<ImportTable>();
    // The table is shared so the worker's lambda can fill it and the success handler, connected
    // with this page as context, can read it after the worker is done.
    auto* worker = new FunctionWorker([table, path] { *table = product_import::read_import_file(path); });
    connect(worker, &FunctionWorker::succeeded, this, [this, table] { run_import(*table); });
    connect(worker, &FunctionWorker::failed, this, [this](const WorkerError& error) {
        set_transfer_running(false);
        report_failure(this,
                       {kImportTitle, u"product_import_read"_s,
                        u"File produk tidak dapat dibaca. Tidak ada perubahan diterapkan."_s},
                       error.error);
        emit import_finished();
        // A reload put off while the transfer ran is done now, since the read failed and nothing
        // was written.
        if (reload_pending_) reload_products();
    });
    worker->start();
}

void ProductPage::run_import(const ImportTable& table) {
    const int total = static_cast<int>(table.rows.size());
    // With no rows, the range becomes 0..1 rather than 0..0, so the bar shows an empty bar instead
    // of the busy indicator.
    progress_bar_->setRange(0, std::max(1, total));
    progress_bar_->setValue(0);
    progress_label_->setText(u"Mengimpor produk…"_s);
    QElapsedTimer since_paint;
    since_paint.start();
    std::optional<ProductImportResult> result;
    std::exception_ptr failure;
    try {
        // The bar is set on each row, but pending events run only once 50 ms have passed since the
        // last run; for example, rows reported every 10 ms repaint about every fifth row. User
        // input stays excluded, so clicks cannot act on the page mid-import.
        result = service_.import_rows(table, [&](int done, int) {
            progress_bar_->setValue(done);
            if (since_paint.elapsed() >= kProgressPaintMs) {
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                since_paint.restart();
            }
        });
    } catch (...) {
        // The exception is held, not handled in place, so the transfer is marked finished before
        // the failure dialog opens.
        failure = std::current_exception();
    }
    set_transfer_running(false);
    // Rows before a failure are written (each row is its own transaction), so reload either way.
    announce_change();
    if (failure) {
        report_failure(this,
                       {kImportTitle, u"product_import"_s,
                        u"Impor produk terhenti. Muat ulang data dan periksa hasilnya."_s},
                       failure);
    } else {
        information(this, kImportTitle, result->message());
    }
    emit import_finished();
}

void ProductPage::start_export() {
    if (transfer_running_ || !can_manage_) return;
    const QString folder = exports_folder();
    QDir().mkpath(folder);
    const QString suggestion =
        QDir(folder).filePath(u"produk_%1.xlsx"_s.arg(now_local().date().toString(u"yyyy-MM-dd"_s)));
    QString path = save_file_name(this, kExportTitle, suggestion, u"Excel (*.xlsx)"_s);
    if (path.isEmpty()) return;
    // A name typed without the extension gets .xlsx added; one ending in .XLSX in any case is kept
    // as typed.
    if (!path.endsWith(u".xlsx"_s, Qt::CaseInsensitive)) path += u".xlsx"_s;

    ProductExportSource source;
    try {
        // The source is read here, before anything is shown as running; a failure is reported and
        // leaves the page idle.
        source = service_.export_source();
    } catch (...) {
        report_failure(this, {kExportTitle, u"product_export_read"_s,
                              u"Ekspor produk gagal. Muat ulang data dan coba kembali."_s});
        return;
    }
    set_transfer_running(true, u"Mengekspor produk…"_s);
    progress_bar_->setRange(0, 0);
    // The worker reads the catalogue on its own connection and reports from the pool thread; the page
    // reads the counters on its own timer. The bar is full only once the file is written.
    struct Steps {
        // Atomic because the worker's pool thread stores them while the page timer loads them.
        std::atomic<int> done{0};
        std::atomic<int> total{0};
    };
    auto steps = std::make_shared<Steps>();
    connect(export_poll_, &QTimer::timeout, this, [this, steps] {
        const int total = steps->total.load();
        // Until the first report, total stays 0 and the bar keeps its busy indicator.
        if (total <= 0) return;
        progress_bar_->setRange(0, total);
        progress_bar_->setValue(steps->done.load());
    });
    export_poll_->start();

    auto* worker = new FunctionWorker([source, path, steps] {
        ExportExcel::export_catalogue(source, path, [steps](int done, int total) {
            steps->total.store(total);
            steps->done.store(done);
        });
    });
    connect(worker, &FunctionWorker::succeeded, this, [this, path] {
        set_transfer_running(false);
        information(this, kExportTitle,
                    u"Ekspor produk selesai.\nLokasi: %1"_s.arg(QDir::toNativeSeparators(path)));
        emit export_finished();
        if (reload_pending_) reload_products();
    });
    connect(worker, &FunctionWorker::failed, this, [this](const WorkerError& error) {
        set_transfer_running(false);
        report_failure(this,
                       {kExportTitle, u"product_export"_s,
                        u"Ekspor produk gagal. Periksa lokasi file dan coba kembali."_s},
                       error.error);
        emit export_finished();
        if (reload_pending_) reload_products();
    });
    worker->start();
}

}  // namespace talvor::ui
