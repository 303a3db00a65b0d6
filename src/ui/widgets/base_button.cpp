/*
 * Implements BaseButton: the normalized kind is stored as a dynamic property for the stylesheet's
 * selectors, and the icon is tinted with the kind's text colour. The constructor and set_kind go
 * through apply_theme, which sets the property, stylesheet and icon and then re-polishes;
 * set_icon_name only refreshes the icon.
 */
#include "ui/widgets/base_button.h"

#include <QStyle>

#include "ui/styles/icons.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

QString normalize_kind(const QString& kind) {
    // Trims and lowercases, so " Danger " gives danger; anything unknown or empty becomes
    // secondary.
    const QString lowered = kind.trimmed().toLower();
    if (lowered == u"primary"_s || lowered == u"danger"_s || lowered == u"info"_s) return lowered;
    return u"secondary"_s;
}

// Icons take the kind's text colour so they read like the label beside them.
QColor icon_color(const QString& kind, const ThemeTokens& t) {
    if (kind == u"primary"_s) return QColor(t.primary_text);
    if (kind == u"danger"_s) return QColor(t.danger_text);
    if (kind == u"info"_s) return QColor(t.info);
    return QColor(t.button_secondary_text);
}

}  // namespace

BaseButton::BaseButton(const QString& text, const QString& kind, const QString& icon_name, QWidget* parent)
    : QPushButton(text, parent), kind_(normalize_kind(kind)), explicit_icon_(!icon_name.isEmpty()) {
    // Without a name, the icon is inferred from the label.
    icon_name_ = explicit_icon_ ? icon_name : infer_action_icon(text);
    setMinimumHeight(42);
    setCursor(Qt::PointingHandCursor);
    apply_theme(get_current_theme_mode());
}

void BaseButton::set_kind(const QString& kind) {
    kind_ = normalize_kind(kind);
    apply_theme(get_current_theme_mode());
}

void BaseButton::set_icon_name(const QString& icon_name) {
    explicit_icon_ = !icon_name.isEmpty();
    // An empty name goes back to inferring the icon from the current text.
    icon_name_ = explicit_icon_ ? icon_name : infer_action_icon(text());
    refresh_icon();
}

void BaseButton::refresh_icon() {
    if (icon_name_.isEmpty()) {
        setIcon(QIcon());
        // With no icon, an accessible name is taken from the text with its '&' mnemonic markers
        // removed, but only when none is set yet.
        if (accessibleName().isEmpty()) setAccessibleName(QString(text()).remove(u'&'));
        return;
    }
    apply_icon(this, icon_name_, {}, accessibleName(), 18, icon_color(kind_, get_theme()));
}

void BaseButton::apply_theme(const QString& theme_mode) {
    setProperty("kind", kind_);
    setStyleSheet(build_button_style(get_theme(theme_mode)));
    refresh_icon();
    // Property selectors are only re-evaluated after a re-polish.
    style()->unpolish(this);
    style()->polish(this);
}

}  // namespace talvor::ui
