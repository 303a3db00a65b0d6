/*
 * Shows a form for a manual cash movement on the given shift and hands it to the cash movement
 * service in one create_manual call. The type choices come from the service's allowed manual
 * types, each labelled by type_label and keeping its code as item data. submit is guarded by a
 * busy flag and by the stored movement id, so once an id has come back further presses do nothing.
 * The dialog closes only when an id exists.
 */
#include "ui/dialogs/cash_movement_dialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "services/cash_movement_service.h"
#include "ui/dialogs/dialog_form.h"
#include "ui/utils/report_failure.h"
#include "ui/widgets/base_button.h"
#include "ui/widgets/rupiah_line_edit.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {

QString CashMovementDialog::type_label(const QString& code) {
    // Unknown codes fall through and are shown as the raw code.
    if (code == u"CASH_IN_MANUAL"_s) return u"Kas masuk"_s;
    if (code == u"CASH_OUT_MANUAL"_s) return u"Kas keluar"_s;
    if (code == u"OWNER_WITHDRAWAL"_s) return u"Penarikan pemilik"_s;
    if (code == u"CORRECTION_IN"_s) return u"Koreksi kas masuk"_s;
    if (code == u"CORRECTION_OUT"_s) return u"Koreksi kas keluar"_s;
    return code;
}

CashMovementDialog::CashMovementDialog(const CashMovementService& service, const Shift& shift,
                                       QWidget* parent)
    : BaseDialog(kTitle, parent), service_(service) {
    setObjectName(u"cashMovementDialog"_s);
    set_responsive_size(520, 460);
    body_layout()->addWidget(wrapped_label(
        u"Pergerakan manual dicatat pada kas fisik shift aktif. Pilih arah dan jelaskan alasannya."_s, this));

    auto* box = new QGroupBox(u"Informasi pergerakan"_s, this);
    auto* form = new QFormLayout(box);
    const UserRef& user = service_.current_user();
    // Without a current user the row shows "-"; plain text keeps a username from being read as
    // markup.
    auto* user_label = new QLabel(user ? user->username : u"-"_s, box);
    user_label->setTextFormat(Qt::PlainText);
    form->addRow(u"User"_s, user_label);
    // The shift is only shown here; create_manual is not given it.
    auto* shift_label = new QLabel(u"#"_s + QString::number(shift.id), box);
    shift_label->setTextFormat(Qt::PlainText);
    form->addRow(u"Shift"_s, shift_label);

    type_combo_ = new QComboBox(box);
    type_combo_->setObjectName(u"cashMovementTypeCombo"_s);
    // Only the types the service allows appear, in its order; an empty list leaves the combo empty
    // and the submitted code an empty string.
    for (const QString& code : service_.allowed_manual_types())
        type_combo_->addItem(type_label(code), code);
    form->addRow(u"Jenis"_s, type_combo_);
    amount_edit_ = new RupiahLineEdit(box);
    amount_edit_->setObjectName(u"cashMovementAmountEdit"_s);
    form->addRow(u"Nominal"_s, amount_edit_);
    reason_edit_ = form_edit(u"cashMovementReasonEdit"_s, u"Alasan wajib"_s, box);
    form->addRow(u"Alasan / referensi"_s, reason_edit_);
    body_layout()->addWidget(box);
    body_layout()->addStretch(1);

    const FooterButtons buttons = add_footer_buttons(this, u"cashMovementCancelButton"_s,
                                                     u"Simpan Pergerakan"_s, u"cashMovementSaveButton"_s);
    save_button_ = buttons.confirm;
    connect(save_button_, &QPushButton::clicked, this, &CashMovementDialog::submit);
    connect(reason_edit_, &QLineEdit::returnPressed, this, &CashMovementDialog::submit);
    type_combo_->setFocus();
}

void CashMovementDialog::submit() {
    if (busy_ || movement_id_) return;
    busy_ = true;
    save_button_->setEnabled(false);
    // No checks are made here: type, amount and reason go to the service as chosen, and whatever
    // it throws is reported while the dialog stays open with movement_id_ still empty.
    try {
        movement_id_ = service_.create_manual(type_combo_->currentData().toString(), amount_edit_->value(),
                                              reason_edit_->text());
    } catch (const std::exception& error) {
        report_failure(
            this, {kErrorTitle, u"cash_movement_save"_s, u"Gagal disimpan; tidak ada perubahan tersimpan."_s},
            error);
    }
    // The flag and the button are reset on both paths before deciding whether to close.
    busy_ = false;
    save_button_->setEnabled(true);
    if (movement_id_) accept();
}

}  // namespace talvor::ui
