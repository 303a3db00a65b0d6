/*
 * Builds the login form and runs one login attempt at a time. submit reads both fields and asks
 * the AuthService for a session. When the account must change its password, it runs the forced
 * change before keeping the session and accepting the dialog. Every failure path clears the
 * password, puts the focus back on it and leaves the window open. The submitting_ and refused_
 * flags turn away any submit that comes in while a login is running or after logins were refused.
 */
#include "ui/login_dialog.h"

#include <QFormLayout>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

#include "services/auth_service.h"
#include "ui/dialogs/change_password_dialog.h"
#include "ui/dialogs/dialog_form.h"
#include "ui/utils/dialog_seam.h"
#include "ui/utils/report_failure.h"
#include "ui/widgets/base_button.h"
#include "ui/widgets/brand_header.h"
#include "utils/logging.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {

LoginDialog::LoginDialog(const AuthService& auth, QWidget* parent) : QDialog(parent), auth_(auth) {
    setObjectName(u"loginDialog"_s);
    setWindowTitle(kTitle);
    setMinimumWidth(420);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 28, 32, 28);
    layout->setSpacing(18);
    layout->addWidget(centered_brand(false, this));

    auto* card = new QFrame(this);
    card->setObjectName(u"Card"_s);
    auto* form = new QFormLayout(card);
    form->setContentsMargins(20, 20, 20, 20);
    form->setHorizontalSpacing(14);
    form->setVerticalSpacing(12);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    username_ = form_edit(u"login_username"_s, u"admin / kasir"_s, card);
    password_ = masked_edit(u"login_password"_s, u"Password"_s, card);
    add_form_row(form, u"Username"_s, username_);
    add_form_row(form, u"Password"_s, password_);
    layout->addWidget(card);

    login_button_ = new BaseButton(u"Login"_s, u"primary"_s, {}, this);
    login_button_->setObjectName(u"login_button"_s);
    // Enter submits through the password field only; a default button would submit a second time.
    login_button_->setAutoDefault(false);
    login_button_->setDefault(false);
    layout->addWidget(login_button_);
    layout->addStretch(1);

    connect(login_button_, &QPushButton::clicked, this, &LoginDialog::submit);
    connect(password_, &QLineEdit::returnPressed, this, &LoginDialog::submit);
    // Enter in the user name field only moves on, so a login always starts from the password
    // field's Enter or from the button.
    connect(username_, &QLineEdit::returnPressed, this, [this] { password_->setFocus(); });

    focus_username();
}

void LoginDialog::focus_username() {
    username_->setFocus(Qt::OtherFocusReason);
}

void LoginDialog::bring_to_front() {
    show();
    raise();
    activateWindow();
    focus_username();
}

void LoginDialog::keyPressEvent(QKeyEvent* event) {
    // Only a bare Escape is caught; any modifier lets the key fall through to QDialog's own
    // handling. Accepting it first keeps QDialog from rejecting the dialog before the user
    // answers.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        // Rejecting leaves user_ empty, so the caller sees no session.
        if (confirm(this, kTitle, kQuitQuestion)) reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

void LoginDialog::refuse_logins() {
    // submit checks this flag too, so the lock does not rest only on the widgets being disabled.
    refused_ = true;
    username_->setEnabled(false);
    password_->setEnabled(false);
    login_button_->setEnabled(false);
}

void LoginDialog::submit() {
    // Enter in the password field while the forced change is open must not start a second login.
    if (submitting_ || refused_) return;
    // Set before the service call and cleared on each exit path. The forced change below runs its
    // own event loop, so an Enter reaching submit meanwhile returns at once.
    submitting_ = true;
    UserRef session;
    try {
        session = auth_.login(username_->text(), password_->text());
    } catch (const std::exception& error) {
        report_failure(this, {kTitle, u"login"_s}, error);
        submitting_ = false;
        retry_password();
        return;
    }
    // A null session means the credentials were refused.
    if (!session) {
        warning(this, kTitle, kFailedMessage);
        submitting_ = false;
        retry_password();
        return;
    }
    // The change runs only when the account demands it; closing it without a change revokes the
    // fresh session.
    if (session->must_change_password && !run_forced_change(session)) {
        // The login did not complete: the session it issued must not stay usable.
        SessionRegistry::revoke(session);
        submitting_ = false;
        retry_password();
        return;
    }
    // The password is cleared before accepting so it does not stay in the hidden widget.
    password_->clear();
    user_ = session;
    submitting_ = false;
    accept();
}

bool LoginDialog::run_forced_change(const UserRef& session) {
    ChangePasswordDialog dialog(auth_, session, true, this);
    // exec is modal: submit waits here until the change dialog closes.
    dialog.exec();
    return dialog.changed();
}

void LoginDialog::retry_password() {
    password_->clear();
    password_->setFocus(Qt::OtherFocusReason);
}

}  // namespace talvor::ui
