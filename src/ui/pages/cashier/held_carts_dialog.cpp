/*
 * Lists the active held carts from HeldCartService in a table and routes resume and cancel to the
 * callbacks the caller passes in. The selection drives the dialog: selected_hold_id reads the
 * first selected row, and update_selection enables both action buttons and hides the hint only
 * while a hold is chosen. reload reads the list again and keeps that choice. A successful resume
 * accepts the dialog, while a failed resume or a successful cancel reloads it. Enter on the table
 * and a double click both resume, and a free function prompts for a hold label.
 */
#include "ui/pages/cashier/held_carts_dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "services/held_cart_service.h"
#include "ui/utils/dialog_seam.h"
#include "ui/utils/report_failure.h"
#include "ui/widgets/record_list_view.h"
#include "utils/money.h"
#include "utils/time_utils.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

constexpr int kRowHeight = 42;
constexpr int kMinTableHeight = 220;

// Column order matters: ID must stay sixth, because kIdColumn (5) hides it by index in the
// constructor.
std::vector<RecordColumn<ActiveHeldCart>> columns() {
    return {
        // Quick labels run long; the whole label is a hover away.
        {u"Nama Hold"_s, [](const ActiveHeldCart& row) { return row.label; }, false,
         [](const ActiveHeldCart& row) { return row.label; }},
        {u"Waktu"_s, [](const ActiveHeldCart& row) { return format_local_datetime(row.created_at); }},
        {u"Member"_s, [](const ActiveHeldCart& row) { return row.member_name.value_or(u"Non-member"_s); }},
        {u"Jumlah Item"_s, [](const ActiveHeldCart& row) { return number(row.total_item_snapshot); }, true},
        {u"Total"_s, [](const ActiveHeldCart& row) { return rupiah(row.display_total_snapshot); }, true},
        {u"ID"_s, [](const ActiveHeldCart& row) { return QString::number(row.id); }},
    };
}

}  // namespace

HeldCartsDialog::HeldCartsDialog(const HeldCartService& service, ResumeAction resume, CancelAction cancel,
                                 QWidget* parent)
    : BaseDialog(kTitle, parent), service_(service), resume_(std::move(resume)), cancel_(std::move(cancel)) {
    setObjectName(u"heldCartsDialog"_s);
    // Wide enough for a whole automatic label ("21:50:49 · member name · 75 item") at 1366 pixels.
    set_responsive_size(900, 430);

    // Owned by the dialog through its parent; selected_hold_id and reload read records back from
    // it by row.
    model_ = new RecordTableModel<ActiveHeldCart>(columns(), this);
    table_ = new RecordListView(model_, u"heldCartsTable"_s, 0, this, kRowHeight);
    table_->setMinimumHeight(kMinTableHeight);
    table_->setColumnHidden(kIdColumn, true);
    // Routes Enter on the table to resume_selected through eventFilter.
    table_->installEventFilter(this);
    body_layout()->addWidget(table_, 1);

    hint_ = new QLabel(u"Pilih transaksi Hold terlebih dahulu."_s, this);
    hint_->setObjectName(u"heldCartsHint"_s);
    hint_->setTextFormat(Qt::PlainText);
    body_layout()->addWidget(hint_);

    auto* actions = new QHBoxLayout;
    cancel_button_ = new BaseButton(u"Batalkan Hold"_s, u"danger"_s, {}, this);
    cancel_button_->setObjectName(u"heldCartsCancelButton"_s);
    resume_button_ = new BaseButton(u"Lanjutkan"_s, u"primary"_s, {}, this);
    resume_button_->setObjectName(u"heldCartsResumeButton"_s);
    auto* close = new BaseButton(u"Tutup"_s, u"secondary"_s, {}, this);
    close->setObjectName(u"heldCartsCloseButton"_s);
    // Enter belongs to the table (resume) and to whichever button has the focus, never to a default one.
    for (BaseButton* button : {cancel_button_.data(), resume_button_.data(), close})
        button->setAutoDefault(false);
    actions->addWidget(cancel_button_);
    actions->addStretch(1);
    actions->addWidget(close);
    // Close is placed before resume so the primary action sits at the far right.
    actions->addWidget(resume_button_);
    add_action_bar(actions);

    connect(resume_button_, &QPushButton::clicked, this, &HeldCartsDialog::resume_selected);
    connect(cancel_button_, &QPushButton::clicked, this, &HeldCartsDialog::cancel_selected);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // The double-clicked index is ignored; resume_selected acts on the selection, which the click
    // has just set.
    connect(table_, &QTableView::doubleClicked, this, &HeldCartsDialog::resume_selected);
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &HeldCartsDialog::update_selection);

    // reload selects the first row, so the buttons start enabled whenever at least one hold is
    // listed.
    reload();
    table_->setFocus();
}

std::optional<std::int64_t> HeldCartsDialog::selected_hold_id() const {
    // Only the first selected row counts, and a row without a record yields nullopt.
    const QModelIndexList rows = table_->selectionModel()->selectedRows();
    if (rows.isEmpty()) return std::nullopt;
    const ActiveHeldCart* hold = model_->record_at(rows.first().row());
    return hold ? std::optional(hold->id) : std::nullopt;
}

void HeldCartsDialog::reload() {
    // The choice is read before set_records replaces the rows.
    const std::optional<std::int64_t> kept = selected_hold_id();
    std::vector<ActiveHeldCart> rows;
    // If the list cannot be read, the failure is reported and rows stays empty, so the table is
    // cleared and the buttons end disabled.
    try {
        rows = service_.list_active();
    } catch (const std::exception& error) {
        report_failure(this, {kTitle, u"held_carts_load"_s}, error);
    }
    model_->set_records(std::move(rows));
    // A hold that failed to resume stays chosen, so the cashier can act on it at once.
    int row = 0;
    // Example: kept id 17 now at index 2 selects row 2; if id 17 is gone, row stays 0 and the
    // first hold is selected.
    for (int i = 0; kept && i < model_->rowCount(); ++i) {
        if (model_->record_at(i)->id == *kept) row = i;
    }
    // With an empty list nothing is selected, so update_selection shows the hint and disables both
    // buttons.
    if (model_->rowCount() > 0) table_->selectRow(row);
    update_selection();
}

void HeldCartsDialog::update_selection() {
    const bool selected = selected_hold_id().has_value();
    hint_->setVisible(!selected);
    cancel_button_->setEnabled(selected);
    resume_button_->setEnabled(selected);
}

void HeldCartsDialog::resume_selected() {
    const std::optional<std::int64_t> hold_id = selected_hold_id();
    if (!hold_id) {
        information(this, kTitle, u"Pilih transaksi yang akan dilanjutkan."_s);
        return;
    }
    // The callback loads the cart into the page; on success the dialog closes with accept.
    if (resume_(*hold_id)) {
        accept();
        return;
    }
    // The list is read again because the failure may have changed it, and focus returns to the
    // table for the next key.
    reload();
    table_->setFocus();
}

void HeldCartsDialog::cancel_selected() {
    const std::optional<std::int64_t> hold_id = selected_hold_id();
    if (!hold_id) {
        information(this, kCancelTitle, u"Pilih transaksi yang akan dibatalkan."_s);
        return;
    }
    const std::optional<QString> reason =
        multiline_text_input(this, u"Alasan Pembatalan Hold"_s, u"Alasan pembatalan (wajib):"_s);
    // A cancelled prompt aborts silently. A blank reason is refused with a warning before the
    // confirmation is asked.
    if (!reason) return;
    if (reason->trimmed().isEmpty()) {
        warning(this, kCancelTitle, u"Alasan pembatalan wajib diisi."_s);
        return;
    }
    if (!confirm(this, u"Konfirmasi Pembatalan"_s,
                 u"Batalkan transaksi yang ditahan? Stok dan kas tidak akan berubah."_s))
        return;
    // Only a successful cancel reloads, which drops the hold and moves the selection to the first
    // row.
    if (cancel_(*hold_id, reason->trimmed())) reload();
    table_->setFocus();
}

bool HeldCartsDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == table_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Consumed here, so the table's own Enter handling never runs.
            resume_selected();
            return true;
        }
    }
    return BaseDialog::eventFilter(watched, event);
}

// Returns the trimmed answer, which may be empty, or nullopt when the prompt was cancelled; the
// caller tells these apart.
std::optional<QString> ask_hold_label(QWidget* parent) {
    const std::optional<QString> answer =
        text_input(parent, u"Nama Hold"_s, u"Nama pelanggan atau label antrean:"_s);
    if (!answer) return std::nullopt;
    return answer->trimmed();
}

}  // namespace talvor::ui
