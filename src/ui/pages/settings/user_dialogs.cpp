/*
 * Two modal forms for user administration, both built on BaseDialog. AddUserDialog creates an
 * account and ResetPasswordDialog sets a new password for one known user id. In each, submit()
 * sends the fields as typed to UserManagementService. A thrown error is shown in a hidden danger
 * label, both password fields are cleared and focus returns to the first one. Success accepts the
 * dialog, and a stored id or done_ flag ignores any later submit. Both dialogs also clear their
 * password fields whenever they are hidden.
 */
#include "ui/pages/settings/user_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

#include "services/user_management_service.h"
#include "ui/dialogs/dialog_form.h"
#include "ui/utils/user_error.h"
#include "ui/widgets/base_button.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

// A taken user name fails on the unique index; the person typing it needs to hear just that.
QString creation_error(const std::exception& error) {
    // Only an IntegrityError whose message contains "UNIQUE", in any case, counts as a taken name;
    // every other error goes through user_error_message with the general fallback.
    if (const auto* integrity = dynamic_cast<const IntegrityError*>(&error);
        integrity && integrity->message().contains(u"UNIQUE"_s, Qt::CaseInsensitive)) {
        return u"Username sudah digunakan. Pilih username lain."_s;
    }
    return user_error_message(u"user_create"_s, error, u"Pengguna belum dapat dibuat."_s);
}

// The refusal stays in the dialog; the passwords are typed again from the first field.
void show_refusal(QLabel* message_label, QLineEdit* password, QLineEdit* confirm, const QString& message) {
    // The label starts hidden, so it appears with the first refusal.
    message_label->setText(message);
    message_label->show();
    // Both fields are cleared, so the password and its confirmation are always typed again as a
    // pair.
    clear_edits({password, confirm});
    password->setFocus();
}

}  // namespace

AddUserDialog::AddUserDialog(const UserManagementService& service, QWidget* parent)
    : BaseDialog(u"Tambah Pengguna"_s, parent), service_(service) {
    setObjectName(u"addUserDialog"_s);
    set_responsive_size(520, 560);
    body_layout()->addWidget(wrapped_label(
        u"Buat akun untuk staf toko. Password minimal 8 karakter; pengguna dapat diwajibkan menggantinya "
        u"saat login pertama."_s,
        this));

    QFormLayout* form = make_dialog_form();
    username_edit_ = form_edit(u"addUserUsernameEdit"_s, u"tanpa spasi"_s, this);
    name_edit_ = form_edit(u"addUserNameEdit"_s, u"Nama lengkap"_s, this);
    role_combo_ = new QComboBox(this);
    role_combo_->setObjectName(u"addUserRoleCombo"_s);
    role_combo_->setMinimumHeight(kFormFieldHeight);
    // The shown name and the stored value differ; submit() sends currentData(), so "Kasir" is sent
    // as "kasir".
    role_combo_->addItem(u"Kasir"_s, u"kasir"_s);
    role_combo_->addItem(u"Admin"_s, u"admin"_s);
    password_edit_ = masked_edit(u"addUserPasswordEdit"_s, u"Minimal 8 karakter"_s, this);
    confirm_edit_ = masked_edit(u"addUserConfirmEdit"_s, u"Ulangi password"_s, this);
    add_form_row(form, u"Username"_s, username_edit_);
    add_form_row(form, u"Nama"_s, name_edit_);
    add_form_row(form, u"Peran"_s, role_combo_);
    add_form_row(form, u"Password"_s, password_edit_);
    add_form_row(form, u"Konfirmasi Password"_s, confirm_edit_);
    body_layout()->addLayout(form);

    must_change_check_ = new QCheckBox(u"Wajib ganti password saat login berikutnya"_s, this);
    must_change_check_->setObjectName(u"addUserMustChangeCheck"_s);
    // New accounts must change their password unless this is unticked.
    must_change_check_->setChecked(true);
    body_layout()->addWidget(must_change_check_);

    message_label_ = danger_label(u"addUserMessage"_s, this);
    message_label_->hide();
    body_layout()->addWidget(message_label_);
    body_layout()->addStretch(1);

    const FooterButtons buttons =
        add_footer_buttons(this, u"addUserCancelButton"_s, u"Simpan"_s, u"addUserSaveButton"_s);
    // Save and Enter in the confirmation field both submit; Enter there is the natural end of the
    // form.
    connect(buttons.confirm, &QPushButton::clicked, this, &AddUserDialog::submit);
    connect(confirm_edit_, &QLineEdit::returnPressed, this, &AddUserDialog::submit);
    username_edit_->setFocus();
}

void AddUserDialog::submit() {
    // Once creation has stored an id, further clicks or Enter presses cannot create a second
    // account.
    if (created_id_) return;
    try {
        // Length and confirmation checks are left to the service: passwords and names are sent
        // untrimmed, as typed.
        created_id_ = service_.create_user(username_edit_->text(), name_edit_->text(),
                                           role_combo_->currentData().toString(), password_edit_->text(),
                                           confirm_edit_->text(), must_change_check_->isChecked());
    } catch (const std::exception& error) {
        fail(creation_error(error));
        return;
    }
    // The dialog is accepted only after the service returned an id.
    accept();
}

void AddUserDialog::fail(const QString& message) {
    show_refusal(message_label_, password_edit_, confirm_edit_, message);
}

// Passwords are cleared on every hide, whether the dialog was accepted or cancelled.
void AddUserDialog::hideEvent(QHideEvent* event) {
    clear_edits({password_edit_, confirm_edit_});
    BaseDialog::hideEvent(event);
}

ResetPasswordDialog::ResetPasswordDialog(const UserManagementService& service, std::int64_t user_id,
                                         const QString& username, QWidget* parent)
    : BaseDialog(u"Reset Password"_s, parent), service_(service), user_id_(user_id) {
    setObjectName(u"resetPasswordDialog"_s);
    set_responsive_size(480, 420);
    body_layout()->addWidget(wrapped_label(
        u"Password baru berlaku segera. Pengguna wajib menggantinya saat login berikutnya, dan sesi yang "
        u"sedang terbuka untuk akun ini berakhir."_s,
        this));
    // The username is only shown; the reset uses user_id_.
    auto* account = wrapped_label(u"Akun: "_s + username, this);
    account->setObjectName(u"resetPasswordAccount"_s);
    body_layout()->addWidget(account);

    QFormLayout* form = make_dialog_form();
    password_edit_ = masked_edit(u"resetPasswordEdit"_s, u"Minimal 8 karakter"_s, this);
    confirm_edit_ = masked_edit(u"resetConfirmEdit"_s, u"Ulangi password baru"_s, this);
    add_form_row(form, u"Password Baru"_s, password_edit_);
    add_form_row(form, u"Konfirmasi Password"_s, confirm_edit_);
    body_layout()->addLayout(form);

    message_label_ = danger_label(u"resetPasswordMessage"_s, this);
    message_label_->hide();
    body_layout()->addWidget(message_label_);
    body_layout()->addStretch(1);

    const FooterButtons buttons =
        add_footer_buttons(this, u"resetCancelButton"_s, u"Simpan"_s, u"resetSaveButton"_s);
    connect(buttons.confirm, &QPushButton::clicked, this, &ResetPasswordDialog::submit);
    connect(confirm_edit_, &QLineEdit::returnPressed, this, &ResetPasswordDialog::submit);
    password_edit_->setFocus();
}

void ResetPasswordDialog::submit() {
    // done_ plays the part of created_id_: after one successful reset, further submits do nothing.
    if (done_) return;
    try {
        service_.reset_password(user_id_, password_edit_->text(), confirm_edit_->text());
    } catch (const std::exception& error) {
        fail(user_error_message(u"user_password_reset"_s, error, u"Password belum dapat direset."_s));
        return;
    }
    // done_ is set before accept(), so anything that triggers submit again while the dialog closes
    // is ignored.
    done_ = true;
    accept();
}

void ResetPasswordDialog::fail(const QString& message) {
    show_refusal(message_label_, password_edit_, confirm_edit_, message);
}

void ResetPasswordDialog::hideEvent(QHideEvent* event) {
    clear_edits({password_edit_, confirm_edit_});
    BaseDialog::hideEvent(event);
}

}  // namespace talvor::ui
