#pragma once

#include <optional>

#include "models/member.h"
#include "ui/widgets/base_dialog.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;

namespace talvor {
class MemberService;
}

namespace talvor::ui {

class BaseButton;

// The member form: a new member, or an edit of one. Points and spending are shown, never written.
class MemberDialog : public BaseDialog {
    Q_OBJECT

  public:
    // The service belongs to the page that opens the form and must outlive it.
    explicit MemberDialog(const MemberService& service, std::optional<Member> member = std::nullopt,
                          QWidget* parent = nullptr);

    bool is_edit() const { return member_.has_value(); }
    // The id written by the last successful save.
    std::optional<std::int64_t> saved_id() const { return saved_id_; }

    static inline const QString kPhoneMessage =
        QStringLiteral("Nomor HP hanya boleh berisi angka, spasi, +, atau -.");
    // Digits, or "+" and digits, once spaces and hyphens are gone; empty is allowed.
    static bool phone_is_valid(const QString& phone);

  signals:
    void member_saved(qint64 member_id);

  private:
    void save();

    const MemberService& service_;
    std::optional<Member> member_;
    std::optional<std::int64_t> saved_id_;
    QLineEdit* name_ = nullptr;
    QLineEdit* phone_ = nullptr;
    QLineEdit* barcode_ = nullptr;
    QLineEdit* points_ = nullptr;
    QLineEdit* spent_ = nullptr;
    QCheckBox* active_ = nullptr;
    QLineEdit* email_ = nullptr;
    QPlainTextEdit* address_ = nullptr;
    BaseButton* save_button_ = nullptr;
};

}  // namespace talvor::ui
