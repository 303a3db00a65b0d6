/*
 * Runs a read-only ledger check without blocking the interface. run_check gets a check callable
 * from DataCheckService on the interface thread and disables the button. It then runs the callable
 * on worker_, which posts its findings or exception back through a queued call to finish. finish
 * joins the thread, restores the button, shows the outcome or the failure, and emits
 * check_finished. A joinable worker_ is the "running" state, and the destructor joins it.
 */
#include "ui/pages/settings/data_check_section.h"

#include <QHeaderView>
#include <QLabel>
#include <QScrollArea>
#include <QTableView>

#include <QVBoxLayout>
#include "ui/widgets/record_list_view.h"

#include "database/sqlite_copy.h"
#include "services/data_check_service.h"
#include "ui/dialogs/dialog_form.h"
#include "ui/pages/settings/simple_sections.h"
#include "ui/utils/report_failure.h"
#include "ui/widgets/base_button.h"
#include "ui/widgets/base_card.h"
#include "ui/widgets/record_table_model.h"
#include "utils/money.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

const QString kTitle = u"Periksa Data"_s;
const QString kButtonText = u"Periksa Data"_s;

// Describes how one kind of disagreement is shown; money selects rupiah formatting instead of a
// plain number.
struct KindText {
    QString kind;
    QString label;
    QString record;  // prefix of the record's id
    bool money;
};

const KindText& kind_text(const QString& kind) {
    // Built once, then searched linearly by kind.
    static const std::vector<KindText> all{
        {u"PRODUCT_STOCK"_s, u"Stok produk"_s, u"Produk #"_s, false},
        {u"MEMBER_POINTS"_s, u"Poin member"_s, u"Member #"_s, false},
        {u"SALE_PAID"_s, u"Dibayar penjualan"_s, u"Transaksi #"_s, true},
        {u"SALE_DEBT"_s, u"Hutang penjualan"_s, u"Transaksi #"_s, true},
        {u"SALE_PAYMENTS"_s, u"Baris pembayaran"_s, u"Transaksi #"_s, true},
        {u"SHIFT_CASH"_s, u"Kas shift"_s, u"Shift #"_s, true},
        {u"DATABASE"_s, u"File database"_s, {}, false},
    };
    // An unknown kind, say "FOO" with id 7, shows "FOO" as its type, "#7" as its record and plain
    // numbers.
    static const KindText unknown{{}, {}, u"#"_s, false};
    const auto found =
        std::find_if(all.begin(), all.end(), [&kind](const KindText& text) { return text.kind == kind; });
    return found == all.end() ? unknown : *found;
}

QString figure(const LedgerDisagreement& row, std::int64_t value) {
    // For example, SALE_PAID figures show as rupiah and PRODUCT_STOCK figures as plain numbers.
    return kind_text(row.kind).money ? rupiah(value) : number(value);
}

std::vector<RecordColumn<LedgerDisagreement>> columns() {
    using Row = LedgerDisagreement;
    return {
        {u"Jenis"_s,
         [](const Row& row) {
             const QString label = kind_text(row.kind).label;
             return label.isEmpty() ? row.kind : label;
         }},
        {u"Data"_s,
         [](const Row& row) {
             const QString record = kind_text(row.kind).record;
             // DATABASE has no record prefix, so its Data cell stays blank.
             return record.isEmpty() ? QString() : record + QString::number(row.id);
         }},
        {u"Menurut Catatan"_s, [](const Row& row) { return figure(row, row.expected); }, true},
        {u"Tersimpan"_s, [](const Row& row) { return figure(row, row.actual); }, true},
        {u"Keterangan"_s, [](const Row& row) { return row.text; }},
    };
}

}  // namespace

DataCheckSection::DataCheckSection(UserRef session, QWidget* parent)
    : QWidget(parent), session_(std::move(session)) {
    setObjectName(u"dataCheckSection"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* card = new BaseCard(u"PERIKSA DATA · HANYA MEMBACA"_s, this);
    card->body_layout()->addWidget(role_label(
        u"Mencocokkan stok produk, poin member, pembayaran penjualan, dan kas shift dengan catatan "
        u"asalnya. Tidak ada data yang diubah."_s,
        u"helper"_s, card));
    button_ = new BaseButton(kButtonText, u"secondary"_s, {}, card);
    button_->setObjectName(u"dataCheckButton"_s);
    connect(button_, &QPushButton::clicked, this, [this] { run_check(); });
    card->body_layout()->addWidget(button_, 0, Qt::AlignLeft);
    result_ = wrapped_label({}, card);
    result_->setObjectName(u"dataCheckResult"_s);
    result_->hide();
    card->body_layout()->addWidget(result_);
    model_ = new RecordTableModel<LedgerDisagreement>(columns(), this);
    // The last column, the description, takes the leftover width.
    table_ = new RecordListView(model_, u"dataCheckTable"_s, model_->columnCount() - 1, card);
    table_->setMinimumHeight(180);
    table_->hide();
    card->body_layout()->addWidget(table_);
    layout->addWidget(card);
}

const std::vector<LedgerDisagreement>& DataCheckSection::disagreements() const {
    return model_->records();
}

DataCheckSection::~DataCheckSection() {
    if (worker_.joinable()) worker_.join();
}

bool DataCheckSection::run_check() {
    // A second click while the worker is alive is refused.
    if (running()) return false;
    DataCheckService::Check check;
    try {
        // If getting the check fails, the failure is reported and the button is never touched.
        check = DataCheckService(session_).background_check();
    } catch (const std::exception& error) {
        report_failure(this, {kTitle, u"data_check"_s, u"Pemeriksaan data belum dapat dijalankan."_s}, error);
        return false;
    }
    // Recorded before disabling the button, because disabling moves the focus away.
    had_focus_ = button_->hasFocus();
    button_->setEnabled(false);
    button_->setText(u"Sedang memeriksa..."_s);
    // The callable is moved into the thread, which then owns it; results travel back only through
    // the queued call.
    worker_ = std::thread([this, check = std::move(check)] {
        std::vector<LedgerDisagreement> found;
        std::exception_ptr error;
        try {
            found = check();
        } catch (...) {
            // Any exception is captured here so it can be rethrown and sorted by type on the
            // interface thread.
            error = std::current_exception();
        }
        // Handed to the interface thread; the destructor joins this thread before the section goes.
        QMetaObject::invokeMethod(
            this, [this, found = std::move(found), error]() mutable { finish(std::move(found), error); },
            Qt::QueuedConnection);
    });
    return true;
}

void DataCheckSection::finish(std::vector<LedgerDisagreement> found, std::exception_ptr error) {
    // The thread may still be finishing after posting; joining waits for that and makes running()
    // false again.
    worker_.join();
    button_->setText(kButtonText);
    button_->setEnabled(true);
    // Disabling the button moved the focus away; the keyboard carries on where it was.
    if (had_focus_) button_->setFocus();
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const OperationCancelled&) {
            // A restore stopped it; nothing went wrong.
            model_->set_records({});
            result_->setText(u"Pemeriksaan data dihentikan."_s);
        } catch (const std::exception& failure) {
            report_failure(this, {kTitle, u"data_check"_s, u"Pemeriksaan data belum dapat dijalankan."_s},
                           failure);
        }
    } else {
        show_outcome(found);
    }
    // Emitted on every path: success, cancellation and failure.
    emit check_finished();
}

void DataCheckSection::show_outcome(const std::vector<LedgerDisagreement>& found) {
    model_->set_records(found);
    if (found.empty()) {
        result_->setText(
            u"Tidak ada selisih: stok, poin member, pembayaran penjualan, dan kas shift sesuai "
            u"dengan catatannya."_s);
    } else {
        result_->setText(u"Ditemukan %1 selisih antara data dan catatannya:"_s.arg(found.size()));
        // Sizing happens only when rows exist, after the model holds them.
        table_->resizeColumnsToContents();
    }
    result_->show();
    table_->setVisible(!found.empty());
    // The outcome lies below the button, at the foot of a long section: shown once the layout has
    // made room for it.
    QWidget* outcome = found.empty() ? static_cast<QWidget*>(result_) : table_;
    // Queued so that it runs after the layout has placed the newly shown widgets. The nearest
    // enclosing scroll area is scrolled; with none, nothing happens.
    QMetaObject::invokeMethod(
        this,
        [this, outcome] {
            for (QWidget* parent = parentWidget(); parent; parent = parent->parentWidget()) {
                if (auto* scroll = qobject_cast<QScrollArea*>(parent)) {
                    scroll->ensureWidgetVisible(outcome);
                    return;
                }
            }
        },
        Qt::QueuedConnection);
}

}  // namespace talvor::ui
