#pragma once

#include <QComboBox>
#include <QSpinBox>

namespace talvor::ui {

// A whole-number spin box that ignores the mouse wheel, so scrolling a form never changes a value.
class WheelSafeSpinBox : public QSpinBox {
    Q_OBJECT

  public:
    explicit WheelSafeSpinBox(QWidget* parent = nullptr);

  signals:
    // A keystroke or paste was refused because the number would pass the maximum.
    void limit_exceeded();

  protected:
    void wheelEvent(QWheelEvent* event) override;
    QValidator::State validate(QString& input, int& pos) const override;
};

// A choice that the mouse wheel changes only while it has the focus: scrolling a form over it moves
// the form, not the choice.
class WheelSafeComboBox : public QComboBox {
    Q_OBJECT

  public:
    explicit WheelSafeComboBox(QWidget* parent = nullptr);

  protected:
    void wheelEvent(QWheelEvent* event) override;
};

}  // namespace talvor::ui
