#pragma once

#include <QDialog>

#include "access/user_session.h"

class QKeyEvent;
class QLineEdit;

namespace talvor {
class AuthService;
}

namespace talvor::ui {

class BaseButton;

// The login window. A successful login (including a forced password change when the account needs
// one) keeps the session as `user()` and closes the window as accepted; a failed one stays open.
class LoginDialog : public QDialog {
    Q_OBJECT

  public:
    static inline const QString kTitle = QStringLiteral("Login");
    static inline const QString kFailedMessage = QStringLiteral("Username atau password salah.");
    static inline const QString kQuitQuestion = QStringLiteral("Tutup aplikasi?");

    explicit LoginDialog(const AuthService& auth, QWidget* parent = nullptr);

    const UserRef& user() const { return user_; }
    QLineEdit* username_edit() const { return username_; }
    QLineEdit* password_edit() const { return password_; }
    BaseButton* login_button() const { return login_button_; }
    // Puts the keyboard focus in the user name field.
    void focus_username();
    // Shows, raises and activates the window with the focus in the user name field.
    void bring_to_front();

    // After the database failed its check: nobody gets past this window any more; the form is
    // locked and a login typed in is ignored while the program ends.
    void refuse_logins();
    bool logins_refused() const { return refused_; }

  protected:
    // A stray Escape would end the program: it asks first.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void submit();
    // Runs the forced password change; true when the password was changed.
    bool run_forced_change(const UserRef& session);
    void retry_password();

    const AuthService& auth_;
    UserRef user_;
    bool submitting_ = false;
    bool refused_ = false;
    QLineEdit* username_ = nullptr;
    QLineEdit* password_ = nullptr;
    BaseButton* login_button_ = nullptr;
};

}  // namespace talvor::ui
