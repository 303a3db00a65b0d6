#pragma once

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

}  // namespace talvor::ui
