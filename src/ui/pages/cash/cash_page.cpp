/*
 * Builds the cash page: a summary tab with the open shift's four figures, a filterable cash book,
 * a shift history and, for users allowed to see them, an operating-expenses tab. reload_all is the
 * single refresh path. It fetches the active position, the shift list and the movement types from
 * the cash book service, then refreshes the cards, the shift and type choices, the history and,
 * through apply_filters, the book rows. Opening or closing a shift and recording a movement each
 * run a dialog and call reload_all on success, as does the expenses tab's cash_changed signal.
 * Every load is skipped when the session lacked cash.view at construction.
 */
#include "ui/pages/cash/cash_page.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QLocale>
#include <QTimer>
#include <QVBoxLayout>

#include "access/permission_service.h"
#include "services/held_cart_service.h"
#include "ui/dialogs/cash_movement_dialog.h"
#include "ui/dialogs/shift_dialogs.h"
#include "ui/pages/products/product_table_model.h"
#include "ui/utils/dialog_seam.h"
#include "ui/utils/report_failure.h"
#include "ui/widgets/record_list_view.h"
#include "ui/widgets/search_bar.h"
#include "ui/utils/date_field.h"
#include "utils/labels.h"
#include "utils/logging.h"
#include "utils/money.h"
#include "utils/time_utils.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

// How long a feedback message stays visible; each new message restarts the single-shot timer, so
// the latest message always gets the full 3.5 seconds.
constexpr int kFeedbackMs = 3500;
// Default book period: the From field starts this many days before today and the To field at
// today.
constexpr int kDefaultDays = 30;
const QString kMovementTitle = u"Pergerakan Kas"_s;

// Any code other than IN is shown as Kas Keluar, so an unexpected direction reads as an outflow.
QString direction_label(const QString& code) {
    return code == u"IN"_s ? u"Kas Masuk"_s : u"Kas Keluar"_s;
}

// Absent and empty text both show a dash; unlike the expenses tab's helper, text made only of
// spaces is shown as it is.
QString or_dash(const std::optional<QString>& text) {
    return text && !text->isEmpty() ? *text : u"-"_s;
}

// Combo text for a shift: its number after #, the cashier name and the opening time, joined by
// dots.
QString shift_choice_text(const Shift& shift) {
    return QStringList{u"#"_s + QString::number(shift.id), shift.username_snapshot,
                       format_local_datetime(shift.opened_at)}
        .join(u" · "_s);
}

// Plain text keeps names and reasons from being read as rich text, and word wrap keeps long
// reasons within the page width.
QLabel* plain_label(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// Each movement has one amount. It goes into the column matching its direction and the other
// column shows zero, so an OUT of 50000 reads Kas Masuk 0 and Kas Keluar 50000.
std::vector<RecordColumn<CashBookRow>> book_columns() {
    return {
        {u"Waktu"_s, [](const CashBookRow& row) { return format_local_datetime(row.created_at); }},
        {u"Jenis"_s, [](const CashBookRow& row) { return movement_label(row.movement_type); }},
        {u"Kas Masuk"_s,
         [](const CashBookRow& row) { return rupiah(row.direction == u"IN"_s ? row.amount : Rupiah{0}); },
         true},
        {u"Kas Keluar"_s,
         [](const CashBookRow& row) { return rupiah(row.direction == u"OUT"_s ? row.amount : Rupiah{0}); },
         true},
        {u"Referensi"_s, [](const CashBookRow& row) { return or_dash(row.reference_label); }},
        {u"Keterangan"_s, [](const CashBookRow& row) { return or_dash(row.reason); }, false,
         [](const CashBookRow& row) { return or_dash(row.reason); }},
        {u"Operator"_s, [](const CashBookRow& row) { return row.username; }},
    };
}

// A still-open shift has no close time, actual cash or difference, so those cells show a dash and
// zero amounts.
std::vector<RecordColumn<Shift>> history_columns() {
    return {
        {u"Shift"_s, [](const Shift& shift) { return u"#"_s + QString::number(shift.id); }},
        {u"Kasir"_s, [](const Shift& shift) { return shift.username_snapshot; }},
        {u"Buka"_s, [](const Shift& shift) { return format_local_datetime(shift.opened_at); }},
        {u"Tutup"_s,
         [](const Shift& shift) {
             return shift.closed_at ? format_local_datetime(*shift.closed_at) : u"-"_s;
         }},
        {u"Modal"_s, [](const Shift& shift) { return rupiah(shift.opening_cash); }, true},
        {u"Kas Aktual"_s, [](const Shift& shift) { return rupiah(shift.actual_cash.value_or(0)); }, true},
        {u"Selisih"_s, [](const Shift& shift) { return rupiah(shift.cash_difference.value_or(0)); }, true},
    };
}

}  // namespace

// allowed_ is set only here, so cash.view is checked once for the life of the page.
CashPage::CashPage(const PageContext& context, QWidget* parent)
    : BasePage(parent),
      session_(context.session),
      shift_service_(context.session),
      movement_service_(context.session),
      book_service_(context.session),
      allowed_(PermissionService::has_permission(context.session, u"cash.view")) {
    setObjectName(u"cashPage"_s);

    auto* actions = new QHBoxLayout;
    open_button_ = new BaseButton(u"Buka Shift"_s, u"primary"_s, {}, this);
    open_button_->setObjectName(u"cashOpenShiftButton"_s);
    close_button_ = new BaseButton(u"Tutup Shift"_s, u"secondary"_s, {}, this);
    close_button_->setObjectName(u"cashCloseShiftButton"_s);
    actions->addStretch(1);
    actions->addWidget(open_button_);
    actions->addWidget(close_button_);
    page_layout()->addLayout(actions);
    connect(open_button_, &QPushButton::clicked, this, &CashPage::open_shift);
    connect(close_button_, &QPushButton::clicked, this, &CashPage::close_shift);

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(u"cashTabs"_s);
    tabs_->addTab(build_overview_tab(), u"Ringkasan Kas"_s);
    tabs_->addTab(build_book_tab(), u"Buku Kas"_s);
    tabs_->addTab(build_history_tab(), u"Riwayat Shift"_s);
    // The expenses tab exists only with operating_expense.view; otherwise expenses_tab_ stays
    // null, and every use checks it first.
    if (PermissionService::has_permission(context.session, u"operating_expense.view")) {
        expenses_tab_ = new ExpensesTab(context.session, this);
        tabs_->addTab(expenses_tab_, u"Pengeluaran Operasional"_s);
        // The tab has no feedback label of its own, so its messages go to the page's label. Any
        // change that moved cash reloads the whole page, which in turn reloads the tab.
        connect(expenses_tab_, &ExpensesTab::feedback, this, &CashPage::show_feedback);
        connect(expenses_tab_, &ExpensesTab::cash_changed, this, &CashPage::reload_all);
    }
    // Index 1 is the Buku Kas tab, so the page opens on the book rather than on the summary.
    tabs_->setCurrentIndex(1);
    page_layout()->addWidget(tabs_, 1);

    feedback_label_ = plain_label(QString(), this);
    feedback_label_->setObjectName(u"cashFeedbackLabel"_s);
    feedback_label_->hide();
    page_layout()->addWidget(feedback_label_);
    // Single-shot: one timeout hides the label, and show_feedback restarts the timer for each
    // message.
    feedback_timer_ = new QTimer(this);
    feedback_timer_->setSingleShot(true);
    connect(feedback_timer_, &QTimer::timeout, feedback_label_, &QWidget::hide);

    if (!allowed_) {
        // Without the right the page stays empty and loads nothing.
        tabs_->setEnabled(false);
        open_button_->setEnabled(false);
        close_button_->setEnabled(false);
    }
}

// Builds one row of the four position cards. The summary and book tabs each get their own row
// because a widget has only one parent. The row starts hidden, and show_position reveals it only
// while a shift is active.
PositionCards CashPage::build_cards(QWidget* parent) {
    PositionCards cards;
    cards.row = new QWidget(parent);
    auto* layout = new QHBoxLayout(cards.row);
    layout->setContentsMargins(0, 0, 0, 0);
    cards.opening = new SummaryCard(u"Saldo Awal"_s, {}, cards.row);
    cards.total_in = new SummaryCard(u"Kas Masuk"_s, {}, cards.row);
    cards.total_out = new SummaryCard(u"Kas Keluar"_s, {}, cards.row);
    cards.expected = new SummaryCard(u"Saldo Akhir"_s, {}, cards.row);
    for (SummaryCard* card :
         {cards.opening.data(), cards.total_in.data(), cards.total_out.data(), cards.expected.data()})
        layout->addWidget(card);
    cards.row->hide();
    return cards;
}

QWidget* CashPage::build_overview_tab() {
    auto* tab = new QWidget(this);
    auto* layout = new QVBoxLayout(tab);
    position_label_ = plain_label(QString(), tab);
    position_label_->setObjectName(u"cashPositionLabel"_s);
    layout->addWidget(position_label_);
    overview_cards_ = build_cards(tab);
    layout->addWidget(overview_cards_.row);
    expected_line_ = plain_label(QString(), tab);
    expected_line_->setObjectName(u"cashExpectedLine"_s);
    layout->addWidget(expected_line_);
    record_button_ = new BaseButton(u"Catat Kas Masuk/Keluar"_s, u"primary"_s, {}, tab);
    record_button_->setObjectName(u"cashRecordMovementButton"_s);
    layout->addWidget(record_button_, 0, Qt::AlignLeft);
    layout->addStretch(1);
    connect(record_button_, &QPushButton::clicked, this, &CashPage::record_movement);
    return tab;
}

QWidget* CashPage::build_book_tab() {
    auto* tab = new QWidget(this);
    auto* layout = new QVBoxLayout(tab);
    book_cards_ = build_cards(tab);
    layout->addWidget(book_cards_.row);

    auto* filters = new QHBoxLayout;
    filters->addWidget(new QLabel(u"Periode"_s, tab));
    // The default period runs from today minus kDefaultDays through today, by the local clock.
    const QDate today = now_local().date();
    date_from_ = new QDateEdit(today.addDays(-kDefaultDays), tab);
    date_to_ = new QDateEdit(today, tab);
    for (QDateEdit* edit : {date_from_.data(), date_to_.data()}) {
        show_shop_dates(edit);
    }
    date_from_->setObjectName(u"cashDateFrom"_s);
    date_to_->setObjectName(u"cashDateTo"_s);
    filters->addWidget(date_from_);
    filters->addWidget(new QLabel(u"s.d."_s, tab));
    filters->addWidget(date_to_);
    shift_combo_ = new QComboBox(tab);
    shift_combo_->setObjectName(u"cashShiftCombo"_s);
    // The all-shifts entry carries an invalid QVariant. apply_filters adds a shift filter only for
    // a valid one, and the type and direction combos follow the same rule.
    shift_combo_->addItem(u"Semua shift"_s, QVariant());
    filters->addWidget(shift_combo_, 1);
    auto* apply = new BaseButton(u"Terapkan"_s, u"primary"_s, {}, tab);
    apply->setObjectName(u"cashApplyButton"_s);
    filters->addWidget(apply);
    layout->addLayout(filters);

    auto* search_row = new QHBoxLayout;
    search_edit_ = make_search_field(u"Cari referensi atau keterangan"_s, tab);
    search_edit_->setObjectName(u"cashSearchEdit"_s);
    search_row->addWidget(search_edit_, 1);
    auto* advanced = new BaseButton(u"Filter Lanjutan"_s, u"secondary"_s, {}, tab);
    advanced->setObjectName(u"cashAdvancedButton"_s);
    search_row->addWidget(advanced);
    // The chip starts empty and hidden. update_chip fills its text and shows it while a type or
    // direction filter is set, and clicking it clears both.
    filter_chip_ = new BaseButton(QString(), u"secondary"_s, {}, tab);
    filter_chip_->setObjectName(u"cashFilterChip"_s);
    filter_chip_->hide();
    search_row->addWidget(filter_chip_);
    layout->addLayout(search_row);

    advanced_panel_ = new QWidget(tab);
    auto* panel = new QFormLayout(advanced_panel_);
    type_combo_ = new QComboBox(advanced_panel_);
    type_combo_->setObjectName(u"cashTypeCombo"_s);
    type_combo_->addItem(u"Semua jenis"_s, QVariant());
    direction_combo_ = new QComboBox(advanced_panel_);
    direction_combo_->setObjectName(u"cashDirectionCombo"_s);
    direction_combo_->addItem(u"Semua arah"_s, QVariant());
    direction_combo_->addItem(u"Kas Masuk"_s, u"IN"_s);
    direction_combo_->addItem(u"Kas Keluar"_s, u"OUT"_s);
    panel->addRow(u"Jenis"_s, type_combo_);
    panel->addRow(u"Arah"_s, direction_combo_);
    advanced_panel_->hide();
    layout->addWidget(advanced_panel_);

    book_model_ = new RecordTableModel<CashBookRow>(book_columns(), this);
    book_table_ = new RecordListView(book_model_, u"cashBookTable"_s, 5, tab);
    layout->addWidget(book_table_, 1);

    selection_bar_ = new QWidget(tab);
    auto* bar = new QHBoxLayout(selection_bar_);
    bar->setContentsMargins(0, 0, 0, 0);
    selection_label_ = plain_label(QString(), selection_bar_);
    selection_label_->setObjectName(u"cashSelectionLabel"_s);
    bar->addWidget(selection_label_, 1);
    auto* detail = new BaseButton(u"Lihat Detail"_s, u"secondary"_s, {}, selection_bar_);
    detail->setObjectName(u"cashDetailButton"_s);
    bar->addWidget(detail);
    selection_bar_->hide();
    layout->addWidget(selection_bar_);
    // The drawer is parented to the page rather than the tab, and hideEvent closes it when the
    // page leaves the screen.
    drawer_ = new DetailDrawer(u"Detail Pergerakan Kas"_s, this);
    drawer_->hide();

    connect(apply, &QPushButton::clicked, this, &CashPage::apply_filters);
    connect(search_edit_, &QLineEdit::returnPressed, this, &CashPage::apply_filters);
    // Toggles the advanced panel: it is shown if it was hidden and hidden otherwise.
    connect(advanced, &QPushButton::clicked, this,
            [this] { advanced_panel_->setVisible(advanced_panel_->isHidden()); });
    // Type and direction take effect as soon as one is chosen. Dates, shift and search wait for
    // Terapkan or for Enter in the search field.
    connect(type_combo_, &QComboBox::activated, this, &CashPage::apply_filters);
    connect(direction_combo_, &QComboBox::activated, this, &CashPage::apply_filters);
    connect(filter_chip_, &QPushButton::clicked, this, &CashPage::clear_type_and_direction);
    // The selection drives the bar under the table. Double-click, row_entered and Lihat Detail all
    // open the drawer for the first selected row.
    connect(book_table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CashPage::update_selection);
    connect(book_table_, &QTableView::doubleClicked, this, &CashPage::show_detail);
    // book_table_ is held as a QTableView, so the cast is needed to reach the row_entered signal
    // of the RecordListView built above.
    connect(static_cast<RecordListView*>(book_table_.data()), &RecordListView::row_entered, this,
            &CashPage::show_detail);
    connect(detail, &QPushButton::clicked, this, &CashPage::show_detail);
    return tab;
}

QWidget* CashPage::build_history_tab() {
    auto* tab = new QWidget(this);
    auto* layout = new QVBoxLayout(tab);
    history_model_ = new RecordTableModel<Shift>(history_columns(), this);
    history_table_ = new RecordListView(history_model_, u"cashHistoryTable"_s, 1, tab);
    layout->addWidget(history_table_, 1);
    return tab;
}

void CashPage::load_page_data() {
    reload_all();
}

// Only Cash data notices trigger a reload; this page ignores every other kind.
void CashPage::reload(PageData data) {
    if (data == PageData::Cash) reload_all();
}

void CashPage::reload_all() {
    // Without cash.view nothing is fetched, and the widgets keep their empty starting state.
    if (!allowed_) return;
    // position_ and shifts_ may already hold new values when a later fetch fails. Still, no widget
    // is refreshed until all three fetches succeed; after a failure the report is shown and the
    // page keeps displaying its previous data.
    try {
        position_ = book_service_.active_summary();
        shifts_ = book_service_.shifts();
        fill_type_choice(book_service_.movement_types());
    } catch (const std::exception& error) {
        report_failure(this, {u"Kas"_s, u"cash_page_load"_s}, error);
        return;
    }
    show_position();
    fill_shift_choice();
    // The history is a sorted copy with the newest shift id first, while shifts_ keeps the service
    // order for the shift combo.
    std::vector<Shift> history = shifts_;
    std::sort(history.begin(), history.end(), [](const Shift& a, const Shift& b) { return a.id > b.id; });
    history_model_->set_records(std::move(history));
    // The shift buttons come from a separate query to the shift service, not from position_.
    update_shift_buttons();
    // apply_filters runs last, so the book is fetched with the freshly rebuilt shift and type
    // choices.
    apply_filters();
    // Every reload of the cash book also reloads the expenses.
    if (expenses_tab_) expenses_tab_->reload();
}

void CashPage::show_position() {
    // The cards, the position line, the balance line and the record button all depend on one
    // condition: whether the active summary carries a shift.
    const bool visible = position_.shift.has_value();
    // Both card rows show the same four figures from the one summary.
    for (const PositionCards* cards : {&overview_cards_, &book_cards_}) {
        cards->row->setVisible(visible);
        if (!visible) continue;
        cards->opening->set_value(rupiah(position_.summary.opening_cash));
        cards->total_in->set_value(rupiah(position_.summary.total_in));
        cards->total_out->set_value(rupiah(position_.summary.total_out));
        cards->expected->set_value(rupiah(position_.summary.expected_cash));
    }
    if (!visible) {
        position_label_->setText(u"Tidak ada shift aktif. Pergerakan manual memerlukan shift aktif."_s);
        expected_line_->hide();
        record_button_->hide();
        return;
    }
    const Shift& shift = *position_.shift;
    position_label_->setText(u"Shift #%1 aktif · %2 · mulai %3"_s.arg(
        QString::number(shift.id), shift.username_snapshot, format_local_datetime(shift.opened_at)));
    expected_line_->setText(u"Saldo akhir "_s + rupiah(position_.summary.expected_cash));
    expected_line_->show();
    record_button_->show();
}

// Rebuilds the shift choice while keeping the selection. A chosen shift that is still in shifts_
// stays selected. The all-shifts entry, or a shift no longer listed (findData gives -1), falls
// back to index 0.
void CashPage::fill_shift_choice() {
    const QVariant chosen = shift_combo_->currentData();
    shift_combo_->clear();
    shift_combo_->addItem(u"Semua shift"_s, QVariant());
    for (const Shift& shift : shifts_)
        shift_combo_->addItem(shift_choice_text(shift), QVariant::fromValue(shift.id));
    const int index = shift_combo_->findData(chosen);
    shift_combo_->setCurrentIndex(chosen.isValid() && index >= 0 ? index : 0);
}

// Uses the same keep-the-selection rule as fill_shift_choice. The item data is the raw movement
// type code and the text is its label.
void CashPage::fill_type_choice(const QStringList& types) {
    const QVariant chosen = type_combo_->currentData();
    type_combo_->clear();
    type_combo_->addItem(u"Semua jenis"_s, QVariant());
    for (const QString& type : types)
        type_combo_->addItem(movement_label(type), type);
    const int index = type_combo_->findData(chosen);
    type_combo_->setCurrentIndex(chosen.isValid() && index >= 0 ? index : 0);
}

// Filtering has two stages. The service filters by period, shift, type and direction; the search
// text is then matched locally against the returned rows.
void CashPage::apply_filters() {
    if (!allowed_) return;
    CashBookFilter filter;
    // Dates go to the service as yyyy-MM-dd strings, and this code passes a From later than To
    // unchanged.
    filter.date_from = date_from_->date().toString(u"yyyy-MM-dd"_s);
    filter.date_to = date_to_->date().toString(u"yyyy-MM-dd"_s);
    if (shift_combo_->currentData().isValid()) filter.shift_id = shift_combo_->currentData().toLongLong();
    if (type_combo_->currentData().isValid()) filter.movement_type = type_combo_->currentData().toString();
    if (direction_combo_->currentData().isValid())
        filter.direction = direction_combo_->currentData().toString();
    std::vector<CashBookRow> rows;
    try {
        rows = book_service_.movements(filter);
    } catch (const std::exception& error) {
        report_failure(this, {u"Buku Kas"_s, u"cash_book_load"_s}, error);
        return;
    }
    const QString search = search_edit_->text().trimmed();
    // A row stays if the search text occurs in its reference, its reason or its movement label.
    // With search abc, a row whose reason holds abc stays even when its reference does not.
    if (!search.isEmpty()) {
        std::erase_if(rows, [&](const CashBookRow& row) {
            return !search_contains(row.reference_label.value_or(QString()), search) &&
                   !search_contains(row.reason.value_or(QString()), search) &&
                   !search_contains(movement_label(row.movement_type), search);
        });
    }
    // update_selection runs after the new rows are set, so the bar matches what is still selected
    // in the refreshed model.
    book_model_->set_records(std::move(rows));
    update_chip();
    update_selection();
}

// The chip shows when either filter is set. Its text always names both combos, so with only a
// direction set it reads like Hapus filter: Semua jenis · Kas Keluar.
void CashPage::update_chip() {
    const bool type = type_combo_->currentData().isValid();
    const bool direction = direction_combo_->currentData().isValid();
    filter_chip_->setVisible(type || direction);
    filter_chip_->setText(
        u"Hapus filter: %1 · %2"_s.arg(type_combo_->currentText(), direction_combo_->currentText()));
}

// Resets both advanced filters to their all entries and refetches; the period, shift and search
// are kept.
void CashPage::clear_type_and_direction() {
    type_combo_->setCurrentIndex(0);
    direction_combo_->setCurrentIndex(0);
    apply_filters();
}

void CashPage::update_shift_buttons() {
    // If the lookup fails, the error is only logged and open stays empty, so Buka Shift is enabled
    // and Tutup Shift disabled.
    std::optional<Shift> open;
    try {
        open = shift_service_.get_active_shift();
    } catch (const std::exception& error) {
        log_exception(u"cash_page_shift"_s, error);
    }
    // Closing needs an open shift that either belongs to this user or, for someone else's shift,
    // the shift.close_any permission.
    const bool may_close = open && (open->user_id == session_->id ||
                                    PermissionService::has_permission(session_, u"shift.close_any"));
    // Buka Shift is enabled only while no shift is active.
    open_button_->setEnabled(!open);
    close_button_->setEnabled(may_close);
}

void CashPage::update_selection() {
    const QModelIndexList rows = book_table_->selectionModel()->selectedRows();
    // Only the first selected row is used. record_at may return null, which hides the bar.
    const CashBookRow* row = rows.isEmpty() ? nullptr : book_model_->record_at(rows.first().row());
    selection_bar_->setVisible(row != nullptr);
    if (!row) return;
    // When there is no reference, the movement label takes its place as the third part.
    selection_label_->setText(QStringList{direction_label(row->direction), rupiah(row->amount),
                                          row->reference_label.value_or(movement_label(row->movement_type))}
                                  .join(u" · "_s));
}

// Returns without opening the drawer when no row is selected. The Sumber row falls back to
// Pergerakan manual when the row has no reference type.
void CashPage::show_detail() {
    const QModelIndexList rows = book_table_->selectionModel()->selectedRows();
    const CashBookRow* row = rows.isEmpty() ? nullptr : book_model_->record_at(rows.first().row());
    if (!row) return;
    drawer_->set_rows({
        {u"Arah"_s, direction_label(row->direction)},
        {u"Jenis"_s, movement_label(row->movement_type)},
        {u"Nominal"_s, rupiah(row->amount)},
        {u"Referensi"_s, or_dash(row->reference_label)},
        {u"Keterangan"_s, or_dash(row->reason)},
        {u"Shift"_s, u"#%1 · %2"_s.arg(QString::number(row->shift_id), row->shift_username)},
        {u"Operator"_s, row->username},
        {u"Waktu"_s, format_local_datetime(row->created_at)},
        {u"Sumber"_s, row->reference_type.value_or(u"Pergerakan manual"_s)},
    });
    drawer_->show_for(this);
}

void CashPage::show_feedback(const QString& text) {
    feedback_label_->setText(text);
    feedback_label_->show();
    feedback_timer_->start(kFeedbackMs);
}

// The dialog does the opening through shift_service_. The page reacts only to an accepted dialog
// that reports an opened shift: it announces it, notifies other pages through data_changed, and
// reloads.
void CashPage::open_shift() {
    OpenShiftDialog dialog(shift_service_, this);
    if (dialog.exec() != QDialog::Accepted || !dialog.opened_shift()) return;
    show_feedback(u"Shift berhasil dibuka."_s);
    emit data_changed(DataKind::Shift);
    reload_all();
}

// The active shift and its summary are fetched fresh here rather than taken from position_. That
// way the dialog works on the shift as it stands when Tutup Shift is pressed, and a missing shift
// gets a warning instead of the dialog.
void CashPage::close_shift() {
    std::optional<Shift> shift;
    ShiftSummary summary;
    try {
        shift = shift_service_.get_active_shift();
        if (!shift) {
            warning(this, CloseShiftDialog::kTitle, u"Tidak ada shift aktif yang dapat ditutup."_s);
            return;
        }
        summary = shift_service_.get_active_summary();
    } catch (const std::exception& error) {
        report_failure(this, {CloseShiftDialog::kTitle, u"shift_close_summary"_s}, error);
        return;
    }
    // Another user's shift can be closed only after its held carts are dealt with; a false result
    // from cancel_other_users_holds stops the close.
    if (shift->user_id != session_->id && !cancel_other_users_holds(*shift)) return;
    CloseShiftDialog dialog(shift_service_, *shift, summary, this);
    if (dialog.exec() != QDialog::Accepted || !dialog.closed_shift()) return;
    show_feedback(u"Shift berhasil ditutup."_s);
    emit data_changed(DataKind::Shift);
    reload_all();
}

// Returns true at once when the shift has no held carts. Otherwise the user must confirm and then
// enter one non-blank reason, and every hold is cancelled with that same reason.
bool CashPage::cancel_other_users_holds(const Shift& shift) {
    const QString title = u"Batalkan Hold"_s;
    try {
        const HeldCartService holds(session_);
        const std::vector<ActiveHeldCart> held = holds.list_held_in_shift(shift.id);
        if (held.empty()) return true;
        QStringList labels;
        for (const ActiveHeldCart& hold : held)
            labels << hold.label;
        if (!confirm(this, title,
                     u"Shift ini masih memiliki transaksi ditahan: %1. Batalkan semuanya agar shift dapat "
                     u"ditutup? Stok dan kas tidak akan berubah."_s.arg(labels.join(u", "_s)))) {
            return false;
        }
        const std::optional<QString> reason =
            multiline_text_input(this, u"Alasan Pembatalan Hold"_s, u"Alasan pembatalan (wajib):"_s);
        if (!reason) return false;
        if (reason->trimmed().isEmpty()) {
            warning(this, title, HeldCartModel::kReasonRequiredMessage);
            return false;
        }
        // Holds are cancelled one at a time. If one throws, the loop stops, the failure is
        // reported and false is returned; cancellations made before it are not undone here.
        for (const ActiveHeldCart& hold : held)
            holds.cancel_hold(hold.id, *reason);
    } catch (const std::exception& error) {
        report_failure(this, {title, u"shift_close_cancel_holds"_s}, error);
        return false;
    }
    return true;
}

void CashPage::record_movement() {
    // The record button is hidden when there is no shift; this check also covers a call made while
    // position_ holds none.
    if (!position_.shift) {
        warning(this, kMovementTitle, u"Shift aktif milik user diperlukan."_s);
        return;
    }
    CashMovementDialog dialog(movement_service_, *position_.shift, this);
    // The reload runs before the message here. reload_all does not touch the feedback label, so
    // the message shows either way.
    if (dialog.exec() != QDialog::Accepted || !dialog.movement_id()) return;
    reload_all();
    show_feedback(u"Pergerakan kas berhasil dicatat."_s);
}

// Empties both tables, the search text, the drawer, and the expenses tab's data when that tab
// exists.
void CashPage::clear_sensitive_state() {
    book_model_->set_records({});
    history_model_->set_records({});
    search_edit_->clear();
    drawer_->hide();
    if (expenses_tab_) expenses_tab_->clear();
}

// Closes the detail drawer whenever the page is hidden, then lets BasePage handle the event.
void CashPage::hideEvent(QHideEvent* event) {
    drawer_->hide();
    BasePage::hideEvent(event);
}

}  // namespace talvor::ui
