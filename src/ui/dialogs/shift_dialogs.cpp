/*
 * Builds the two cash-drawer dialogs of a shift. One opens a shift with a starting cash amount.
 * The other closes it by comparing the cash counted in the drawer against the summary's expected
 * cash. Both submit the same way: a busy flag and a stored result stop a second request, and a
 * scoped Busy guard disables the confirm button while the service call runs. A service exception
 * goes to report_failure and leaves the dialog open, and success calls accept(), after which
 * opened_shift() or closed_shift() holds the result.
 */
#include "ui/dialogs/shift_dialogs.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "services/shift_service.h"
#include "ui/dialogs/dialog_form.h"
#include "ui/utils/dialog_seam.h"
#include "ui/utils/report_failure.h"
#include "ui/widgets/base_button.h"
#include "ui/widgets/rupiah_line_edit.h"
#include "utils/money.h"
#include "utils/time_utils.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

// Labels here can show user-supplied text such as user names, so plain text format keeps any
// markup in it from being rendered. An empty object name leaves the label unnamed.
QLabel* value_label(const QString& text, QWidget* parent, const QString& object_name = {}) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    if (!object_name.isEmpty()) label->setObjectName(object_name);
    return label;
}

// Returns the box and hands its new form layout back through the reference, so build() can reuse
// one form variable for each section in turn.
QGroupBox* group(const QString& title, QFormLayout*& form, QWidget* parent) {
    auto* box = new QGroupBox(title, parent);
    form = new QFormLayout(box);
    return box;
}

// Marks a request as running for its lifetime, with the button disabled meanwhile.
class Busy {
  public:
    // The flag is set before the request starts, so a re-entrant submit() sees busy_ and returns
    // at once.
    Busy(bool& flag, QWidget* button) : flag_(flag), button_(button) {
        flag_ = true;
        if (button_) button_->setEnabled(false);
    }
    // Runs on every exit from submit(), including validation returns and caught exceptions, so the
    // flag is cleared and the button re-enabled.
    ~Busy() {
        flag_ = false;
        if (button_) button_->setEnabled(true);
    }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

  private:
    bool& flag_;
    // A QPointer, so a button destroyed before the guard ends is skipped rather than touched.
    QPointer<QWidget> button_;
};

}  // namespace

OpenShiftDialog::OpenShiftDialog(const ShiftService& service, QWidget* parent)
    : BaseDialog(kTitle, parent), service_(service) {
    setObjectName(u"openShiftDialog"_s);
    set_responsive_size(460, 420);

    QFormLayout* form = make_dialog_form();
    // With no current user, the cashier row shows "-".
    const UserRef& user = service_.current_user();
    add_form_row(form, u"Kasir"_s,
                 value_label(user ? user->username : u"-"_s, this, u"openShiftUserLabel"_s));
    cash_edit_ = new RupiahLineEdit(this);
    cash_edit_->setObjectName(u"openShiftCashEdit"_s);
    // Starts at zero so the field is never empty; the constructor's selectAll() then lets typing
    // replace it.
    cash_edit_->set_value(0);
    add_form_row(form, u"Modal Kas Awal"_s, cash_edit_);
    body_layout()->addLayout(form);

    auto* quick = new QGridLayout;
    // With three buttons per row, the five quick amounts fill a 2x3 grid: index 3 goes to row 1,
    // column 0, and index 4 to row 1, column 1.
    const Rupiah amounts[] = {0, 50000, 100000, 200000, 500000};
    for (int i = 0; i < static_cast<int>(std::size(amounts)); ++i) {
        auto* button = new BaseButton(rupiah(amounts[i]), u"secondary"_s, {}, this);
        button->setObjectName(u"openShiftQuick%1"_s.arg(i));
        // With auto-default off, a focused quick button does not become the dialog's default
        // button for Enter.
        button->setAutoDefault(false);
        // Copied into the capture so each button sets its own amount, and focus returns to the
        // field for further editing.
        const Rupiah amount = amounts[i];
        connect(button, &QPushButton::clicked, this, [this, amount] {
            cash_edit_->set_value(amount);
            cash_edit_->setFocus();
        });
        quick->addWidget(button, i / 3, i % 3);
    }
    body_layout()->addLayout(quick);
    body_layout()->addStretch(1);

    const FooterButtons buttons =
        add_footer_buttons(this, u"openShiftCancelButton"_s, kTitle, u"openShiftButton"_s);
    open_button_ = buttons.confirm;
    connect(open_button_, &QPushButton::clicked, this, &OpenShiftDialog::submit);
    // Enter in the cash field takes the same path as the confirm button.
    connect(cash_edit_, &QLineEdit::returnPressed, this, &OpenShiftDialog::submit);
    cash_edit_->setFocus();
    cash_edit_->selectAll();
}

void OpenShiftDialog::submit() {
    // Enter and a click can both reach submit(); once opened_ holds a shift, the service is never
    // asked again.
    if (busy_ || opened_) return;
    const Busy busy(busy_, open_button_);
    const Rupiah amount = cash_edit_->value();
    // A negative amount is rejected before the service is called, and the guard re-enables the
    // button on return.
    if (amount < 0) {
        warning(this, kTitle, u"Modal awal tidak boleh negatif."_s);
        return;
    }
    try {
        // The returned shift is stored in opened_ and exposed through opened_shift().
        opened_ = service_.open_shift(amount);
    } catch (const std::exception& error) {
        // On failure opened_ is left as it was, and the dialog stays open for another try.
        report_failure(
            this,
            {kTitle, u"shift_open"_s, u"Shift tidak dapat dibuka. Tidak ada perubahan yang disimpan."_s},
            error);
        return;
    }
    accept();
}

// The shift and summary are taken by value and moved in; the dialog reads them for its whole life.
CloseShiftDialog::CloseShiftDialog(const ShiftService& service, Shift shift, ShiftSummary summary,
                                   QWidget* parent)
    : BaseDialog(kTitle, parent), service_(service), shift_(std::move(shift)), summary_(std::move(summary)) {
    setObjectName(u"closeShiftDialog"_s);
    set_responsive_size(560, 640);
    build();
    // build() must run first because this writes into the difference label it creates; it fills
    // the label for the field's starting value.
    update_difference();
    cash_edit_->setFocus();
}

void CloseShiftDialog::build() {
    QFormLayout* form = nullptr;
    QGroupBox* overview = group(u"Ringkasan Shift"_s, form, this);
    form->addRow(u"Kasir"_s, value_label(summary_.username_snapshot, this));
    form->addRow(u"Waktu buka"_s, value_label(format_local_datetime(summary_.opened_at), this));
    form->addRow(u"Modal awal"_s, value_label(rupiah(summary_.opening_cash), this));
    body_layout()->addWidget(overview);

    QGroupBox* moves = group(u"Pergerakan Kas"_s, form, this);
    form->addRow(u"Penjualan Cash"_s, value_label(rupiah(summary_.sales_cash), this));
    form->addRow(u"Total kas masuk"_s, value_label(rupiah(summary_.total_in), this));
    form->addRow(u"Total kas keluar"_s, value_label(rupiah(summary_.total_out), this));
    form->addRow(u"Refund Cash"_s, value_label(rupiah(summary_.return_cash), this));
    body_layout()->addWidget(moves);

    QGroupBox* reconcile = group(u"Rekonsiliasi"_s, form, this);
    // The expected cash is bold because it is the figure the counted cash is checked against.
    QLabel* expected = value_label(rupiah(summary_.expected_cash), this, u"closeShiftExpectedLabel"_s);
    QFont bold = expected->font();
    bold.setBold(true);
    expected->setFont(bold);
    form->addRow(u"Kas seharusnya"_s, expected);
    // Created empty; update_difference() writes its text.
    difference_label_ = value_label(QString(), this, u"closeShiftDifferenceLabel"_s);
    form->addRow(u"Selisih"_s, difference_label_);
    body_layout()->addWidget(reconcile);

    QGroupBox* counted = group(u"Kas Fisik"_s, form, this);
    cash_edit_ = new RupiahLineEdit(this);
    cash_edit_->setObjectName(u"closeShiftCashEdit"_s);
    cash_edit_->setPlaceholderText(u"Hitung uang fisik di laci"_s);
    form->addRow(u"Kas Fisik"_s, cash_edit_);
    // The placeholder states the rule that submit() enforces: a note is needed when the counted
    // cash differs.
    note_edit_ = form_edit(u"closeShiftNoteEdit"_s, u"Wajib bila kas lebih/kurang"_s, this);
    form->addRow(u"Catatan"_s, note_edit_);
    body_layout()->addWidget(counted);

    details_toggle_ = new BaseButton(u"Lihat Rincian"_s, u"secondary"_s, {}, this);
    details_toggle_->setObjectName(u"closeShiftDetailsToggle"_s);
    details_toggle_->setAutoDefault(false);
    body_layout()->addWidget(details_toggle_, 0, Qt::AlignLeft);
    // The detail rows are built now but hidden until toggle_details() shows them.
    details_ = group(u"Rincian Metode dan Kas"_s, form, this);
    const std::pair<QString, Rupiah> rows[] = {
        {u"Penjualan QRIS"_s, summary_.sales_qris},
        {u"Penjualan Transfer"_s, summary_.sales_transfer},
        {u"Hutang baru"_s, summary_.new_debt},
        {u"Pembayaran hutang tunai"_s, summary_.debt_payment_cash},
        {u"Pembayaran supplier tunai"_s, summary_.supplier_payment_cash},
        {u"Kas masuk manual"_s, summary_.cash_in_manual},
        {u"Kas keluar manual"_s, summary_.cash_out_manual},
        {u"Penarikan pemilik"_s, summary_.owner_withdrawal},
        {u"Pengeluaran operasional tunai"_s, summary_.operating_expense_cash},
    };
    for (const auto& [label, amount] : rows)
        form->addRow(label, value_label(rupiah(amount), this));
    // Correction in and out share one row as "Masuk … / Keluar …".
    form->addRow(u"Koreksi"_s, value_label(u"Masuk %1 / Keluar %2"_s.arg(rupiah(summary_.correction_in),
                                                                         rupiah(summary_.correction_out)),
                                           this));
    details_->hide();
    body_layout()->addWidget(details_);
    body_layout()->addStretch(1);

    const FooterButtons buttons =
        add_footer_buttons(this, u"closeShiftCancelButton"_s, kTitle, u"closeShiftButton"_s);
    close_button_ = buttons.confirm;
    connect(close_button_, &QPushButton::clicked, this, &CloseShiftDialog::submit);
    connect(cash_edit_, &QLineEdit::returnPressed, this, &CloseShiftDialog::submit);
    // Enter in the note field submits too, so the user can finish the note and close in one step.
    connect(note_edit_, &QLineEdit::returnPressed, this, &CloseShiftDialog::submit);
    connect(cash_edit_, &RupiahLineEdit::valueChanged, this, &CloseShiftDialog::update_difference);
    connect(details_toggle_, &QPushButton::clicked, this, &CloseShiftDialog::toggle_details);
}

void CloseShiftDialog::update_difference() {
    // Counted minus expected. For example, counting 1,050,000 against 1,000,000 expected gives
    // 50,000 and "lebih"; a negative result gives "kurang", and zero gives "sesuai".
    const Rupiah difference = checked_sub(cash_edit_->value(), summary_.expected_cash);
    const QString word = difference == 0 ? u"sesuai"_s : (difference > 0 ? u"lebih"_s : u"kurang"_s);
    difference_label_->setText(u"%1 (%2)"_s.arg(rupiah(difference), word));
}

void CloseShiftDialog::toggle_details() {
    // Uses the current visibility as the state, so each click flips both the group and the button
    // text.
    const bool show = details_->isHidden();
    details_->setVisible(show);
    details_toggle_->setText(show ? u"Sembunyikan Rincian"_s : u"Lihat Rincian"_s);
}

void CloseShiftDialog::submit() {
    // The same double-submit guard as in OpenShiftDialog; closed_ blocks any request after a
    // successful close.
    if (busy_ || closed_) return;
    const Busy busy(busy_, close_button_);
    const Rupiah counted = cash_edit_->value();
    const QString note = note_edit_->text().trimmed();
    // Any difference, above or below expected, needs a note. Because of trimmed(), a
    // whitespace-only note counts as empty.
    if (counted != summary_.expected_cash && note.isEmpty()) {
        // Focused first, so the field is where the focus returns when the box closes.
        note_edit_->setFocus();
        warning(this, kTitle, u"Catatan wajib diisi bila kas fisik berbeda dari kas seharusnya."_s);
        // Brings the dialog back to the front after the warning box, so the focused note field can
        // take input.
        activateWindow();
        return;
    }
    // Declining returns without calling the service, and the guard restores the button.
    if (!confirm(this, u"Konfirmasi Tutup Shift"_s,
                 u"Tutup shift sekarang? Shift yang sudah ditutup tidak dapat diubah."_s)) {
        return;
    }
    try {
        // The shift id comes from the Shift passed in, not from the summary.
        closed_ = service_.close_shift(counted, note, shift_.id);
    } catch (const std::exception& error) {
        report_failure(
            this, {kTitle, u"shift_close"_s, u"Shift gagal ditutup. Tidak ada perubahan yang disimpan."_s},
            error);
        return;
    }
    accept();
}

}  // namespace talvor::ui
