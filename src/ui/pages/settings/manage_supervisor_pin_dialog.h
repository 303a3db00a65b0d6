#pragma once

#include <QPointer>
#include <QString>

#include "access/user_session.h"
#include "ui/widgets/base_dialog.h"

class QHideEvent;
class QLabel;
class QLineEdit;

namespace talvor {

class SupervisorAuthorizationService;

namespace ui {

class BaseButton;

// An administrator sets or changes their own Supervisor PIN, confirmed with their account password.
// Password and PIN fields are cleared after every failure and whenever the dialog closes.
class ManageSupervisorPinDialog : public BaseDialog {
    Q_OBJECT

  public:
    ManageSupervisorPinDialog(SupervisorAuthorizationService& service, UserRef session,
                              QWidget* parent = nullptr);

    // Whether a PIN existed when the dialog opened ("Ganti" rather than "Buat").
    bool pin_configured() const { return configured_; }
    // The service's success sentence after a save; empty until then.
    const QString& result_message() const { return result_message_; }

  protected:
    void hideEvent(QHideEvent* event) override;

  private:
    void build_form();
    void save();
    void fail(const QString& message);
    void clear_fields();

    SupervisorAuthorizationService& service_;
    UserRef session_;
    bool configured_ = false;
    QString result_message_;

    QPointer<QLineEdit> password_edit_;
    QPointer<QLineEdit> pin_edit_;
    QPointer<QLineEdit> confirm_edit_;
    QPointer<QLabel> feedback_label_;
    QPointer<BaseButton> cancel_button_;
    QPointer<BaseButton> save_button_;
};

}  // namespace ui
}  // namespace talvor
