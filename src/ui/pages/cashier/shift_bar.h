#pragma once

#include <QFrame>
#include <QTimer>

class QAction;
class QLabel;
class QPushButton;
class QToolButton;

namespace talvor::ui {

// The top bar of the cashier page: the shift status, a short-lived feedback line, hold and held-carts
// buttons and the shift actions.
class ShiftBar : public QFrame {
    Q_OBJECT

  public:
    static constexpr int kFeedbackMs = 3500;

    explicit ShiftBar(QWidget* parent = nullptr);

    void set_status(const QString& text, const QString& tooltip = {});
    // Shows the message and hides it after 3.5 s unless another one replaced it.
    void show_feedback(const QString& text);
    QString feedback() const;
    void set_held_count(int count);
    void set_compact(bool compact);

    QLabel* status_label() const { return status_; }
    QToolButton* hold_button() const { return hold_button_; }
    QAction* named_hold_action() const { return named_hold_; }
    QPushButton* held_button() const { return held_button_; }
    QToolButton* shift_menu_button() const { return menu_button_; }
    QAction* cash_action() const { return cash_action_; }
    QAction* close_action() const { return close_action_; }
    QPushButton* open_button() const { return open_button_; }

  private:
    QLabel* status_ = nullptr;
    QLabel* feedback_ = nullptr;
    QToolButton* hold_button_ = nullptr;
    QAction* named_hold_ = nullptr;
    QPushButton* held_button_ = nullptr;
    QToolButton* menu_button_ = nullptr;
    QAction* cash_action_ = nullptr;
    QAction* close_action_ = nullptr;
    QPushButton* open_button_ = nullptr;
    QTimer feedback_timer_;
};

}  // namespace talvor::ui
