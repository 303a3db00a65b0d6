#include "ui/widgets/wheel_safe_spin_box.h"

#include <QWheelEvent>

namespace talvor::ui {

WheelSafeSpinBox::WheelSafeSpinBox(QWidget* parent) : QSpinBox(parent) {
    setFocusPolicy(Qt::StrongFocus);
}

// Passed on to the parent, so the surrounding form scrolls instead.
void WheelSafeSpinBox::wheelEvent(QWheelEvent* event) {
    event->ignore();
}

}  // namespace talvor::ui
