#pragma once

#include <QPointer>
#include <QString>
#include <cstdint>
#include <optional>

#include "ui/widgets/base_dialog.h"

class QCheckBox;
class QComboBox;
class QHideEvent;
class QLabel;
class QLineEdit;

namespace talvor {

class UserManagementService;

namespace ui {

class BaseButton;

// "Tambah Pengguna": a new account with its role and password. Refusals stay inline; the password
// fields are cleared after every failure and whenever the dialog closes.
class AddUserDialog : public BaseDialog {
    Q_OBJECT

  public:
    AddUserDialog(const UserManagementService& service, QWidget* parent = nullptr);

    // The new account's id once it was created.
    std::optional<std::int64_t> created_id() const { return created_id_; }

  protected:
    void hideEvent(QHideEvent* event) override;

  private:
    void submit();
    void fail(const QString& message);

    const UserManagementService& service_;
    std::optional<std::int64_t> created_id_;
    QPointer<QLineEdit> username_edit_;
    QPointer<QLineEdit> name_edit_;
    QPointer<QComboBox> role_combo_;
    QPointer<QLineEdit> password_edit_;
    QPointer<QLineEdit> confirm_edit_;
    QPointer<QCheckBox> must_change_check_;
    QPointer<QLabel> message_label_;
};

// "Reset Password" of another account: a new password, which the user must change at the next login.
class ResetPasswordDialog : public BaseDialog {
    Q_OBJECT

  public:
    ResetPasswordDialog(const UserManagementService& service, std::int64_t user_id, const QString& username,
                        QWidget* parent = nullptr);

    bool reset_done() const { return done_; }

  protected:
    void hideEvent(QHideEvent* event) override;

  private:
    void submit();
    void fail(const QString& message);

    const UserManagementService& service_;
    std::int64_t user_id_;
    bool done_ = false;
    QPointer<QLineEdit> password_edit_;
    QPointer<QLineEdit> confirm_edit_;
    QPointer<QLabel> message_label_;
};

}  // namespace ui
}  // namespace talvor
