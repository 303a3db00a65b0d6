#include "ui/pages/cashier/rail_button.h"

#include <QKeyEvent>
#include <QLabel>

#include "ui/styles/theme.h"
#include "ui/widgets/base_button.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

// The theme's side padding is for full-width forms; three of those side by side would cut "Lainnya  F8"
// at 1366 pixels. The button's own style sheet wins over the panel's, so the narrow padding is part of
// it and survives a theme change.
class RailButton : public BaseButton {
  public:
    RailButton(const QString& text, QWidget* parent) : BaseButton(text, u"secondary"_s, {}, parent) {
        RailButton::apply_theme(get_current_theme_mode());
    }

    void apply_theme(const QString& theme_mode) override {
        BaseButton::apply_theme(theme_mode);
        setStyleSheet(styleSheet() + u"QPushButton { padding-left: 4px; padding-right: 4px; }"_s);
    }

  protected:
    // Outside a dialog a push button answers only Space; the cashier reaches for Enter.
    void keyPressEvent(QKeyEvent* event) override {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
            event->modifiers() == Qt::NoModifier) {
            if (isEnabled()) click();
            event->accept();
            return;
        }
        BaseButton::keyPressEvent(event);
    }
};

}  // namespace

QPushButton* rail_button(const QString& text, const QString& tooltip, QWidget* parent, const QString& name) {
    auto* button = new RailButton(text, parent);
    button->setToolTip(tooltip);
    button->setObjectName(name);
    return button;
}

QLabel* rail_label(const QString& text, QWidget* parent, const QString& name) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (!name.isEmpty()) label->setObjectName(name);
    return label;
}

}  // namespace talvor::ui
