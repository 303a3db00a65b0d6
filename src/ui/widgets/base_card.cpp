/*
 * Builds a card frame with a padded vertical layout and an optional plain-text title; apply_theme
 * restyles the frame and the title from the theme tokens.
 */
#include "ui/widgets/base_card.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {

BaseCard::BaseCard(const QString& title, QWidget* parent) : QFrame(parent) {
    // This object name is what the QFrame#Card selector matches, so the card style does not spread
    // to child frames.
    setObjectName(u"Card"_s);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(16, 16, 16, 16);
    layout_->setSpacing(12);
    if (!title.isEmpty()) {
        title_ = new QLabel(title, this);
        title_->setTextFormat(Qt::PlainText);
        title_->setObjectName(u"CardTitle"_s);
        layout_->addWidget(title_);
    }
    apply_theme(get_current_theme_mode());
}

void BaseCard::apply_theme(const QString& theme_mode) {
    const ThemeTokens& t = get_theme(theme_mode);
    setStyleSheet(build_card_style(u"QFrame#Card"_s, t));
    // title_ stays null when the card was built without a title.
    if (title_)
        title_->setStyleSheet(
            u"font-size: 18px; font-weight: 700; color: %1; background: transparent; border: none;"_s.arg(
                t.text_primary));
}

}  // namespace talvor::ui
