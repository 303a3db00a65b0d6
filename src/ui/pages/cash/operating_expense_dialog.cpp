/*
 * Implements two dialogs. The first collects one operating expense and saves it as a draft through
 * the expense service: it creates the draft once, then updates that same draft. It can also post
 * the draft, asking for a supervisor PIN first when the service requires authorization. The second
 * lists expense categories and adds or deactivates them, reloading its table from the service
 * after each successful change. Errors from either service are caught and shown through
 * report_failure, and the dialog stays open so the user can retry.
 */
#include "ui/pages/cash/operating_expense_dialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QTableWidget>
#include <QUuid>
#include <QVBoxLayout>

#include "services/operating_expense_service.h"
#include "ui/dialogs/dialog_form.h"
#include "ui/dialogs/supervisor_pin_dialog.h"
#include "ui/utils/dialog_seam.h"
#include "ui/utils/report_failure.h"
#include "ui/utils/date_field.h"
#include "utils/errors.h"
#include "utils/time_utils.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

const QString kBusyText = u"Sedang memproses..."_s;
// Shown when saving or posting fails. It appears in front of the thrown error's detail.
const QString kFallback = u"Pengeluaran belum dapat disimpan. Kas tidak berubah."_s;

}  // namespace

OperatingExpenseDialog::OperatingExpenseDialog(const OperatingExpenseService& service,
                                               const ExpenseCategoryService& categories,
                                               const std::optional<OperatingExpense>& editing, QWidget* parent)
    : BaseDialog(kTitle, parent),
      service_(service),
      request_key_(QUuid::createUuid().toString(QUuid::WithoutBraces)),
      saved_(editing) {
    setObjectName(u"operatingExpenseDialog"_s);
    set_responsive_size(560, 640);
    // A user who needs authorization is limited to the Cash method and sees the
    // supervisor-approval text.
    const bool cashier = service_.needs_authorization();

    auto* info = new QGroupBox(u"1. Informasi pengeluaran"_s, this);
    auto* info_form = new QFormLayout(info);
    date_edit_ = new QDateEdit(info);
    date_edit_->setObjectName(u"expenseDateEdit"_s);
    show_shop_dates(date_edit_);
    date_edit_->setDate(local_date_of(utc_now()));
    info_form->addRow(u"Tanggal"_s, date_edit_);
    category_combo_ = new QComboBox(info);
    category_combo_->setObjectName(u"expenseCategoryCombo"_s);
    // If loading fails the combo stays empty and the dialog still opens. fields() would then read
    // an invalid QVariant and send category id 0.
    try {
        for (const ExpenseCategory& category : categories.list_all(true))
            category_combo_->addItem(category.name, QVariant::fromValue<qint64>(category.id));
    } catch (...) {
        report_failure(this, {kErrorTitle, u"expense_categories_load"_s, u"Kategori tidak dapat dimuat."_s});
    }
    info_form->addRow(u"Kategori"_s, category_combo_);
    description_edit_ = form_edit(u"expenseDescriptionEdit"_s, u"Contoh: listrik toko bulan Juli"_s, info);
    info_form->addRow(u"Keterangan"_s, description_edit_);
    payee_edit_ = form_edit(u"expensePayeeEdit"_s, u"Opsional"_s, info);
    info_form->addRow(u"Penerima"_s, payee_edit_);
    body_layout()->addWidget(info);

    auto* payment = new QGroupBox(u"2. Pembayaran"_s, this);
    auto* payment_form = new QFormLayout(payment);
    amount_edit_ = new RupiahLineEdit(payment);
    amount_edit_->setObjectName(u"expenseAmountEdit"_s);
    payment_form->addRow(u"Nominal"_s, amount_edit_);
    method_combo_ = new QComboBox(payment);
    method_combo_->setObjectName(u"expenseMethodCombo"_s);
    // The item data, not the visible label, is what update_method and fields compare against
    // "Cash".
    method_combo_->addItem(u"Tunai"_s, u"Cash"_s);
    if (!cashier) {
        method_combo_->addItem(u"QRIS"_s, u"QRIS"_s);
        method_combo_->addItem(u"Transfer"_s, u"Transfer"_s);
    }
    payment_form->addRow(u"Metode"_s, method_combo_);
    body_layout()->addWidget(payment);

    notes_toggle_ = new QCheckBox(u"Tampilkan catatan / referensi"_s, this);
    notes_toggle_->setObjectName(u"expenseNotesToggle"_s);
    body_layout()->addWidget(notes_toggle_);
    notes_box_ = new QGroupBox(u"3. Catatan dan referensi"_s, this);
    auto* notes_form = new QFormLayout(notes_box_);
    reference_edit_ = form_edit(u"expenseReferenceEdit"_s, u"Wajib untuk QRIS/Transfer"_s, notes_box_);
    notes_form->addRow(u"Nomor referensi"_s, reference_edit_);
    auto* approval = wrapped_label(cashier ? u"Memerlukan Otorisasi Supervisor"_s
                                           : u"Posting Admin tanpa PIN tambahan"_s,
                                   notes_box_);
    approval->setObjectName(u"expenseApprovalLabel"_s);
    notes_form->addRow(u"Otorisasi"_s, approval);
    // The box starts hidden; the toggle shows it, and update_method forces the toggle on for
    // non-cash methods.
    notes_box_->setVisible(false);
    body_layout()->addWidget(notes_box_);

    impact_label_ = wrapped_label(u"Draft belum memengaruhi Kas, shift, Dashboard, atau Laporan."_s, this);
    impact_label_->setObjectName(u"expenseImpactLabel"_s);
    body_layout()->addWidget(impact_label_);
    body_layout()->addStretch(1);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    const auto footer_button = [this, actions](const QString& text, const QString& kind, const QString& name) {
        auto* button = new BaseButton(text, kind, {}, this);
        button->setObjectName(name);
        // Turning off autoDefault keeps Enter in a line edit from triggering a footer button.
        button->setAutoDefault(false);
        actions->addWidget(button);
        return button;
    };
    BaseButton* cancel = footer_button(u"Batal"_s, u"secondary"_s, u"expenseCancelButton"_s);
    draft_button_ = footer_button(u"Simpan Draft"_s, u"secondary"_s, u"expenseDraftButton"_s);
    post_button_ = footer_button(u"Posting"_s, u"primary"_s, u"expensePostButton"_s);
    add_action_bar(actions);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    if (editing) {
        date_edit_->setDate(QDate::fromString(editing->expense_date, u"yyyy-MM-dd"_s));
        const int category = category_combo_->findData(QVariant::fromValue<qint64>(editing->category_id));
        // If the stored category or method is not in its combo (findData returns -1), the first
        // item stays selected. For example, a cashier editing a QRIS draft sees Tunai.
        if (category >= 0) category_combo_->setCurrentIndex(category);
        description_edit_->setText(editing->description);
        payee_edit_->setText(editing->payee.value_or(QString()));
        amount_edit_->set_value(editing->amount);
        const int method = method_combo_->findData(editing->payment_method);
        if (method >= 0) method_combo_->setCurrentIndex(method);
        reference_edit_->setText(editing->reference_number.value_or(QString()));
    }

    connect(notes_toggle_, &QCheckBox::toggled, notes_box_, &QWidget::setVisible);
    connect(method_combo_, &QComboBox::currentIndexChanged, this, &OperatingExpenseDialog::update_method);
    connect(draft_button_, &QPushButton::clicked, this, &OperatingExpenseDialog::save_draft);
    connect(post_button_, &QPushButton::clicked, this, &OperatingExpenseDialog::post);
    // Syncs the reference field and the toggle with the starting method. The next line then
    // overwrites the impact text, so the draft notice shows until the method changes.
    update_method();
    impact_label_->setText(u"Draft belum memengaruhi Kas, shift, Dashboard, atau Laporan."_s);
    description_edit_->setFocus();
}

void OperatingExpenseDialog::update_method() {
    const bool cash = method_combo_->currentData().toString() == u"Cash";
    reference_edit_->setEnabled(!cash);
    // Only forces the notes open. Switching back to Cash leaves them visible, with the reference
    // field disabled.
    if (!cash) notes_toggle_->setChecked(true);
    impact_label_->setText(cash ? u"Posting Tunai mengurangi Kas Seharusnya pada shift aktif."_s
                                : u"QRIS/Transfer tidak memengaruhi kas fisik laci."_s);
}

ExpenseFields OperatingExpenseDialog::fields() const {
    ExpenseFields fields;
    fields.category_id = category_combo_->currentData().toLongLong();
    fields.expense_date = date_edit_->date().toString(u"yyyy-MM-dd"_s);
    fields.description = description_edit_->text();
    fields.payee = payee_edit_->text();
    fields.amount = amount_edit_->value();
    fields.payment_method = method_combo_->currentData().toString();
    // The reference is sent only for non-cash methods, so text left over from an earlier
    // QRIS/Transfer choice is dropped when Cash is chosen.
    if (fields.payment_method != u"Cash") fields.reference_number = reference_edit_->text();
    return fields;
}

void OperatingExpenseDialog::set_busy(BaseButton* pressed, bool busy) {
    busy_ = busy;
    // Restores the label matching whichever button was pressed; the other button only has its
    // enabled state changed.
    pressed->setText(busy ? kBusyText : pressed == post_button_ ? u"Posting"_s : u"Simpan Draft"_s);
    draft_button_->setEnabled(!busy);
    post_button_->setEnabled(!busy);
}

// Creates the draft the first time, then updates that same draft.
bool OperatingExpenseDialog::save(BaseButton* pressed) {
    // Checked before calling the service, so a zero or negative amount never reaches create_draft
    // or update_draft.
    if (amount_edit_->value() <= 0) {
        warning(this, kErrorTitle, u"Nominal harus integer rupiah lebih dari nol."_s);
        return false;
    }
    try {
        // Storing the result in saved_ means a later save, for example a post retried after a
        // failure, updates this draft instead of creating a duplicate.
        saved_ = saved_ ? service_.update_draft(saved_->id, fields()) : service_.create_draft(fields(), request_key_);
        return true;
    } catch (const std::exception& error) {
        // Resets the busy state here because post() returns right after a failed save without
        // resetting it itself.
        set_busy(pressed, false);
        report_failure(this, {kErrorTitle, u"operating_expense_save"_s, kFallback}, error);
        return false;
    }
}

void OperatingExpenseDialog::save_draft() {
    if (busy_) return;
    set_busy(draft_button_, true);
    const bool ok = save(draft_button_);
    // Reset runs after a failure too; save() may already have reset it, and repeating the reset is
    // harmless.
    set_busy(draft_button_, false);
    if (ok) accept();
}

void OperatingExpenseDialog::post() {
    if (busy_) return;
    set_busy(post_button_, true);
    // From this point the draft exists and saved_ holds its id. That id is needed to build the
    // authorization context and to post.
    if (!save(post_button_)) return;
    std::optional<SupervisorAuthorization> authorization;
    try {
        if (service_.needs_authorization()) {
            SupervisorPinDialog approval(service_.current_user(), service_.build_authorization_context(saved_->id),
                                         service_.authorization_service(), this);
            // Cancelling the PIN dialog keeps the saved draft and leaves this dialog open, so the
            // user can post again or close.
            if (approval.exec() != QDialog::Accepted || !approval.authorization()) {
                set_busy(post_button_, false);
                return;
            }
            authorization = approval.authorization();
        }
        // The authorization stays empty when the service does not require one.
        saved_ = service_.post(saved_->id, authorization);
    } catch (const std::exception& error) {
        set_busy(post_button_, false);
        report_failure(this, {kErrorTitle, u"operating_expense_post"_s, kFallback}, error);
        return;
    }
    set_busy(post_button_, false);
    // The dialog is accepted only after a successful post. Every failure path returns earlier with
    // the dialog still open.
    accept();
}

ExpenseCategoryDialog::ExpenseCategoryDialog(const ExpenseCategoryService& service, QWidget* parent)
    : BaseDialog(kTitle, parent), service_(service) {
    setObjectName(u"expenseCategoryDialog"_s);
    set_responsive_size(640, 560);
    auto* form = new QFormLayout();
    code_edit_ = form_edit(u"categoryCodeEdit"_s, QString(), this);
    name_edit_ = form_edit(u"categoryNameEdit"_s, QString(), this);
    description_edit_ = form_edit(u"categoryDescriptionEdit"_s, QString(), this);
    form->addRow(u"Kode"_s, code_edit_);
    form->addRow(u"Nama"_s, name_edit_);
    form->addRow(u"Deskripsi"_s, description_edit_);
    body_layout()->addLayout(form);
    auto* actions = new QHBoxLayout();
    auto* add = new BaseButton(u"Tambah Kategori"_s, u"primary"_s, {}, this);
    add->setObjectName(u"categoryAddButton"_s);
    auto* deactivate = new BaseButton(u"Nonaktifkan"_s, u"secondary"_s, {}, this);
    deactivate->setObjectName(u"categoryDeactivateButton"_s);
    actions->addWidget(add);
    actions->addWidget(deactivate);
    actions->addStretch(1);
    body_layout()->addLayout(actions);
    table_ = new QTableWidget(0, 4, this);
    table_->setObjectName(u"categoryTable"_s);
    table_->setHorizontalHeaderLabels({u"Kode"_s, u"Nama"_s, u"Deskripsi"_s, u"Status"_s});
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    body_layout()->addWidget(table_, 1);
    const FooterButtons buttons = add_footer_buttons(this, QString(), u"Tutup"_s, u"categoryCloseButton"_s);
    connect(buttons.confirm, &QPushButton::clicked, this, &QDialog::accept);
    connect(add, &QPushButton::clicked, this, &ExpenseCategoryDialog::add_category);
    // Pressing Enter in the last field adds the category, the same as the Add button.
    connect(description_edit_, &QLineEdit::returnPressed, this, &ExpenseCategoryDialog::add_category);
    connect(deactivate, &QPushButton::clicked, this, &ExpenseCategoryDialog::deactivate_selected);
    reload();
    code_edit_->setFocus();
}

void ExpenseCategoryDialog::reload() {
    try {
        // On failure, categories_ and the table keep their previous contents.
        categories_ = service_.list_all(false);
    } catch (...) {
        report_failure(this, {kTitle, u"expense_categories_load"_s, u"Kategori tidak dapat dimuat."_s});
        return;
    }
    // Table rows are filled in the same order as categories_, so deactivate_selected can map the
    // current row straight to a category.
    table_->setRowCount(int(categories_.size()));
    for (int row = 0; row < int(categories_.size()); ++row) {
        const ExpenseCategory& category = categories_[std::size_t(row)];
        const QStringList cells{category.code, category.name,
                                category.description && !category.description->isEmpty() ? *category.description
                                                                                          : u"-"_s,
                                category.is_active ? u"Aktif"_s : u"Nonaktif"_s};
        for (int column = 0; column < cells.size(); ++column)
            table_->setItem(row, column, new QTableWidgetItem(cells.at(column)));
    }
}

void ExpenseCategoryDialog::add_category() {
    try {
        service_.save(code_edit_->text(), name_edit_->text(), description_edit_->text());
    } catch (const std::exception& error) {
        report_failure(this, {kTitle, u"expense_category_save"_s}, error);
        return;
    }
    // The fields are cleared only after a successful save, so on failure the user's input stays
    // for correction.
    clear_edits({code_edit_, name_edit_, description_edit_});
    reload();
    code_edit_->setFocus();
}

void ExpenseCategoryDialog::deactivate_selected() {
    const int row = table_->currentRow();
    // currentRow is -1 when nothing is selected. The upper bound guards against a row that no
    // longer matches categories_.
    if (row < 0 || row >= int(categories_.size())) return;
    try {
        service_.deactivate(categories_[std::size_t(row)].id);
    } catch (const std::exception& error) {
        report_failure(this, {kTitle, u"expense_category_deactivate"_s}, error);
        return;
    }
    reload();
}

}  // namespace talvor::ui
