/*
 * Builds the member form, fills it from the given member when editing, and on save checks the name
 * and the phone before passing the fields to MemberService. An existing member goes to update and
 * a new one to insert. Points and total spending are read-only display fields and are never copied
 * into MemberFields; an update sends the points balance the dialog opened with. A successful save
 * records saved_id_, emits member_saved and accepts. A failure reports the error and leaves the
 * form open with the save button enabled again.
 */
#include "ui/dialogs/member_dialog.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <algorithm>

#include "services/member_service.h"
#include "ui/dialogs/dialog_form.h"
#include "ui/utils/dialog_seam.h"
#include "ui/utils/report_failure.h"
#include "ui/widgets/base_button.h"
#include "utils/money.h"
#include "models/member_model.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

// Read-only and out of the tab order, so Tab passes straight over the computed points and spending
// fields.
QLineEdit* read_only_edit(const QString& object_name, const QString& placeholder, QWidget* parent) {
    QLineEdit* edit = form_edit(object_name, placeholder, parent);
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::NoFocus);
    return edit;
}

}  // namespace

// Spaces and hyphens are dropped, then one leading '+', and what is left must be all ASCII digits.
// "0812-3456 789" becomes "08123456789" and passes, and "+62 812" passes. "+" alone, "--" and
// "08a1" all fail.
bool MemberDialog::phone_is_valid(const QString& phone) {
    QString digits = phone.trimmed();
    digits.remove(u' ').remove(u'-');
    // Nothing left after removal is valid only when the input was blank. So a phone of spaces
    // alone passes, but one of hyphens alone fails.
    if (digits.isEmpty()) return phone.trimmed().isEmpty();
    // Only the first character is removed, so "++62" keeps a '+' and then fails the digit check.
    if (digits.startsWith(u'+')) digits.remove(0, 1);
    if (digits.isEmpty()) return false;
    return std::all_of(digits.cbegin(), digits.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

MemberDialog::MemberDialog(const MemberService& service, std::optional<Member> member, QWidget* parent)
    : BaseDialog(member ? u"Edit Member"_s : u"Tambah Member"_s, parent),
      service_(service),
      member_(std::move(member)) {
    setObjectName(u"memberDialog"_s);
    set_responsive_size(560, 640);
    QFormLayout* form = make_dialog_form();
    name_ = form_edit(u"memberNameEdit"_s, u"Nama Member"_s, this);
    phone_ = form_edit(u"memberPhoneEdit"_s, u"08xxxxxxxxxx"_s, this);
    barcode_ = form_edit(u"memberBarcodeEdit"_s, u"Kosongkan untuk auto, contoh MBR-000001"_s, this);
    points_ = read_only_edit(u"memberPointsEdit"_s, u"Dihitung otomatis dari ledger poin"_s, this);
    spent_ = read_only_edit(u"memberSpentEdit"_s, u"Otomatis dari transaksi"_s, this);
    active_ = new QCheckBox(u"Aktif"_s, this);
    active_->setObjectName(u"memberActiveCheck"_s);
    // Checked by default, so a new member starts out active; an edit overwrites this below.
    active_->setChecked(true);
    email_ = form_edit(u"memberEmailEdit"_s, u"nama@gmail.com"_s, this);
    address_ = new QPlainTextEdit(this);
    address_->setObjectName(u"memberAddressEdit"_s);
    address_->setPlaceholderText(u"Alamat lengkap..."_s);
    // Tab moves to the next field instead of typing a tab into the address.
    address_->setTabChangesFocus(true);
    address_->setFixedHeight(88);
    add_form_row(form, u"Nama"_s, name_);
    add_form_row(form, u"No. HP"_s, phone_);
    add_form_row(form, u"Barcode / Kode"_s, barcode_);
    add_form_row(form, u"Total Poin"_s, points_);
    add_form_row(form, u"Total Belanja"_s, spent_);
    add_form_row(form, u"Status"_s, active_);
    add_form_row(form, u"Email"_s, email_);
    add_form_row(form, u"Alamat"_s, address_);
    body_layout()->addLayout(form);
    body_layout()->addStretch(1);
    const FooterButtons buttons =
        add_footer_buttons(this, u"memberCancelButton"_s, u"Simpan Member"_s, u"memberSaveButton"_s);
    save_button_ = buttons.confirm;
    connect(save_button_, &QPushButton::clicked, this, &MemberDialog::save);
    // Enter in any single-line field saves. The address box keeps Enter for new lines.
    for (QLineEdit* edit : {name_, phone_, barcode_, email_})
        connect(edit, &QLineEdit::returnPressed, this, &MemberDialog::save);
    // The fields are filled after the connections are made. setText does not emit returnPressed,
    // so filling them triggers no save.
    if (member_) {
        name_->setText(member_->name);
        phone_->setText(member_->phone);
        barcode_->setText(member_->barcode);
        points_->setText(number(member_->points_balance));
        spent_->setText(rupiah(member_->total_spent));
        active_->setChecked(member_->is_active);
        email_->setText(member_->email);
        address_->setPlainText(member_->address);
    }
    name_->setFocus();
}

void MemberDialog::save() {
    MemberFields fields;
    // Every text is trimmed before checking and saving, so a name of only spaces counts as empty.
    fields.name = name_->text().trimmed();
    fields.phone = phone_->text().trimmed();
    fields.barcode = barcode_->text().trimmed();
    fields.email = email_->text().trimmed();
    fields.address = address_->toPlainText().trimmed();
    fields.is_active = active_->isChecked();
    if (fields.name.isEmpty()) {
        warning(this, u"Peringatan"_s, MemberModel::kNameRequiredMessage);
        name_->setFocus();
        return;
    }
    if (!phone_is_valid(fields.phone)) {
        warning(this, u"Peringatan"_s, kPhoneMessage);
        phone_->setFocus();
        return;
    }
    // Disabled for the duration of the service call, and enabled again on both the success path
    // and the failure path.
    save_button_->setEnabled(false);
    try {
        if (member_) {
            // The points balance from when the dialog opened goes with the update, since the form
            // cannot change it.
            service_.update(member_->id, fields, member_->points_balance);
            saved_id_ = member_->id;
        } else {
            saved_id_ = service_.insert(fields);
        }
        save_button_->setEnabled(true);
        // Emitted before accept(), so listeners run while the dialog is still open and before
        // exec() returns.
        emit member_saved(*saved_id_);
        accept();
        return;
    } catch (const std::exception& error) {
        report_failure(
            this, {u"Peringatan"_s, u"member_save"_s, u"Member tidak dapat disimpan."_s, u"Error"_s}, error);
    }
    save_button_->setEnabled(true);
}

}  // namespace talvor::ui
