#pragma once

#include <QPointer>

#include "ui/widgets/base_dialog.h"

class QHideEvent;
class QLineEdit;

namespace talvor {

class FirstRunService;

namespace ui {

class BaseButton;

// Creates the shop owner's administrator account on a fresh database. There is no default account,
// so closing the dialog before an administrator exists asks whether to give up (the program then
// ends).
class FirstRunAdminDialog : public BaseDialog {
    Q_OBJECT

  public:
    explicit FirstRunAdminDialog(const FirstRunService& service, QWidget* parent = nullptr);

    // Whether an administrator was created; the dialog is accepted only then.
    bool created() const { return created_; }

    void reject() override;

  protected:
    void hideEvent(QHideEvent* event) override;

  private:
    void build_form();
    void submit();
    void clear_passwords();

    const FirstRunService& service_;
    bool created_ = false;

    QPointer<QLineEdit> username_edit_;
    QPointer<QLineEdit> password_edit_;
    QPointer<QLineEdit> confirm_edit_;
    QPointer<BaseButton> create_button_;
};

}  // namespace ui
}  // namespace talvor
