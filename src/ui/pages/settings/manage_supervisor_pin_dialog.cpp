/*
 * Creates or changes the supervisor PIN for the session's account. The constructor asks the
 * service whether a PIN already exists and picks its title from the answer. save passes the
 * password and both PIN fields to set_pin. Any refusal or error shows a message and clears every
 * field; success keeps the service's message and accepts. Hiding the dialog for any reason also
 * clears the fields.
 */
#include "ui/pages/settings/manage_supervisor_pin_dialog.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

#include "services/supervisor_authorization_service.h"
#include "ui/dialogs/dialog_form.h"
#include "ui/widgets/base_button.h"
#include "utils/errors.h"
#include "utils/logging.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

constexpr int kFixedWidth = 480;

// Without a readable status the dialog offers to create a PIN; saving then reports the real refusal.
bool read_configured(const SupervisorAuthorizationService& service, const UserRef& session) {
    // With no session, the dialog treats the PIN as not configured.
    if (!session) return false;
    try {
        return service.get_pin_status(session->id, session).configured;
    } catch (const PermissionError&) {
        return false;
    } catch (const std::exception& error) {
        log_exception(u"supervisor_pin_status"_s, error);
        return false;
    }
}

}  // namespace

ManageSupervisorPinDialog::ManageSupervisorPinDialog(SupervisorAuthorizationService& service, UserRef session,
                                                     QWidget* parent)
    : BaseDialog(QString(), parent),
      service_(service),
      session_(std::move(session)),
      configured_(read_configured(service, session_)) {
    const QString title = configured_ ? u"Ganti Supervisor PIN"_s : u"Buat Supervisor PIN"_s;
    title_label()->setText(title);
    setWindowTitle(title);
    setObjectName(u"manageSupervisorPinDialog"_s);
    set_responsive_size(480, 520);
    set_fixed_width(kFixedWidth);
    build_form();
    password_edit_->setFocus();
}

void ManageSupervisorPinDialog::build_form() {
    body_layout()->addWidget(
        wrapped_label(u"Konfirmasi dengan password akun ADMIN aktif. PIN harus tepat 6 digit dan "
                      u"tidak boleh menggunakan pola yang mudah ditebak."_s,
                      this));
    body_layout()->addWidget(account_card(session_, u"pinAccountLabel"_s, this));

    QFormLayout* form = make_dialog_form();
    password_edit_ = masked_edit(u"pinPasswordEdit"_s, u"Password admin saat ini"_s, this);
    pin_edit_ = pin_edit(u"pinNewEdit"_s, u"Tepat 6 digit angka"_s, this);
    confirm_edit_ = pin_edit(u"pinConfirmEdit"_s, u"Tepat 6 digit angka"_s, this);
    add_form_row(form, u"Password Admin"_s, password_edit_);
    add_form_row(form, u"PIN Baru"_s, pin_edit_);
    add_form_row(form, u"Konfirmasi PIN"_s, confirm_edit_);
    body_layout()->addLayout(form);

    feedback_label_ = danger_label(u"pinFeedbackLabel"_s, this);
    feedback_label_->hide();
    body_layout()->addWidget(feedback_label_);
    body_layout()->addStretch(1);

    const FooterButtons buttons =
        add_footer_buttons(this, u"pinCancelButton"_s, u"Simpan"_s, u"pinSaveButton"_s);
    cancel_button_ = buttons.cancel;
    save_button_ = buttons.confirm;

    connect(save_button_, &QPushButton::clicked, this, &ManageSupervisorPinDialog::save);
    // Pressing Enter in the confirmation field saves, just like the button.
    connect(confirm_edit_, &QLineEdit::returnPressed, this, &ManageSupervisorPinDialog::save);
}

void ManageSupervisorPinDialog::save() {
    Outcome result;
    try {
        // A missing session is sent as id 0 and left for the service to refuse.
        result = service_.set_pin(session_ ? session_->id : 0, password_edit_->text(), pin_edit_->text(),
                                  confirm_edit_->text(), session_);
    } catch (const PermissionError& error) {
        fail(error.message());
        return;
    } catch (const std::exception& error) {
        log_exception(u"supervisor_pin_save"_s, error);
        fail(u"Supervisor PIN gagal disimpan. Tidak ada perubahan yang diterapkan."_s);
        return;
    }
    if (!result.ok) {
        fail(result.message.value_or(u"Supervisor PIN tidak dapat disimpan."_s));
        return;
    }
    // Kept after the dialog closes, so the caller can show the service's message.
    result_message_ = result.message.value_or(QString());
    clear_fields();
    feedback_label_->hide();
    accept();
}

void ManageSupervisorPinDialog::fail(const QString& message) {
    feedback_label_->setText(message);
    feedback_label_->show();
    // Every failure clears all three fields, so the password must be typed again too, and the
    // focus returns to it.
    clear_fields();
    password_edit_->setFocus();
}

void ManageSupervisorPinDialog::clear_fields() {
    clear_edits({password_edit_, pin_edit_, confirm_edit_});
}

void ManageSupervisorPinDialog::hideEvent(QHideEvent* event) {
    // Runs on every close, including cancel, so no password or PIN stays in the fields.
    clear_fields();
    BaseDialog::hideEvent(event);
}

}  // namespace talvor::ui
