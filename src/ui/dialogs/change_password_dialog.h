#pragma once

#include <QPointer>

#include "access/user_session.h"
#include "ui/widgets/base_dialog.h"

class QHideEvent;
class QLabel;
class QLineEdit;

namespace talvor {

class AuthService;

namespace ui {

class BaseButton;

// The signed-in user's own password change. In forced mode (a reset, a factory password or a weak
// legacy password at login) the dialog cannot be dismissed: Escape, the close button and "Batal"
// are refused until a change succeeds. The owner can still end it with done(QDialog::Rejected)
// when the whole window goes away (logout, quit).
class ChangePasswordDialog : public BaseDialog {
    Q_OBJECT

  public:
    ChangePasswordDialog(const AuthService& auth, UserRef session, bool forced, QWidget* parent = nullptr);

    bool forced() const { return forced_; }
    // Whether a change went through; exec() also returns Accepted only then.
    bool changed() const { return changed_; }

    void reject() override;

  protected:
    void hideEvent(QHideEvent* event) override;

  private:
    void build_form();
    void submit();
    void fail(const QString& message);
    void clear_fields();

    const AuthService& auth_;
    UserRef session_;
    bool forced_ = false;
    bool changed_ = false;

    QPointer<QLineEdit> current_edit_;
    QPointer<QLineEdit> new_edit_;
    QPointer<QLineEdit> confirm_edit_;
    QPointer<QLabel> message_label_;
    QPointer<BaseButton> cancel_button_;
    QPointer<BaseButton> save_button_;
};

}  // namespace ui
}  // namespace talvor
