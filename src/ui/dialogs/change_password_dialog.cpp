#include "ui/dialogs/change_password_dialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include "services/auth_service.h"
#include "ui/dialogs/dialog_form.h"
#include "ui/utils/dialog_seam.h"
#include "ui/widgets/base_button.h"
#include "ui/widgets/base_card.h"
#include "utils/errors.h"
#include "utils/logging.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

const QString kTitle = u"Ganti Password"_s;
const QString kWrongCurrentPassword = u"Password lama tidak sesuai."_s;

}  // namespace

ChangePasswordDialog::ChangePasswordDialog(const AuthService& auth, UserRef session, bool forced,
                                           QWidget* parent)
    : BaseDialog(kTitle, parent), auth_(auth), session_(std::move(session)), forced_(forced) {
    setObjectName(u"changePasswordDialog"_s);
    setWindowTitle(kTitle);
    set_responsive_size(480, 460);
    build_form();
    if (forced_) {
        // No way around the change: the title bar loses its close button as well.
        setWindowFlag(Qt::WindowCloseButtonHint, false);
    }
    current_edit_->setFocus();
}

void ChangePasswordDialog::build_form() {
    const QString username = session_ ? session_->username : u"-"_s;
    auto* intro = new QLabel(this);
    intro->setObjectName(u"changePasswordIntro"_s);
    intro->setTextFormat(Qt::PlainText);
    intro->setWordWrap(true);
    intro->setText(forced_ ? u"Password akun ini wajib diganti sebelum melanjutkan. Gunakan password baru "
                             u"minimal 8 karakter."_s
                           : u"Masukkan password lama, lalu password baru minimal 8 karakter."_s);
    body_layout()->addWidget(intro);

    auto* account = new BaseCard({}, this);
    auto* account_label = new QLabel(u"Akun: "_s + username, account);
    account_label->setObjectName(u"changePasswordAccount"_s);
    account_label->setTextFormat(Qt::PlainText);
    account->body_layout()->addWidget(account_label);
    body_layout()->addWidget(account);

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

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    cancel_button_ = new BaseButton(u"Batal"_s, u"secondary"_s, {}, this);
    cancel_button_->setObjectName(u"changePasswordCancelButton"_s);
    cancel_button_->setAutoDefault(false);
    cancel_button_->setVisible(!forced_);
    save_button_ = new BaseButton(u"Simpan"_s, u"primary"_s, {}, this);
    save_button_->setObjectName(u"changePasswordSaveButton"_s);
    save_button_->setAutoDefault(false);
    actions->addWidget(cancel_button_);
    actions->addWidget(save_button_);
    add_action_bar(actions);

    connect(cancel_button_, &QPushButton::clicked, this, &ChangePasswordDialog::reject);
    connect(save_button_, &QPushButton::clicked, this, &ChangePasswordDialog::submit);
    connect(confirm_edit_, &QLineEdit::returnPressed, this, &ChangePasswordDialog::submit);
}

void ChangePasswordDialog::submit() {
    if (changed_) return;
    if (!session_ || !SessionRegistry::is_active(session_)) {
        fail(SessionRegistry::kInactiveMessage);
        return;
    }
    PasswordResult result;
    try {
        result = auth_.change_password(session_->id, current_edit_->text(), new_edit_->text(),
                                       confirm_edit_->text());
    } catch (const ValueError& error) {
        result = {false, error.message()};
    } catch (const PermissionError& error) {
        result = {false, error.message()};
    } catch (const std::exception& error) {
        result = {false, safe_user_error(u"change_password"_s, error,
                                         u"Password belum dapat diganti. Password lama tetap berlaku."_s)};
    }
    if (!result.ok) {
        fail(result.message.value_or(u"Password belum dapat diganti."_s));
        return;
    }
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
    if (message == kWrongCurrentPassword) {
        current_edit_->clear();
        current_edit_->setFocus();
    } else {
        new_edit_->setFocus();
    }
}

void ChangePasswordDialog::clear_fields() {
    for (QLineEdit* edit : {current_edit_.data(), new_edit_.data(), confirm_edit_.data()}) {
        if (edit) edit->clear();
    }
}

void ChangePasswordDialog::reject() {
    if (forced_ && !changed_) return;
    BaseDialog::reject();
}

void ChangePasswordDialog::hideEvent(QHideEvent* event) {
    clear_fields();
    BaseDialog::hideEvent(event);
}

}  // namespace talvor::ui
