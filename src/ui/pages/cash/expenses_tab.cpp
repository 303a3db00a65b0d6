/*
 * Shows a period's operating expenses as a table with three summary cards, filters for date,
 * status, category, method and search, and a bar of actions for the selected expense. reload is
 * the one refresh path. It rebuilds the category choice, builds a filter from the widgets, fetches
 * the list and the date-range summary, refreshes cards and table, and reselects the earlier
 * expense if it is still listed. Recording, editing, posting and cancelling end in after_change,
 * which reloads and emits feedback for the cash page. It also emits cash_changed, but only when an
 * expense was posted.
 */
#include "ui/pages/cash/expenses_tab.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

#include "access/permission_service.h"
#include "ui/dialogs/supervisor_pin_dialog.h"
#include "ui/pages/cash/operating_expense_dialog.h"
#include "ui/utils/dialog_seam.h"
#include "ui/utils/report_failure.h"
#include "ui/widgets/search_bar.h"
#include "ui/utils/date_field.h"
#include "utils/money.h"
#include "utils/time_utils.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

// The date range starts this many days before today.
constexpr int kDefaultDays = 30;
const QString kTitle = u"Pengeluaran"_s;

// Text is trimmed before the test, so text made only of spaces also shows a dash.
QString or_dash(const std::optional<QString>& text) {
    return text && !text->trimmed().isEmpty() ? *text : u"-"_s;
}

// Only the Cash method has a translated label; QRIS, Transfer and any other stored value show
// unchanged.
QString method_text(const QString& method) {
    return method == u"Cash" ? u"Tunai"_s : method;
}

// Unknown status codes fall through and show as stored.
QString status_text(const QString& status) {
    if (status == u"DRAFT") return u"Draft"_s;
    if (status == u"POSTED") return u"Diposting"_s;
    if (status == u"CANCELLED") return u"Dibatalkan"_s;
    return status;
}

// An expense without a shift shows a dash; otherwise the shift number is shown after #.
QString shift_text(const std::optional<std::int64_t>& shift_id) {
    return shift_id ? u"#"_s + QString::number(*shift_id) : u"-"_s;
}

// Keterangan, at index 3, is the column the constructor stretches. Its extra function joins payee,
// operator and shift into one text, using a dash for each missing part.
std::vector<RecordColumn<OperatingExpense>> columns() {
    return {
        {u"Tanggal"_s, [](const OperatingExpense& e) { return format_local_date(e.expense_date); }},
        {u"Nomor"_s, [](const OperatingExpense& e) { return e.expense_number; }},
        {u"Kategori"_s, [](const OperatingExpense& e) { return e.category_name; }},
        {u"Keterangan"_s, [](const OperatingExpense& e) { return e.description; }, false,
         [](const OperatingExpense& e) {
             return u"Penerima: %1 | Operator: %2 | Shift: %3"_s.arg(
                 or_dash(e.payee), or_dash(e.created_by_name), shift_text(e.shift_id));
         }},
        {u"Nominal"_s, [](const OperatingExpense& e) { return rupiah(e.amount); }, true},
        {u"Metode"_s, [](const OperatingExpense& e) { return method_text(e.payment_method); }},
        {u"Status"_s, [](const OperatingExpense& e) { return status_text(e.status); }},
    };
}

QLabel* plain_label(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

}  // namespace

// authorization_ is passed to service_ here and later to the supervisor PIN dialog in
// post_selected.
ExpensesTab::ExpensesTab(UserRef session, QWidget* parent)
    : QWidget(parent),
      session_(session),
      authorization_(std::make_shared<SupervisorAuthorizationService>()),
      service_(session, authorization_),
      categories_(session) {
    setObjectName(u"cashExpensesTab"_s);
    auto* layout = new QVBoxLayout(this);
    auto* cards = new QHBoxLayout;
    // The cards start at zero, and reload overwrites all three.
    total_card_ = new SummaryCard(u"Total Periode"_s, rupiah(Rupiah{0}), this);
    draft_card_ = new SummaryCard(u"Belum Diposting"_s, u"0 draft"_s, this);
    cancelled_card_ = new SummaryCard(u"Dibatalkan"_s, u"0 item"_s, this);
    total_card_->setObjectName(u"expenseTotalCard"_s);
    draft_card_->setObjectName(u"expenseDraftCard"_s);
    cancelled_card_->setObjectName(u"expenseCancelledCard"_s);
    cards->addWidget(total_card_);
    cards->addWidget(draft_card_);
    cards->addWidget(cancelled_card_);
    layout->addLayout(cards);
    // build_filters reads this->layout(), so it must run after the vertical layout above is
    // installed. Its rows land between the cards and the table.
    build_filters();
    // The note shows when the service reports that posting needs authorization; in that same case
    // post_selected opens the PIN dialog.
    if (service_.needs_authorization()) {
        auto* note = plain_label(u"Posting memerlukan otorisasi supervisor"_s, this);
        note->setObjectName(u"expenseCashierNote"_s);
        layout->addWidget(note);
    }

    model_ = new RecordTableModel<OperatingExpense>(columns(), this);
    table_ = new QTableView(this);
    table_->setObjectName(u"expenseTable"_s);
    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Column 3 is Keterangan. It takes the spare width, while the other columns size to their
    // contents.
    table_->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    table_->setAlternatingRowColors(true);
    layout->addWidget(table_, 1);

    selection_bar_ = new QWidget(this);
    auto* bar = new QHBoxLayout(selection_bar_);
    bar->setContentsMargins(0, 0, 0, 0);
    selection_label_ = plain_label(QString(), selection_bar_);
    selection_label_->setObjectName(u"expenseSelectionLabel"_s);
    bar->addWidget(selection_label_, 1);
    // Each action button is parented to the selection bar and added to its layout in call order.
    const auto bar_button = [&](const QString& text, const QString& kind, const QString& name) {
        auto* button = new BaseButton(text, kind, {}, selection_bar_);
        button->setObjectName(name);
        bar->addWidget(button);
        return button;
    };
    detail_button_ = bar_button(u"Detail"_s, u"secondary"_s, u"expenseDetailButton"_s);
    edit_button_ = bar_button(u"Edit"_s, u"secondary"_s, u"expenseEditButton"_s);
    post_button_ = bar_button(u"Posting"_s, u"primary"_s, u"expensePostSelectedButton"_s);
    cancel_button_ = bar_button(u"Batalkan"_s, u"danger"_s, u"expenseCancelSelectedButton"_s);
    // The bar stays hidden until a row is selected; update_selection shows it.
    selection_bar_->hide();
    layout->addWidget(selection_bar_);
    drawer_ = new DetailDrawer(u"Detail Pengeluaran"_s, this);
    drawer_->hide();

    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &ExpensesTab::update_selection);
    connect(table_, &QTableView::doubleClicked, this, &ExpensesTab::show_detail);
    connect(detail_button_, &QPushButton::clicked, this, &ExpensesTab::show_detail);
    connect(edit_button_, &QPushButton::clicked, this, &ExpensesTab::edit_selected);
    connect(post_button_, &QPushButton::clicked, this, &ExpensesTab::post_selected);
    connect(cancel_button_, &QPushButton::clicked, this, &ExpensesTab::cancel_selected);
}

void ExpensesTab::build_filters() {
    auto* layout = qobject_cast<QVBoxLayout*>(this->layout());
    auto* filters = new QHBoxLayout;
    // Today is the UTC clock converted to the local date.
    const QDate today = local_date_of(utc_now());
    date_from_ = new QDateEdit(today.addDays(-kDefaultDays), this);
    date_to_ = new QDateEdit(today, this);
    for (QDateEdit* edit : {date_from_.data(), date_to_.data()}) {
        show_shop_dates(edit);
    }
    date_from_->setObjectName(u"expenseDateFrom"_s);
    date_to_->setObjectName(u"expenseDateTo"_s);
    filters->addWidget(date_from_);
    filters->addWidget(new QLabel(u"s.d."_s, this));
    filters->addWidget(date_to_);
    status_combo_ = new QComboBox(this);
    status_combo_->setObjectName(u"expenseStatusCombo"_s);
    // The all-status entry carries an empty string, which goes into the filter as is. The method
    // combo does the same, unlike the category combo, whose all entry is an invalid QVariant.
    status_combo_->addItem(u"Semua status"_s, QString());
    status_combo_->addItem(u"Draft"_s, u"DRAFT"_s);
    status_combo_->addItem(u"Diposting"_s, u"POSTED"_s);
    status_combo_->addItem(u"Dibatalkan"_s, u"CANCELLED"_s);
    filters->addWidget(status_combo_);
    filters->addStretch(1);
    layout->addLayout(filters);
    // The search and the actions get a row of their own, so neither is squeezed on a small screen.
    filters = new QHBoxLayout;
    search_edit_ = make_search_field(u"Cari nomor atau keterangan"_s, this);
    search_edit_->setObjectName(u"expenseSearchEdit"_s);
    filters->addWidget(search_edit_, 1);
    auto* advanced = new BaseButton(u"Filter Lanjutan"_s, u"secondary"_s, {}, this);
    advanced->setObjectName(u"expenseAdvancedButton"_s);
    filters->addWidget(advanced);
    auto* apply = new BaseButton(u"Terapkan"_s, u"secondary"_s, {}, this);
    apply->setObjectName(u"expenseApplyButton"_s);
    filters->addWidget(apply);
    record_button_ = new BaseButton(u"Catat Pengeluaran"_s, u"primary"_s, {}, this);
    record_button_->setObjectName(u"expenseRecordButton"_s);
    // The button is hidden without operating_expense.create; the same permission gates Edit and
    // Batalkan in update_selection.
    record_button_->setVisible(PermissionService::has_permission(session_, u"operating_expense.create"));
    filters->addWidget(record_button_);
    layout->addLayout(filters);

    advanced_panel_ = new QWidget(this);
    auto* panel = new QFormLayout(advanced_panel_);
    category_combo_ = new QComboBox(advanced_panel_);
    category_combo_->setObjectName(u"expenseCategoryFilter"_s);
    method_combo_ = new QComboBox(advanced_panel_);
    method_combo_->setObjectName(u"expenseMethodFilter"_s);
    method_combo_->addItem(u"Semua metode"_s, QString());
    method_combo_->addItem(u"Tunai"_s, u"Cash"_s);
    method_combo_->addItem(u"QRIS"_s, u"QRIS"_s);
    method_combo_->addItem(u"Transfer"_s, u"Transfer"_s);
    panel->addRow(u"Kategori"_s, category_combo_);
    panel->addRow(u"Metode"_s, method_combo_);
    if (PermissionService::has_permission(session_, u"expense_category.manage")) {
        auto* manage = new BaseButton(u"Kelola Kategori"_s, u"secondary"_s, {}, advanced_panel_);
        manage->setObjectName(u"expenseManageCategoriesButton"_s);
        panel->addRow(QString(), manage);
        connect(manage, &QPushButton::clicked, this, &ExpensesTab::manage_categories);
    }
    advanced_panel_->hide();
    layout->addWidget(advanced_panel_);
    filter_chip_ = new BaseButton(QString(), u"secondary"_s, {}, this);
    filter_chip_->setObjectName(u"expenseFilterChip"_s);
    filter_chip_->hide();
    layout->addWidget(filter_chip_, 0, Qt::AlignLeft);

    // Terapkan, Enter in the search, and choosing an item in any combo each run the full reload;
    // changing a date field alone does not.
    connect(apply, &QPushButton::clicked, this, &ExpensesTab::reload);
    connect(search_edit_, &QLineEdit::returnPressed, this, &ExpensesTab::reload);
    connect(status_combo_, &QComboBox::activated, this, &ExpensesTab::reload);
    connect(category_combo_, &QComboBox::activated, this, &ExpensesTab::reload);
    connect(method_combo_, &QComboBox::activated, this, &ExpensesTab::reload);
    connect(advanced, &QPushButton::clicked, this,
            [this] { advanced_panel_->setVisible(advanced_panel_->isHidden()); });
    // The chip clears only the advanced filters, category and method; the status, dates and search
    // are kept.
    connect(filter_chip_, &QPushButton::clicked, this, [this] {
        category_combo_->setCurrentIndex(0);
        method_combo_->setCurrentIndex(0);
        reload();
    });
    connect(record_button_, &QPushButton::clicked, this, &ExpensesTab::record_expense);
}

// Rebuilt at the start of every reload, so category changes made elsewhere appear. The choice is
// kept by id. The all entry, or an id no longer listed (findData gives -1, which std::max raises
// to 0), falls back to index 0.
void ExpensesTab::fill_categories() {
    const QVariant chosen = category_combo_->currentData();
    category_combo_->clear();
    category_combo_->addItem(u"Semua kategori"_s, QVariant());
    for (const ExpenseCategory& category : categories_.list_all(false))
        category_combo_->addItem(category.name, QVariant::fromValue<qint64>(category.id));
    const int index = chosen.isValid() ? category_combo_->findData(chosen) : 0;
    category_combo_->setCurrentIndex(std::max(0, index));
}

void ExpensesTab::reload() {
    // The selected expense stays selected while it is still listed.
    const OperatingExpense* before = selected();
    // The id is copied now; after set_records the rows are searched again by this id.
    const std::optional<std::int64_t> selected_id = before ? std::optional<std::int64_t>(before->id) : std::nullopt;
    try {
        fill_categories();
        ExpenseFilter filter;
        filter.date_from = date_from_->date().toString(u"yyyy-MM-dd"_s);
        filter.date_to = date_to_->date().toString(u"yyyy-MM-dd"_s);
        // An invalid category means all categories and leaves category_id unset.
        if (const QVariant category = category_combo_->currentData(); category.isValid())
            filter.category_id = category.toLongLong();
        filter.payment_method = method_combo_->currentData().toString();
        filter.status = status_combo_->currentData().toString();
        filter.search = search_edit_->text();
        std::vector<OperatingExpense> expenses = service_.list_filtered(filter);
        // The total card uses the service summary for the dates only, while the draft and
        // cancelled counts come from the filtered list. With the status filter on Draft, the
        // cancelled card therefore reads 0 item.
        const ExpenseSummary summary = service_.summary(filter.date_from, filter.date_to);
        int drafts = 0;
        int cancelled = 0;
        for (const OperatingExpense& e : expenses) {
            drafts += e.status == u"DRAFT" ? 1 : 0;
            cancelled += e.status == u"CANCELLED" ? 1 : 0;
        }
        total_card_->set_value(rupiah(summary.total_period));
        draft_card_->set_value(u"%1 draft"_s.arg(drafts));
        cancelled_card_->set_value(u"%1 item"_s.arg(cancelled));
        model_->set_records(std::move(expenses));
        // Reselects the row holding the old id; the loop does nothing when nothing was selected
        // before.
        for (int row = 0; selected_id && row < model_->rowCount(); ++row) {
            if (model_->record_at(row)->id == *selected_id) table_->selectRow(row);
        }
    } catch (const std::exception& error) {
        // The list is set only after every fetch succeeds, so on failure the table keeps its
        // previous rows. The chip and selection bar are refreshed either way.
        report_failure(this, {kTitle, u"expenses_load"_s, u"Data pengeluaran tidak dapat dimuat."_s}, error);
    }
    update_chip();
    update_selection();
}

// Empties the table, search and drawer; update_selection then hides the action bar, since nothing
// is selected. The filters are left as they are.
void ExpensesTab::clear() {
    model_->set_records({});
    search_edit_->clear();
    drawer_->hide();
    update_selection();
}

void ExpensesTab::update_chip() {
    // The index decides rather than the data, because the all-methods entry carries a valid empty
    // string; index 0 is the all entry in both combos.
    const bool category = category_combo_->currentIndex() > 0;
    const bool method = method_combo_->currentIndex() > 0;
    filter_chip_->setVisible(category || method);
    filter_chip_->setText(u"Hapus filter: %1 · %2"_s.arg(category_combo_->currentText(), method_combo_->currentText()));
}

const OperatingExpense* ExpensesTab::selected() const {
    const QModelIndexList rows = table_->selectionModel()->selectedRows();
    return rows.isEmpty() ? nullptr : model_->record_at(rows.first().row());
}

// With no selection the drawer closes too, so it never shows an expense that is no longer
// selected.
void ExpensesTab::update_selection() {
    const OperatingExpense* expense = selected();
    selection_bar_->setVisible(expense != nullptr);
    if (!expense) {
        drawer_->hide();
        return;
    }
    selection_label_->setText(
        QStringList{expense->expense_number, rupiah(expense->amount), status_text(expense->status)}.join(u" · "_s));
    // Detail is always shown. Edit and Batalkan need a draft and operating_expense.create; Posting
    // needs a draft and operating_expense.post.
    const bool can_write = PermissionService::has_permission(session_, u"operating_expense.create");
    edit_button_->setVisible(expense->is_draft() && can_write);
    cancel_button_->setVisible(expense->is_draft() && can_write);
    post_button_->setVisible(expense->is_draft() &&
                             PermissionService::has_permission(session_, u"operating_expense.post"));
}

void ExpensesTab::show_detail() {
    const OperatingExpense* e = selected();
    if (!e) return;
    // A draft is marked as not yet affecting cash; other statuses use their plain label.
    const QString status = e->status == u"DRAFT" ? u"Draft · belum memengaruhi kas"_s : status_text(e->status);
    drawer_->set_title(u"Detail Pengeluaran"_s);
    drawer_->set_rows({{u"Nomor"_s, e->expense_number},
                       {u"Tanggal"_s, format_local_date(e->expense_date)},
                       {u"Kategori"_s, e->category_name},
                       {u"Keterangan"_s, e->description},
                       {u"Penerima"_s, or_dash(e->payee)},
                       {u"Nominal"_s, rupiah(e->amount)},
                       {u"Metode"_s, method_text(e->payment_method)},
                       {u"Referensi"_s, or_dash(e->reference_number)},
                       {u"Status"_s, status},
                       {u"Operator"_s, e->created_by_name.isEmpty() ? u"-"_s : e->created_by_name},
                       {u"Shift"_s, shift_text(e->shift_id)},
                       {u"Diposting oleh"_s, e->posted_by_name.isEmpty() ? u"-"_s : e->posted_by_name},
                       {u"Waktu posting"_s, e->posted_at ? format_local_datetime(*e->posted_at) : u"-"_s},
                       {u"Alasan pembatalan"_s, or_dash(e->cancellation_reason)}});
    // The drawer is shown only when hidden, so opening detail again refreshes the rows of an
    // already open drawer.
    if (!drawer_->isVisible()) drawer_->show_for(this);
}

// The reload comes first, so the table shows the change before the feedback. cash_changed makes
// the cash page run reload_all, which reloads this tab once more.
void ExpensesTab::after_change(const QString& text, bool cash_moved) {
    reload();
    emit feedback(text);
    if (cash_moved) emit cash_changed();
}

void ExpensesTab::record_expense() {
    OperatingExpenseDialog dialog(service_, categories_, std::nullopt, this);
    // The dialog can save a draft or post it; only a post is reported as moving cash.
    if (dialog.exec() != QDialog::Accepted || !dialog.saved()) return;
    after_change(dialog.posted() ? u"Pengeluaran berhasil diposting."_s : u"Pengeluaran berhasil disimpan."_s,
                 dialog.posted());
}

void ExpensesTab::edit_selected() {
    const OperatingExpense* expense = selected();
    // Edit, post and cancel all refuse anything but a selected draft, even though their buttons
    // are hidden otherwise.
    if (!expense || !expense->is_draft()) {
        warning(this, kTitle, u"Pilih pengeluaran Draft."_s);
        return;
    }
    OperatingExpenseDialog dialog(service_, categories_, *expense, this);
    if (dialog.exec() != QDialog::Accepted || !dialog.saved()) return;
    after_change(dialog.posted() ? u"Pengeluaran berhasil diposting."_s : u"Draft pengeluaran berhasil diperbarui."_s,
                 dialog.posted());
}

void ExpensesTab::post_selected() {
    const OperatingExpense* expense = selected();
    if (!expense || !expense->is_draft()) {
        warning(this, kTitle, u"Pilih pengeluaran Draft."_s);
        return;
    }
    // The id is copied before any dialog runs, so the later steps do not rely on the selection
    // pointer.
    const std::int64_t id = expense->id;
    try {
        std::optional<SupervisorAuthorization> authorization;
        // When authorization is needed, closing the PIN dialog without an authorization returns
        // with no message and nothing posted.
        if (service_.needs_authorization()) {
            SupervisorPinDialog approval(session_, service_.build_authorization_context(id), *authorization_, this);
            if (approval.exec() != QDialog::Accepted || !approval.authorization()) return;
            authorization = approval.authorization();
        }
        service_.post(id, authorization);
    } catch (const std::exception& error) {
        // The failure message tells the user that cash is unchanged.
        report_failure(this, {kTitle, u"expense_post"_s, u"Pengeluaran belum dapat diposting. Kas tidak berubah."_s},
                       error);
        return;
    }
    after_change(u"Pengeluaran berhasil diposting."_s, true);
}

void ExpensesTab::cancel_selected() {
    const OperatingExpense* expense = selected();
    if (!expense || !expense->is_draft()) {
        warning(this, kTitle, u"Pilih pengeluaran Draft."_s);
        return;
    }
    const std::int64_t id = expense->id;
    // Dismissing the prompt returns without cancelling anything.
    const std::optional<QString> reason = text_input(this, u"Batalkan Pengeluaran"_s, u"Alasan pembatalan:"_s);
    if (!reason) return;
    try {
        service_.cancel(id, *reason);
    } catch (const std::exception& error) {
        report_failure(this, {kTitle, u"expense_cancel"_s}, error);
        return;
    }
    // false: a draft never affected cash, so the cash page is not reloaded.
    after_change(u"Draft pengeluaran dibatalkan."_s, false);
}

void ExpensesTab::manage_categories() {
    ExpenseCategoryDialog dialog(categories_, this);
    dialog.exec();
    // Reloads whatever the dialog's outcome, so category edits show in both the filter and the
    // list.
    reload();
}

}  // namespace talvor::ui
