/*
 * Lets a signed-in user change their password, either by choice or as a forced step that cannot be
 * dismissed. submit checks that the session is still active, then asks the authentication service
 * to make the change with the three typed fields. Any exception becomes a refused outcome, so
 * every failure follows one path through fail. In forced mode the close and cancel buttons are
 * gone and reject is ignored until a change has succeeded. All three fields are wiped after a
 * success and whenever the dialog hides.
 */
#include "ui/dialogs/change_password_dialog.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

#include "models/refusals.h"
#include "services/auth_service.h"
#include "ui/dialogs/dialog_form.h"
#include "ui/utils/dialog_seam.h"
#include "ui/utils/user_error.h"
#include "ui/widgets/base_button.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

const QString kTitle = u"Ganti Password"_s;

}  // namespace

ChangePasswordDialog::ChangePasswordDialog(const AuthService& auth, UserRef session, bool forced,
                                           QWidget* parent)
    : BaseDialog(kTitle, parent), auth_(auth), session_(std::move(session)), forced_(forced) {
    setObjectName(u"changePasswordDialog"_s);
    set_responsive_size(480, 460);
    build_form();
    if (forced_) {
        // No way around the change: the title bar loses its close button as well.
        setWindowFlag(Qt::WindowCloseButtonHint, false);
    }
    current_edit_->setFocus();
}

void ChangePasswordDialog::build_form() {
    auto* intro =
        wrapped_label(forced_ ? u"Password akun ini wajib diganti sebelum melanjutkan. Gunakan password "
                                u"baru minimal 8 karakter."_s
                              : u"Masukkan password lama, lalu password baru minimal 8 karakter."_s,
                      this);
    intro->setObjectName(u"changePasswordIntro"_s);
    body_layout()->addWidget(intro);
    body_layout()->addWidget(account_card(session_, u"changePasswordAccount"_s, this));

    QFormLayout* form = make_dialog_form();
    current_edit_ = masked_edit(u"currentPasswordEdit"_s, u"Password saat ini"_s, this);
    new_edit_ = masked_edit(u"newPasswordEdit"_s, u"Minimal 8 karakter"_s, this);
    confirm_edit_ = masked_edit(u"confirmPasswordEdit"_s, u"Ulangi password baru"_s, this);
    add_form_row(form, u"Password Lama"_s, current_edit_);
    add_form_row(form, u"Password Baru"_s, new_edit_);
    add_form_row(form, u"Konfirmasi Password"_s, confirm_edit_);
    body_layout()->addLayout(form);

    message_label_ = danger_label(u"changePasswordMessage"_s, this);
    message_label_->hide();
    body_layout()->addWidget(message_label_);
    body_layout()->addStretch(1);

    const FooterButtons buttons =
        add_footer_buttons(this, u"changePasswordCancelButton"_s, u"Simpan"_s, u"changePasswordSaveButton"_s);
    cancel_button_ = buttons.cancel;
    save_button_ = buttons.confirm;
    // The cancel button is only hidden; reject still blocks the other ways of cancelling, such as
    // Escape.
    if (forced_) cancel_button_->hide();

    connect(save_button_, &QPushButton::clicked, this, &ChangePasswordDialog::submit);
    // Enter in the confirmation field submits; Enter in the other two fields does not.
    connect(confirm_edit_, &QLineEdit::returnPressed, this, &ChangePasswordDialog::submit);
}

void ChangePasswordDialog::submit() {
    // After a success, further submits do nothing.
    if (changed_) return;
    // A session ended elsewhere is refused before the service is asked.
    if (!session_ || !SessionRegistry::is_active(session_)) {
        fail(SessionRegistry::kInactiveMessage);
        return;
    }
    Outcome result;
    try {
        result = auth_.change_password(session_->id, current_edit_->text(), new_edit_->text(),
                                       confirm_edit_->text());
    } catch (const std::exception& error) {
        // The exception becomes an ordinary refusal, so its message is shown inline through fail
        // like any other refusal.
        result = {false, user_error_message(u"change_password"_s, error,
                                            u"Password belum dapat diganti. Password lama tetap berlaku."_s)};
    }
    if (!result.ok) {
        fail(result.message.value_or(u"Password belum dapat diganti."_s));
        return;
    }
    // Set before the dialog closes so that reject and submit both treat the change as done.
    changed_ = true;
    clear_fields();
    message_label_->hide();
    information(this, kTitle, u"Password berhasil diganti."_s);
    accept();
}

void ChangePasswordDialog::fail(const QString& message) {
    message_label_->setText(message);
    message_label_->show();
    // The fields are cleared after every refusal; a wrong current password is the only case where
    // that is the field to type again.
    new_edit_->clear();
    confirm_edit_->clear();
    // The match is on the exact refusal text, so any other message sends the focus to the new
    // password field and keeps the current one.
    if (message == refusals::kWrongCurrentPassword) {
        current_edit_->clear();
        current_edit_->setFocus();
    } else {
        new_edit_->setFocus();
    }
}

void ChangePasswordDialog::clear_fields() {
    clear_edits({current_edit_, new_edit_, confirm_edit_});
}

void ChangePasswordDialog::reject() {
    // A forced dialog ignores reject, and with it Escape, until the password has been changed.
    if (forced_ && !changed_) return;
    BaseDialog::reject();
}

void ChangePasswordDialog::hideEvent(QHideEvent* event) {
    // Runs on every hide, including after accept, so no typed password stays in the fields.
    clear_fields();
    BaseDialog::hideEvent(event);
}

}  // namespace talvor::ui
