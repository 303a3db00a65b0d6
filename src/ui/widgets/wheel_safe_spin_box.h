#pragma once

#include <QSpinBox>

namespace talvor::ui {

// A whole-number spin box that ignores the mouse wheel, so scrolling a form never changes a value.
class WheelSafeSpinBox : public QSpinBox {
    Q_OBJECT

  public:
    explicit WheelSafeSpinBox(QWidget* parent = nullptr);

  protected:
    void wheelEvent(QWheelEvent* event) override;
};

}  // namespace talvor::ui
