/*
 * Runs a return through four tabbed steps: find a sale, choose a quantity per sold line, settle it
 * with refund method, restock flag and reason, then confirm and book it. The page also has a
 * second top-level tab holding the history. A tab is enabled only once the step before it is
 * valid, and any change to the settlement inputs disables the confirm tab again, so the
 * confirmation text must be rebuilt before booking. Shared state is sale_, lines_ (same order as
 * the rows of lines_table_) and preview_, which the service recomputes whenever a quantity
 * changes. process checks everything again against fresh service data, gets supervisor approval
 * when the service asks for it, books the return, opens a receipt, announces the change and resets
 * to the first step.
 */
#include "ui/pages/returns/return_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include "access/permission_service.h"
#include "ui/dialogs/supervisor_pin_dialog.h"
#include "ui/pages/returns/return_receipt_dialog.h"
#include "ui/utils/debouncer.h"
#include "ui/utils/dialog_seam.h"
#include "ui/utils/report_failure.h"
#include "ui/widgets/base_button.h"
#include "ui/widgets/page_controls.h"
#include "ui/widgets/search_bar.h"
#include "ui/widgets/status_badge.h"
#include "utils/errors.h"
#include "utils/labels.h"
#include "utils/logging.h"
#include "utils/money.h"
#include "utils/time_utils.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

// Index of the cell that holds each row's ReturnQuantityStepper. stepper(), chosen_items() and the
// column width setup all look it up here, so it must match position 7 in the header labels.
constexpr int kLineQtyColumn = 7;

// Uses plain text so that names and reasons taken from data are never read as rich text.
QLabel* plain_label(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QString points(std::int64_t value) {
    return number(value) + u" poin"_s;
}

// Prefers the member name, then the customer name. A name that is blank or only whitespace falls
// through to the next choice, and the last fallback is a generic label.
QString customer_of(const ReturnSale& sale) {
    if (!sale.member_name.trimmed().isEmpty()) return sale.member_name;
    if (!sale.customer_name.trimmed().isEmpty()) return sale.customer_name;
    return u"Pelanggan umum"_s;
}

// A blank unit is shown as "pcs", the same default the quantity stepper uses for its hint.
QString unit_of(const ReturnableLine& line) {
    return line.sale_unit.trimmed().isEmpty() ? u"pcs"_s : line.sale_unit;
}

// These columns fill the find-step table of sales that can still be returned.
std::vector<RecordColumn<ReturnableSale>> returnable_columns() {
    using Row = ReturnableSale;
    return {
        {u"Invoice"_s, [](const Row& r) { return r.invoice; }},
        {u"Tanggal"_s, [](const Row& r) { return indonesia_datetime(r.created_at); }},
        {u"Pelanggan / Member"_s,
         [](const Row& r) { return r.customer.trimmed().isEmpty() ? u"Umum"_s : r.customer; }},
        {u"Total"_s, [](const Row& r) { return rupiah(r.total); }, true},
        {u"Jenis Barang Tersisa"_s, [](const Row& r) { return number(r.remaining_item_count); }, true},
    };
}

// Each step moves on with Ctrl+Enter and back with Alt+Left, wherever the focus is inside it.
void add_step_keys(QWidget* tab, QPushButton* next, QPushButton* back) {
    // Both the main Return key and the keypad Enter key advance when pressed with Ctrl.
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto* shortcut = new QShortcut(keys, tab);
        // Each of the four step tabs registers the same key sequences. Scoping each shortcut to
        // its own tab's widgets keeps them from clashing.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(shortcut, &QShortcut::activated, next, &QPushButton::click);
    }
    // The first step passes no back button, so it gets no Alt+Left shortcut.
    if (!back) return;
    auto* shortcut = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Left), tab);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(shortcut, &QShortcut::activated, back, &QPushButton::click);
}

// Sets up a read-only table that selects one whole row at a time.
void setup_view(QTableView* view) {
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->hide();
    view->verticalHeader()->setDefaultSectionSize(42);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
}

}  // namespace

// Builds a spin box limited to 0..maximum, with external minus and plus buttons and a hint label
// under them. A maximum of 0 disables the whole widget and adds a tooltip saying everything has
// already been returned.
ReturnQuantityStepper::ReturnQuantityStepper(std::int64_t maximum, const QString& unit, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* row = new QHBoxLayout();
    minus_ = new BaseButton(u"−"_s, u"secondary"_s, {}, this);
    minus_->setToolTip(u"Kurangi jumlah retur"_s);
    // The buttons take no focus, so clicking them leaves keyboard focus in the number field.
    minus_->setFocusPolicy(Qt::NoFocus);
    field_ = new QSpinBox(this);
    // A negative maximum is clamped to 0, so the range is never inverted.
    field_->setRange(0, static_cast<int>(std::max<std::int64_t>(0, maximum)));
    field_->setButtonSymbols(QAbstractSpinBox::NoButtons);
    field_->setAlignment(Qt::AlignCenter);
    plus_ = new BaseButton(u"+"_s, u"secondary"_s, {}, this);
    plus_->setToolTip(u"Tambah jumlah retur"_s);
    plus_->setFocusPolicy(Qt::NoFocus);
    row->setSpacing(4);
    for (BaseButton* each : {minus_, plus_}) {
        // Small square buttons: the theme's padding and minimum height of ordinary buttons do not apply.
        each->setStyleSheet(u"padding: 0px; min-height: 0px; min-width: 0px;"_s);
        each->setFixedSize(30, 28);
    }
    field_->setMinimumSize(56, 28);
    row->addWidget(minus_);
    row->addWidget(field_, 1);
    row->addWidget(plus_);
    column->addLayout(row);
    const QString unit_text = unit.trimmed().isEmpty() ? u"pcs"_s : unit;
    // For example, maximum 3 with unit "box" gives "Maks. 3 box". With maximum 0 the "Habis"
    // suffix is appended.
    hint_ = plain_label(
        u"Maks. %1 %2"_s.arg(number(maximum), unit_text) + (maximum == 0 ? u" · Habis"_s : QString()), this);
    hint_->setProperty("muted", true);
    column->addWidget(hint_);
    if (maximum == 0) {
        setToolTip(u"Maks. %1 %2 · Sudah diretur seluruhnya"_s.arg(number(maximum), unit_text));
        setEnabled(false);
    }
    // stepDown and stepUp stay inside the spin box range, so the buttons need no bounds check of
    // their own.
    connect(minus_, &QPushButton::clicked, field_, [this] { field_->stepDown(); });
    connect(plus_, &QPushButton::clicked, field_, [this] { field_->stepUp(); });
    // Every value change, whether typed or clicked, updates the buttons and re-emits
    // value_changed. ReturnPage connects that signal to refresh_preview.
    connect(field_, &QSpinBox::valueChanged, this, [this](int value) {
        update_buttons();
        emit value_changed(value);
    });
    // The field starts at 0, which equals the minimum, so the minus button starts disabled.
    update_buttons();
}

std::int64_t ReturnQuantityStepper::value() const {
    return field_->value();
}

void ReturnQuantityStepper::set_value(std::int64_t value) {
    field_->setValue(static_cast<int>(value));
}

void ReturnQuantityStepper::update_buttons() {
    // Each button is enabled only while the value can still move in its direction. With maximum 0
    // both stay disabled.
    minus_->setEnabled(field_->value() > field_->minimum());
    plus_->setEnabled(field_->value() < field_->maximum());
}

// The same authorization_ object goes to the service and to the supervisor PIN dialog, and
// clear_sensitive_state clears it.
ReturnPage::ReturnPage(const PageContext& context, QWidget* parent)
    : BasePage(parent),
      session_(context.session),
      authorization_(std::make_shared<SupervisorAuthorizationService>()),
      service_(context.session, authorization_) {
    setObjectName(u"returnPage"_s);
    // The badge text and style depend on whether the service requires supervisor approval for this
    // session.
    const bool cashier = service_.needs_supervisor();
    badge_ = new StatusBadge(cashier ? u"Memerlukan Otorisasi Supervisor"_s : u"Otorisasi Admin"_s,
                             cashier ? u"warning"_s : u"info"_s, this);
    badge_->setObjectName(u"returnAuthorizationBadge"_s);
    auto* badge_row = new QHBoxLayout();
    badge_row->addWidget(badge_);
    badge_row->addStretch(1);
    page_layout()->addLayout(badge_row);

    sections_ = new QTabWidget(this);
    sections_->setObjectName(u"returnSections"_s);
    auto* process_tab = new QWidget(sections_);
    auto* process_layout = new QVBoxLayout(process_tab);
    steps_ = new QTabWidget(process_tab);
    steps_->setObjectName(u"returnSteps"_s);
    // Tabs are added in this order, and set_step and setTabEnabled use the Step values as tab
    // indices, so the order must match those values.
    const QStringList titles{u"1. Cari Transaksi"_s, u"2. Pilih Barang"_s, u"3. Penyelesaian"_s,
                             u"4. Konfirmasi"_s};
    std::vector<QWidget*> tabs;
    for (const QString& title : titles) {
        auto* tab = new QWidget(steps_);
        steps_->addTab(tab, title);
        tabs.push_back(tab);
    }
    build_find_step(tabs[0]);
    build_lines_step(tabs[1]);
    build_settle_step(tabs[2]);
    build_confirm_step(tabs[3]);
    process_layout->addWidget(steps_);
    sections_->addTab(process_tab, u"Proses Retur"_s);
    auto* history_tab = new QWidget(sections_);
    build_history(history_tab);
    sections_->addTab(history_tab, u"Riwayat Retur"_s);
    page_layout()->addWidget(sections_, 1);
    // Only the find step starts enabled. Each later tab is unlocked by the step before it.
    for (int step = LinesStep; step <= ConfirmStep; ++step)
        steps_->setTabEnabled(step, false);
    // Typing in the search field calls reload_returnable through this debouncer instead of on
    // every keystroke.
    search_debouncer_ = new Debouncer(this, [this] { reload_returnable(); });
}

void ReturnPage::build_find_step(QWidget* tab) {
    auto* layout = new QVBoxLayout(tab);
    layout->addWidget(plain_label(u"Cari invoice, pelanggan, nomor HP, atau tanggal"_s, tab));
    search_edit_ = make_search_field(u"Cari invoice, pelanggan, nomor HP, atau tanggal..."_s, tab);
    search_edit_->setObjectName(u"returnSearchEdit"_s);
    layout->addWidget(search_edit_);
    returnable_table_ = new QTableView(tab);
    returnable_table_->setObjectName(u"returnableTable"_s);
    returnable_model_ = new RecordTableModel<ReturnableSale>(returnable_columns(), returnable_table_);
    returnable_table_->setModel(returnable_model_);
    setup_view(returnable_table_);
    layout->addWidget(returnable_table_, 1);
    auto* row = new QHBoxLayout();
    invoice_edit_ = new QLineEdit(tab);
    invoice_edit_->setObjectName(u"returnInvoiceEdit"_s);
    invoice_edit_->setPlaceholderText(u"Masukkan nomor invoice..."_s);
    auto* find = named_button(u"Cari"_s, u"secondary"_s, u"returnFindButton"_s, tab);
    auto* next = named_button(u"Lanjut Pilih Barang"_s, u"primary"_s, u"returnToLinesButton"_s, tab);
    row->addWidget(invoice_edit_, 1);
    row->addWidget(find);
    row->addWidget(next);
    layout->addLayout(row);

    connect(search_edit_, &QLineEdit::textChanged, this, [this] { search_debouncer_->trigger(); });
    // Copies the clicked sale's invoice into the invoice field and loads its lines. A row without
    // a record does nothing.
    const auto take_row = [this](const QModelIndex& index) {
        if (const ReturnableSale* sale = returnable_model_->record_at(index.row())) {
            invoice_edit_->setText(sale->invoice);
            lookup_invoice();
        }
    };
    connect(returnable_table_, &QTableView::clicked, this, take_row);
    // Activating a row (double-click or Enter) also moves to the lines step, but only if the
    // lookup left a sale loaded.
    connect(returnable_table_, &QTableView::activated, this, [this, take_row](const QModelIndex& index) {
        take_row(index);
        if (sale_) go_to_lines();
    });
    // Pressing Return in the invoice field looks the sale up and moves on only if the lookup
    // succeeds.
    connect(invoice_edit_, &QLineEdit::returnPressed, this, [this] {
        if (lookup_invoice()) go_to_lines();
    });
    add_step_keys(tab, next, nullptr);
    connect(find, &QPushButton::clicked, this, [this] { lookup_invoice(); });
    connect(next, &QPushButton::clicked, this, [this] {
        // A sale that is already loaded is used as it is, without looking up the invoice field's
        // current text again.
        if (sale_ || lookup_invoice()) go_to_lines();
    });
}

void ReturnPage::build_lines_step(QWidget* tab) {
    auto* layout = new QVBoxLayout(tab);
    layout->addWidget(plain_label(u"Pilih barang dan jumlah yang diretur"_s, tab));
    // There are nine columns. Column 0 holds the line id and column 8 the product id, and both are
    // hidden. Column kLineQtyColumn holds the stepper widget.
    lines_table_ = new QTableWidget(0, 9, tab);
    lines_table_->setObjectName(u"returnLinesTable"_s);
    lines_table_->setHorizontalHeaderLabels({u"ID"_s, u"Produk"_s, u"Satuan"_s, u"Harga"_s, u"Terjual"_s,
                                             u"Sudah Retur"_s, u"Sisa"_s, u"Jumlah Retur"_s, u"ProductID"_s});
    lines_table_->setColumnHidden(0, true);
    lines_table_->setColumnHidden(8, true);
    lines_table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lines_table_->verticalHeader()->hide();
    lines_table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // The quantity column gets a fixed width, and rows are 58 pixels tall, so the stepper's
    // buttons and hint fit.
    lines_table_->horizontalHeader()->setSectionResizeMode(kLineQtyColumn, QHeaderView::Fixed);
    lines_table_->setColumnWidth(kLineQtyColumn, 170);
    lines_table_->verticalHeader()->setDefaultSectionSize(58);
    layout->addWidget(lines_table_, 1);
    debt_note_ = plain_label(QString(), tab);
    debt_note_->setObjectName(u"returnDebtNote"_s);
    debt_note_->hide();
    layout->addWidget(debt_note_);
    figures_label_ = plain_label(QString(), tab);
    figures_label_->setObjectName(u"returnFiguresLabel"_s);
    layout->addWidget(figures_label_);
    auto* row = new QHBoxLayout();
    auto* back = named_button(u"Kembali"_s, u"secondary"_s, u"returnLinesBackButton"_s, tab);
    auto* next = named_button(u"Lanjut Metode Penyelesaian"_s, u"primary"_s, u"returnToSettleButton"_s, tab);
    row->addWidget(back);
    row->addStretch(1);
    row->addWidget(next);
    layout->addLayout(row);
    add_step_keys(tab, next, back);
    connect(back, &QPushButton::clicked, this, [this] { set_step(FindStep); });
    connect(next, &QPushButton::clicked, this, &ReturnPage::go_to_settlement);
}

void ReturnPage::build_settle_step(QWidget* tab) {
    auto* layout = new QVBoxLayout(tab);
    auto* title = plain_label(u"Penyelesaian Retur"_s, tab);
    title->setProperty("heading", true);
    layout->addWidget(title);
    layout->addWidget(plain_label(u"1. RINGKASAN RETUR"_s, tab));
    summary_label_ = plain_label(QString(), tab);
    summary_label_->setObjectName(u"returnSummaryLabel"_s);
    layout->addWidget(summary_label_);
    layout->addWidget(plain_label(u"2. DAMPAK RETUR"_s, tab));
    impact_label_ = plain_label(QString(), tab);
    impact_label_->setObjectName(u"returnImpactLabel"_s);
    layout->addWidget(impact_label_);
    refund_text_ = plain_label(QString(), tab);
    refund_text_->setObjectName(u"returnRefundText"_s);
    layout->addWidget(refund_text_);
    auto* method_row = new QHBoxLayout();
    method_combo_ = new QComboBox(tab);
    method_combo_->setObjectName(u"returnMethodCombo"_s);
    method_combo_->addItem(u"Pilih metode refund"_s, QString());
    method_combo_->addItem(u"Tunai"_s, u"Cash"_s);
    method_combo_->addItem(u"QRIS"_s, u"QRIS"_s);
    method_combo_->addItem(u"Transfer"_s, u"Transfer"_s);
    method_row->addWidget(plain_label(u"Metode Refund"_s, tab));
    method_row->addWidget(method_combo_, 1);
    layout->addLayout(method_row);
    restock_check_ = new QCheckBox(u"Barang kembali ke stok"_s, tab);
    restock_check_->setObjectName(u"returnRestockCheck"_s);
    restock_check_->setChecked(true);
    layout->addWidget(restock_check_);
    layout->addWidget(plain_label(u"3. INFORMASI PENYELESAIAN"_s, tab));
    layout->addWidget(plain_label(u"Alasan Retur *"_s, tab));
    reason_edit_ = new QPlainTextEdit(tab);
    reason_edit_->setObjectName(u"returnReasonEdit"_s);
    reason_edit_->setPlaceholderText(u"Contoh: kemasan rusak saat diterima"_s);
    // Tab moves focus to the next widget instead of inserting a tab character into the reason.
    reason_edit_->setTabChangesFocus(true);
    reason_edit_->setMaximumHeight(90);
    layout->addWidget(reason_edit_);
    reason_hint_ = plain_label(u"Alasan Retur wajib diisi."_s, tab);
    reason_hint_->setObjectName(u"returnReasonHint"_s);
    reason_hint_->hide();
    layout->addWidget(reason_hint_);
    layout->addStretch(1);
    auto* row = new QHBoxLayout();
    auto* back = named_button(u"Kembali"_s, u"secondary"_s, u"returnSettleBackButton"_s, tab);
    auto* next = named_button(u"Lanjut Konfirmasi"_s, u"primary"_s, u"returnToConfirmButton"_s, tab);
    row->addWidget(back);
    row->addStretch(1);
    row->addWidget(next);
    layout->addLayout(row);
    add_step_keys(tab, next, back);
    connect(back, &QPushButton::clicked, this, [this] { set_step(LinesStep); });
    connect(next, &QPushButton::clicked, this, &ReturnPage::go_to_confirmation);
    // Editing the reason hides the hint once it is non-empty. It also disables the confirm tab,
    // because the confirmation text built earlier now shows an old reason.
    connect(reason_edit_, &QPlainTextEdit::textChanged, this, [this] {
        if (!reason_edit_->toPlainText().trimmed().isEmpty()) reason_hint_->hide();
        steps_->setTabEnabled(ConfirmStep, false);
    });
    // Toggling restock rewrites the stock line of the impact text right away and disables the
    // confirm tab, whose text is now stale.
    connect(restock_check_, &QCheckBox::toggled, this, [this] {
        update_settlement_texts();
        steps_->setTabEnabled(ConfirmStep, false);
    });
    // Changing the refund method also disables the confirm tab, for the same reason.
    connect(method_combo_, &QComboBox::currentIndexChanged, this,
            [this] { steps_->setTabEnabled(ConfirmStep, false); });
}

void ReturnPage::build_confirm_step(QWidget* tab) {
    auto* layout = new QVBoxLayout(tab);
    auto* title = plain_label(u"Periksa Dampak Retur"_s, tab);
    title->setProperty("heading", true);
    layout->addWidget(title);
    confirmation_label_ = plain_label(QString(), tab);
    confirmation_label_->setObjectName(u"returnConfirmationLabel"_s);
    layout->addWidget(confirmation_label_);
    auto* caution =
        plain_label(u"Tindakan ini akan mencatat retur dan tidak dapat dibatalkan dari layar ini."_s, tab);
    caution->setProperty("warning", true);
    layout->addWidget(caution);
    layout->addStretch(1);
    auto* row = new QHBoxLayout();
    auto* back = named_button(u"Kembali"_s, u"secondary"_s, u"returnConfirmBackButton"_s, tab);
    process_button_ =
        named_button(u"Konfirmasi dan Proses Retur"_s, u"primary"_s, u"returnProcessButton"_s, tab);
    row->addWidget(back);
    row->addStretch(1);
    row->addWidget(process_button_);
    layout->addLayout(row);
    add_step_keys(tab, process_button_, back);
    connect(back, &QPushButton::clicked, this, [this] { set_step(SettleStep); });
    connect(process_button_, &QPushButton::clicked, this, &ReturnPage::process);
}

void ReturnPage::load_page_data() {
    reload_returnable();
    reload_history();
}

// Only changes to transaction data reload this page. Other data kinds are ignored.
void ReturnPage::reload(PageData data) {
    if (data == PageData::Transactions) load_page_data();
}

// Drops supervisor authorizations and all entered or loaded data, then returns to the first step.
void ReturnPage::clear_sensitive_state() {
    search_debouncer_->cancel();
    authorization_->clear_authorizations();
    search_edit_->clear();
    search_debouncer_->cancel();
    invoice_edit_->clear();
    reason_edit_->clear();
    returnable_model_->set_records({});
    history_model_->set_records({});
    clear_lines();
    set_step(FindStep);
}

// Opens a given invoice from outside the page: switches to the process tab, resets to step 1,
// fills the invoice and moves to the lines step if the lookup succeeds.
void ReturnPage::open_invoice_for_return(const QString& invoice) {
    sections_->setCurrentIndex(0);
    set_step(FindStep);
    invoice_edit_->setText(invoice);
    reload_history();
    if (lookup_invoice()) go_to_lines();
}

void ReturnPage::reload_returnable() {
    search_debouncer_->cancel();
    try {
        // Asks for at most 100 sales matching the search text. On failure the table keeps its
        // previous records.
        returnable_model_->set_records(service_.list_returnable_transactions(search_edit_->text(), 100));
    } catch (...) {
        report_failure(this, {ReturnPage::kTitle, u"return_returnable_load"_s,
                              u"Daftar transaksi yang dapat diretur tidak dapat dimuat."_s});
    }
}

// Resets all per-sale state. Setting the row count to 0 also deletes the stepper widgets that the
// table owns.
void ReturnPage::clear_lines() {
    sale_.reset();
    lines_.clear();
    preview_ = ReturnPreview{};
    lines_table_->setRowCount(0);
    debt_note_->hide();
    figures_label_->clear();
}

// Returns true only when a returnable sale was loaded. Empty text returns false and changes
// nothing. An invoice that is not found shows a warning and keeps any previously loaded sale. A
// sale with nothing left to return, or a service error, clears the loaded lines.
bool ReturnPage::lookup_invoice() {
    const QString invoice = invoice_edit_->text().trimmed();
    if (invoice.isEmpty()) return false;
    try {
        const std::optional<ReturnSale> sale = service_.find_invoice(invoice);
        if (!sale) {
            warning(this, u"Invoice"_s, u"Invoice tidak ditemukan."_s);
            return false;
        }
        if (!service_.is_returnable_transaction(sale->id)) {
            clear_lines();
            information(this, ReturnPage::kTitle,
                        u"Transaksi ini tidak lagi memiliki barang yang dapat diretur."_s);
            return false;
        }
        clear_lines();
        sale_ = sale;
        // lines_[i] describes table row i. chosen_items() and process() depend on that match.
        lines_ = service_.get_items(sale->id);
    } catch (...) {
        report_failure(this, {ReturnPage::kTitle, u"return_lookup"_s, u"Transaksi tidak dapat dimuat."_s});
        clear_lines();
        return false;
    }
    // Resets the method combo to its placeholder entry, so a newly loaded sale needs a fresh
    // choice of method.
    method_combo_->setCurrentIndex(0);
    lines_table_->setRowCount(static_cast<int>(lines_.size()));
    for (int row = 0; row < static_cast<int>(lines_.size()); ++row) {
        const ReturnableLine& line = lines_[static_cast<std::size_t>(row)];
        const QStringList texts{QString::number(line.id), line.product_name, unit_of(line),
                                number(line.price),       number(line.qty),  number(line.returned_qty),
                                number(line.remain_qty)};
        for (int column = 0; column < texts.size(); ++column)
            lines_table_->setItem(row, column, new QTableWidgetItem(texts[column]));
        lines_table_->setItem(row, 8, new QTableWidgetItem(QString::number(line.product_id)));
        // Each stepper's maximum is the line's remaining quantity. Fully returned lines therefore
        // get a disabled stepper that cannot be set above 0.
        auto* stepper = new ReturnQuantityStepper(line.remain_qty, line.sale_unit, lines_table_);
        connect(stepper, &ReturnQuantityStepper::value_changed, this, &ReturnPage::refresh_preview);
        lines_table_->setCellWidget(row, kLineQtyColumn, stepper);
    }
    // The debt note appears only when the sale still has outstanding debt; clear_lines already hid
    // it for other sales.
    if (sale_->debt_amount > 0) {
        debt_note_->setText(u"Retur akan mengurangi sisa hutang terlebih dahulu. Sisa hutang saat ini: "_s +
                            rupiah(sale_->debt_amount));
        debt_note_->show();
    }
    // With every quantity at 0, this gives an empty preview and leaves the settle tab disabled.
    refresh_preview();
    steps_->setTabEnabled(LinesStep, true);
    steps_->setTabEnabled(SettleStep, false);
    // Loading a sale, even the same one again, locks the later steps until quantities are chosen
    // again.
    steps_->setTabEnabled(ConfirmStep, false);
    return true;
}

// Returns null if the row's cell holds no stepper.
ReturnQuantityStepper* ReturnPage::stepper(int row) const {
    return qobject_cast<ReturnQuantityStepper*>(lines_table_->cellWidget(row, kLineQtyColumn));
}

// Rows with quantity 0 are skipped. For example, steppers at 0, 2 and 1 on lines with ids 10, 11
// and 12 give {11, 2} and {12, 1}.
std::vector<ReturnItemRequest> ReturnPage::chosen_items() const {
    std::vector<ReturnItemRequest> items;
    for (int row = 0; row < lines_table_->rowCount(); ++row) {
        const ReturnQuantityStepper* each = stepper(row);
        if (each && each->value() > 0)
            items.push_back({lines_[static_cast<std::size_t>(row)].id, each->value()});
    }
    return items;
}

// The placeholder entry carries empty data, so with it selected no method is returned.
std::optional<QString> ReturnPage::chosen_method() const {
    const QString code = method_combo_->currentData().toString();
    if (code.isEmpty()) return std::nullopt;
    return code;
}

ReturnRequest ReturnPage::current_request() const {
    ReturnRequest request;
    request.transaction_id = sale_ ? sale_->id : 0;
    request.items = chosen_items();
    request.reason = reason_edit_->toPlainText().trimmed();
    request.invoice = sale_ ? sale_->invoice : QString();
    request.restock = restock_check_->isChecked();
    // A method is sent only when the current preview requires one. Otherwise the request carries
    // none, even if the combo shows a choice.
    request.refund_method = preview_.requires_refund_method ? chosen_method() : std::nullopt;
    return request;
}

// Runs on every quantity change. It starts from a zeroed preview and asks the service only when a
// sale is loaded and at least one quantity is above 0.
void ReturnPage::refresh_preview() {
    preview_ = ReturnPreview{};
    const std::vector<ReturnItemRequest> items = chosen_items();
    if (sale_ && !items.empty()) {
        try {
            preview_ = service_.preview_return(sale_->id, items);
        } catch (const std::exception& error) {
            // A refused preview leaves every figure at 0.
            get_logger(u"talvor.returns"_s).info(u"Pratinjau retur ditolak: "_s + error_message(error));
            preview_ = ReturnPreview{};
        }
    }
    figures_label_->setText(
        u"Nilai retur: %1 · Pengurangan hutang: %2 · Refund: %3 · Sisa hutang: %4\n"
        u"Poin dibalik: %5 · Poin dipulihkan: %6 · Saldo poin setelah retur: %7"_s.arg(
            rupiah(preview_.total_return_amount), rupiah(preview_.debt_reduction_amount),
            rupiah(preview_.actual_refund_amount), rupiah(preview_.debt_after),
            points(preview_.reversed_earned_points), points(preview_.restored_redeemed_points),
            points(preview_.point_balance_after)));
    // The settle tab opens as soon as one item is chosen. The confirm tab is always disabled here,
    // because its text depends on the quantities that just changed.
    steps_->setTabEnabled(SettleStep, !items.empty());
    steps_->setTabEnabled(ConfirmStep, false);
    // The method combo can be used only when the preview says a refund method is required.
    method_combo_->setEnabled(preview_.requires_refund_method);
    update_settlement_texts();
}

// With no sale loaded, the settle texts are left as they are.
void ReturnPage::update_settlement_texts() {
    if (!sale_) return;
    QStringList chosen;
    QStringList quantities;
    // Matches each chosen item to its line by id to get the product name and unit.
    for (const ReturnItemRequest& item : chosen_items()) {
        for (const ReturnableLine& line : lines_) {
            if (line.id != item.transaction_item_id) continue;
            chosen << u"%1 — %2 %3"_s.arg(line.product_name, number(item.qty), unit_of(line));
            quantities << u"%1 %2"_s.arg(number(item.qty), unit_of(line));
        }
    }
    QString chosen_text = u"Belum ada barang dipilih."_s;
    // One line is shown on its own. Two lines become, for example, "2 jenis: A — 1 pcs · B — 3
    // box".
    if (chosen.size() == 1) chosen_text = chosen.first();
    if (chosen.size() > 1) chosen_text = u"%1 jenis: "_s.arg(chosen.size()) + chosen.join(u" · "_s);
    const QString quantity_text = quantities.isEmpty() ? u"0 unit"_s : quantities.join(u" · "_s);
    summary_label_->setText(
        u"Invoice: %1\nPelanggan / Member: %2\nTotal nilai retur: %3\n%4\nJumlah: %5"_s.arg(
            sale_->invoice, customer_of(*sale_), rupiah(preview_.total_return_amount), chosen_text,
            quantity_text));

    QStringList impact;
    // The debt line appears when the preview shows any debt reduction or remaining debt, or when
    // the sale itself had debt.
    if (preview_.debt_reduction_amount > 0 || preview_.debt_after > 0 || sale_->debt_amount > 0)
        impact << u"HUTANG — Nilai retur: %1 · Pengurangan: %2 · Sisa hutang: %3"_s.arg(
            rupiah(preview_.total_return_amount), rupiah(preview_.debt_reduction_amount),
            rupiah(preview_.debt_after));
    impact << u"REFUND / UANG — Refund aktual: "_s + rupiah(preview_.actual_refund_amount);
    // The member line appears only when at least one point figure is non-zero.
    if (preview_.reversed_earned_points != 0 || preview_.restored_redeemed_points != 0 ||
        preview_.point_balance_after != 0)
        impact << u"MEMBER — Poin dibalik: %1 · Poin dipulihkan: %2 · Saldo setelah retur: %3"_s.arg(
            points(preview_.reversed_earned_points), points(preview_.restored_redeemed_points),
            points(preview_.point_balance_after));
    impact << u"STOK — Kembali ke stok: "_s + (restock_check_->isChecked() ? u"Ya"_s : u"Tidak"_s) +
                  u" · "_s + quantity_text;
    impact_label_->setText(impact.join(u'\n'));

    QString refund;
    // There are three cases. A positive cash refund names the amount. If the debt reduction is
    // positive, equals monetary_return_after_points, and no redeemed points are restored, the
    // whole return went to debt. Anything else says no money is returned and adds a debt note when
    // some debt was reduced.
    if (preview_.actual_refund_amount > 0) {
        refund =
            u"Uang yang dikembalikan kepada pelanggan: "_s + rupiah(preview_.actual_refund_amount) + u'.';
    } else if (preview_.debt_reduction_amount > 0 &&
               preview_.debt_reduction_amount == preview_.monetary_return_after_points &&
               preview_.restored_redeemed_points == 0) {
        refund = u"Nilai retur %1 seluruhnya mengurangi hutang pelanggan. Tidak ada refund tunai."_s.arg(
            rupiah(preview_.total_return_amount));
    } else {
        refund = u"Tidak ada uang yang dikembalikan."_s;
        if (preview_.debt_reduction_amount > 0)
            refund += u" Nilai retur digunakan untuk mengurangi hutang pelanggan."_s;
    }
    refund_text_->setText(refund);
    // The combo is hidden as well as disabled when no method is needed.
    method_combo_->setVisible(preview_.requires_refund_method);
}

// Switches to the step's tab and focuses the first field the user would work with there.
void ReturnPage::set_step(Step step) {
    steps_->setCurrentIndex(step);
    switch (step) {
        case FindStep:
            invoice_edit_->setFocus(Qt::OtherFocusReason);
            break;
        case LinesStep:
            // Focuses and selects the first enabled stepper, which skips fully returned lines.
            for (int row = 0; row < lines_table_->rowCount(); ++row) {
                if (ReturnQuantityStepper* each = stepper(row); each && each->isEnabled()) {
                    each->field()->setFocus(Qt::OtherFocusReason);
                    each->field()->selectAll();
                    break;
                }
            }
            break;
        case SettleStep:
            (preview_.requires_refund_method ? static_cast<QWidget*>(method_combo_) : reason_edit_)
                ->setFocus(Qt::OtherFocusReason);
            break;
        case ConfirmStep:
            process_button_->setFocus(Qt::OtherFocusReason);
            break;
    }
}

// Does nothing unless a sale is loaded.
void ReturnPage::go_to_lines() {
    if (!sale_) return;
    steps_->setTabEnabled(LinesStep, true);
    set_step(LinesStep);
}

void ReturnPage::go_to_settlement() {
    if (chosen_items().empty()) {
        warning(this, ReturnPage::kTitle, u"Pilih minimal satu barang untuk diretur."_s);
        return;
    }
    // Recomputes the preview so the settle texts match the current quantities before they are
    // shown.
    refresh_preview();
    steps_->setTabEnabled(SettleStep, true);
    set_step(SettleStep);
}

// Checks the reason first and then the method. Only after both pass is the confirmation text built
// and the confirm tab enabled; nothing else enables it.
void ReturnPage::go_to_confirmation() {
    if (reason_edit_->toPlainText().trimmed().isEmpty()) {
        reason_hint_->show();
        reason_edit_->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (preview_.requires_refund_method && !chosen_method()) {
        warning(this, ReturnPage::kTitle, u"Pilih metode refund kelebihan."_s);
        method_combo_->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Adds up the units across all items; for example, quantities 2 and 1 give 3 units.
    std::int64_t units = 0;
    const std::vector<ReturnItemRequest> items = chosen_items();
    for (const ReturnItemRequest& item : items)
        units += item.qty;
    const QString reason = reason_edit_->toPlainText().trimmed();
    QStringList text{u"Invoice: "_s + sale_->invoice,
                     u"Pelanggan / Member: "_s + customer_of(*sale_),
                     u"Jenis barang: %1 jenis"_s.arg(items.size()),
                     u"Unit diretur: %1 unit"_s.arg(number(units)),
                     QString(),
                     u"FINANSIAL"_s,
                     u"Nilai barang diretur: "_s + rupiah(preview_.total_return_amount)};
    // The refund and debt lines appear only for positive amounts.
    if (preview_.actual_refund_amount > 0)
        text << u"Refund aktual: "_s + rupiah(preview_.actual_refund_amount);
    if (preview_.debt_reduction_amount > 0)
        text << u"Pengurangan hutang: "_s + rupiah(preview_.debt_reduction_amount);
    if (preview_.reversed_earned_points != 0 || preview_.restored_redeemed_points != 0) {
        QStringList effect;
        if (preview_.reversed_earned_points != 0)
            effect << u"%1 poin dibatalkan"_s.arg(number(preview_.reversed_earned_points));
        if (preview_.restored_redeemed_points != 0)
            effect << u"%1 poin dipulihkan"_s.arg(number(preview_.restored_redeemed_points));
        text << QString() << u"MEMBER"_s << u"Dampak poin: "_s + effect.join(u" · "_s);
    }
    text << QString() << u"STOK"_s
         << (restock_check_->isChecked() ? u"Kembali ke stok"_s : u"Tidak kembali ke stok"_s)
         << u"%1 unit berdampak"_s.arg(number(units)) << u"Kondisi: "_s + reason << QString()
         << u"Alasan retur: "_s + reason;
    confirmation_label_->setText(text.join(u'\n'));
    steps_->setTabEnabled(ConfirmStep, true);
    set_step(ConfirmStep);
}

// Ignores the call while another call is still processing, or when no sale is loaded.
void ReturnPage::process() {
    if (processing_ || !sale_) return;
    const std::vector<ReturnItemRequest> items = chosen_items();
    if (items.empty()) {
        warning(this, ReturnPage::kTitle, u"Belum ada barang diretur."_s);
        return;
    }
    // Checks each quantity against the remaining quantity captured when the sale was looked up.
    for (const ReturnItemRequest& item : items) {
        for (const ReturnableLine& line : lines_) {
            if (line.id == item.transaction_item_id && item.qty > line.remain_qty) {
                warning(this, ReturnPage::kTitle,
                        u"Jumlah melebihi sisa retur (%1)"_s.arg(number(line.remain_qty)));
                return;
            }
        }
    }
    try {
        // Fetches a fresh preview and checks returnability again, so the request is judged by the
        // service's current data rather than by the lookup.
        preview_ = service_.preview_return(sale_->id, items);
        if (!service_.is_returnable_transaction(sale_->id)) {
            information(this, ReturnPage::kTitle,
                        u"Transaksi ini tidak lagi memiliki barang yang dapat diretur."_s);
            clear_lines();
            set_step(FindStep);
            return;
        }
    } catch (...) {
        report_failure(this, {ReturnPage::kTitle, u"return_preview"_s});
        return;
    }
    // The method is checked again against the fresh preview, whose requirement may differ from the
    // one shown earlier.
    if (preview_.requires_refund_method && !chosen_method()) {
        warning(this, ReturnPage::kTitle, u"Pilih metode untuk refund kelebihan."_s);
        return;
    }
    const ReturnRequest request = current_request();
    if (request.reason.isEmpty()) {
        warning(this, ReturnPage::kTitle, u"Alasan retur wajib diisi."_s);
        return;
    }
    // Approval is sought only when the service says a supervisor is needed. Cancelling the dialog,
    // or closing it without an authorization, returns before anything is booked.
    std::optional<SupervisorAuthorization> approval;
    if (service_.needs_supervisor()) {
        QJsonObject context;
        try {
            context = service_.build_authorization_context(request);
        } catch (...) {
            report_failure(this, {ReturnPage::kTitle, u"return_authorization_context"_s});
            return;
        }
        SupervisorPinDialog dialog(session_, context, *authorization_, this);
        if (dialog.exec() != QDialog::Accepted || !dialog.authorization()) return;
        approval = dialog.authorization();
    }
    // While processing_ is set, any further call to process returns at once.
    processing_ = true;
    process_button_->setText(u"Sedang memproses..."_s);
    // If process_return throws, the failure has already been reported inside the catch, and result
    // keeps its default value.
    ReturnResult result;
    try {
        result = service_.process_return(request, approval);
    } catch (const PermissionError& error) {
        warning(this, u"Otorisasi Supervisor"_s, error.message());
    } catch (...) {
        report_failure(this, {ReturnPage::kTitle, u"return_process"_s,
                              u"Retur belum dapat diproses. Transaksi tidak berubah."_s});
    }
    processing_ = false;
    process_button_->setText(u"Konfirmasi dan Proses Retur"_s);
    // A result that is not ok stops here. The critical message is shown only when the result
    // carries an error text.
    if (!result.ok()) {
        if (result.error) critical(this, u"Error"_s, u"Retur gagal diproses.\n"_s + *result.error);
        return;
    }
    try {
        // A failure to build the receipt is reported, but the return stays booked and the steps
        // below still run.
        last_receipt_ = ReceiptService().build_return(*result.stored);
        auto* dialog = new ReturnReceiptDialog(last_receipt_, this);
        // The receipt dialog deletes itself when closed.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
    } catch (...) {
        report_failure(this, {ReturnPage::kTitle, u"return_receipt"_s, u"Bukti retur tidak dapat dibuat."_s});
    }
    // Tells other pages that transactions and inventory have changed.
    emit return_changed();
    emit data_changed(DataKind::Transaction);
    emit data_changed(DataKind::Inventory);
    reason_edit_->clear();
    reason_hint_->hide();
    // Saves the invoice before clear_lines resets sale_, so the field still shows it for a later
    // lookup.
    const QString invoice = sale_->invoice;
    clear_lines();
    invoice_edit_->setText(invoice);
    reload_returnable();
    reload_history();
    // Locks the later steps again and goes back to the first step.
    for (int step = LinesStep; step <= ConfirmStep; ++step)
        steps_->setTabEnabled(step, false);
    set_step(FindStep);
}

}  // namespace talvor::ui
