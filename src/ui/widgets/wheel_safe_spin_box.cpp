#include "ui/widgets/wheel_safe_spin_box.h"

#include <QWheelEvent>
#include <algorithm>

namespace talvor::ui {

WheelSafeSpinBox::WheelSafeSpinBox(QWidget* parent) : QSpinBox(parent) {
    setFocusPolicy(Qt::StrongFocus);
}

// Passed on to the parent, so the surrounding form scrolls instead.
void WheelSafeSpinBox::wheelEvent(QWheelEvent* event) {
    event->ignore();
}

WheelSafeComboBox::WheelSafeComboBox(QWidget* parent) : QComboBox(parent) {
    setFocusPolicy(Qt::StrongFocus);
}

void WheelSafeComboBox::wheelEvent(QWheelEvent* event) {
    if (hasFocus()) {
        QComboBox::wheelEvent(event);
        return;
    }
    event->ignore();
}

QValidator::State WheelSafeSpinBox::validate(QString& input, int& pos) const {
    const QValidator::State state = QSpinBox::validate(input, pos);
    if (state != QValidator::Invalid) return state;
    QString digits;
    for (const QChar c : input) {
        if (c.isDigit()) digits.append(c);
    }
    bool ok = false;
    const qulonglong typed = digits.toULongLong(&ok);
    // Too many digits for any integer is past the maximum too.
    const bool too_large = !digits.isEmpty() && (!ok || typed > qulonglong(std::max(0, maximum())));
    // The refusal comes from a const check; telling the form is not a change of the box.
    if (too_large) emit const_cast<WheelSafeSpinBox*>(this)->limit_exceeded();
    return state;
}

}  // namespace talvor::ui
