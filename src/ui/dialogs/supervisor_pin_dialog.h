#pragma once

#include <QJsonObject>
#include <QPointer>
#include <QStringList>
#include <optional>

#include "access/user_session.h"
#include "services/supervisor_authorization_service.h"
#include "ui/widgets/base_dialog.h"

class QHideEvent;
class QLabel;
class QLineEdit;

namespace talvor::ui {

class BaseButton;

// The lines of the approval summary for an action context: what the administrator is about to approve,
// in the words of the action (expense, manual discount, stock adjustment, otherwise a return).
QStringList supervisor_summary_lines(const QJsonObject& context);

// An administrator who is present approves one sensitive action of a cashier with their username and
// Supervisor PIN. The dialog only asks: the service instance passed in issues the handle, and the same
// instance must later consume it. The PIN never outlives an attempt or the dialog.
class SupervisorPinDialog : public BaseDialog {
    Q_OBJECT

  public:
    SupervisorPinDialog(UserRef operator_session, QJsonObject context,
                        SupervisorAuthorizationService& service, QWidget* parent = nullptr);

    // The handle of a successful approval; absent until then.
    const std::optional<SupervisorAuthorization>& authorization() const { return authorization_; }

  protected:
    void hideEvent(QHideEvent* event) override;

  private:
    void build_form();
    void approve();

    UserRef operator_session_;
    QJsonObject context_;
    SupervisorAuthorizationService& service_;
    std::optional<SupervisorAuthorization> authorization_;

    QPointer<QLabel> summary_label_;
    QPointer<QLineEdit> username_edit_;
    QPointer<QLineEdit> pin_edit_;
    QPointer<QLineEdit> reason_edit_;
    QPointer<QLabel> message_label_;
    QPointer<BaseButton> cancel_button_;
    QPointer<BaseButton> approve_button_;
};

}  // namespace talvor::ui
