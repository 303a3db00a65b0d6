/*
 * Shows the form that creates the first administrator and passes the username, password and
 * confirmation to FirstRunService::create_admin, which does the checking. A failure clears both
 * password fields, reports the error and keeps the dialog open for another try. Success sets
 * created_, clears the passwords, shows a notice and accepts. created_ guards submit(), so a
 * repeated Enter cannot create twice, and reject(), which asks before giving up only while no
 * administrator exists. hideEvent clears the passwords whenever the dialog is hidden, however it
 * closes.
 */
#include "ui/dialogs/first_run_admin_dialog.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

#include "services/first_run_service.h"
#include "ui/dialogs/dialog_form.h"
#include "ui/utils/dialog_seam.h"
#include "ui/utils/report_failure.h"
#include "ui/widgets/base_button.h"
#include "ui/widgets/brand_header.h"
#include "utils/errors.h"
#include "utils/logging.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

const QString kMessageTitle = u"Setup ADMIN"_s;

}  // namespace

FirstRunAdminDialog::FirstRunAdminDialog(const FirstRunService& service, QWidget* parent)
    : BaseDialog(u"Setup ADMIN Pertama"_s, parent), service_(service) {
    setObjectName(u"firstRunAdminDialog"_s);
    set_responsive_size(520, 470);
    build_form();
    // Focus is set after build_form, since the field only exists from then on.
    username_edit_->setFocus();
}

void FirstRunAdminDialog::build_form() {
    body_layout()->addWidget(centered_brand(true, this));

    auto* intro = wrapped_label(u"Buat akun ADMIN pemilik toko. Tidak ada password bawaan."_s, this);
    intro->setObjectName(u"firstRunIntro"_s);
    body_layout()->addWidget(intro);

    QFormLayout* form = make_dialog_form();
    username_edit_ = form_edit(u"firstRunUsernameEdit"_s, u"Contoh: pemilik"_s, this);
    username_edit_->setMaxLength(50);
    password_edit_ = masked_edit(u"firstRunPasswordEdit"_s, u"Minimal 8 karakter"_s, this);
    confirm_edit_ = masked_edit(u"firstRunConfirmEdit"_s, {}, this);
    add_form_row(form, u"Username ADMIN"_s, username_edit_);
    add_form_row(form, u"Password"_s, password_edit_);
    add_form_row(form, u"Konfirmasi"_s, confirm_edit_);
    body_layout()->addLayout(form);
    body_layout()->addStretch(1);

    // The empty cancel object name leaves out "Batal". Only Escape or the window's close button
    // can then close the dialog, and both pass through reject().
    create_button_ = add_footer_buttons(this, {}, u"Buat ADMIN"_s, u"firstRunCreateButton"_s).confirm;

    connect(create_button_, &QPushButton::clicked, this, &FirstRunAdminDialog::submit);
    // Enter submits only from the confirmation field. In the other fields it does nothing, because
    // no footer button is auto-default.
    connect(confirm_edit_, &QLineEdit::returnPressed, this, &FirstRunAdminDialog::submit);
}

void FirstRunAdminDialog::submit() {
    if (created_) return;
    try {
        service_.create_admin(username_edit_->text(), password_edit_->text(), confirm_edit_->text());
    } catch (const std::exception& error) {
        // Only the passwords are cleared before the report, so the failed entry does not stay on
        // screen; the username is kept for the next try.
        clear_passwords();
        report_failure(this,
                       {kMessageTitle, u"first_run_admin_create"_s,
                        u"Akun ADMIN belum dapat dibuat. Tidak ada data yang diubah."_s},
                       error);
        password_edit_->setFocus();
        return;
    }
    // Set before accept(), so that reject() and any later submit() both see that an administrator
    // exists.
    created_ = true;
    clear_passwords();
    information(this, kMessageTitle, u"Akun ADMIN berhasil dibuat. Silakan login."_s);
    accept();
}

void FirstRunAdminDialog::clear_passwords() {
    clear_edits({password_edit_, confirm_edit_});
}

// If the user declines the question, this returns without rejecting and the dialog stays open.
// Once an administrator exists, it rejects without asking.
void FirstRunAdminDialog::reject() {
    if (!created_ &&
        !confirm(this, u"Batalkan Setup"_s, u"Aplikasi tidak dapat digunakan tanpa ADMIN. Tutup aplikasi?"_s))
        return;
    BaseDialog::reject();
}

void FirstRunAdminDialog::hideEvent(QHideEvent* event) {
    clear_passwords();
    BaseDialog::hideEvent(event);
}

}  // namespace talvor::ui
