#pragma once

#include <QFrame>
#include <QString>
#include <cstdint>
#include <optional>

#include "access/user_session.h"
#include "ui/styles/theme.h"

class QAction;
class QLabel;
class QToolButton;

namespace talvor::ui {

class StatusBadge;

// The open shift as the header shows it.
struct ShiftBadgeInfo {
    std::int64_t shift_id = 0;
    QString username;
};

// The bar above the pages: the page title, the shift badge and the user menu.
class Header : public QFrame, public ThemeAware {
    Q_OBJECT

  public:
    static constexpr int kHeight = 68;
    static constexpr int kCompactHeight = 52;

    explicit Header(const UserRef& user, QWidget* parent = nullptr);

    void set_title(const QString& title);
    QString title() const;
    void set_compact(bool compact);
    bool is_compact() const { return compact_; }
    // "Shift belum dibuka" (neutral) without a shift, else "Shift #<id> · <user>" (success).
    void set_shift(const std::optional<ShiftBadgeInfo>& shift);
    void set_shift_badge_visible(bool visible);

    StatusBadge* shift_badge() const { return shift_badge_; }
    QToolButton* user_button() const { return user_button_; }
    QAction* change_password_action() const { return change_password_action_; }
    QAction* logout_action() const { return logout_action_; }

    // "admin" -> "Admin": the role as the user button shows it.
    static QString role_label(const QString& role);

    void apply_theme(const QString& theme_mode) override;

  signals:
    void change_password_requested();
    void logout_requested();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void style_title();

    bool compact_ = false;
    QLabel* title_ = nullptr;
    StatusBadge* shift_badge_ = nullptr;
    QToolButton* user_button_ = nullptr;
    QAction* change_password_action_ = nullptr;
    QAction* logout_action_ = nullptr;
};

}  // namespace talvor::ui
