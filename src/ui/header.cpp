/*
 * Draws a top bar with a page title, a shift status badge, and a user button whose drop-down menu
 * re-emits its two actions as change-password and logout request signals. The constructor applies
 * the no-shift badge, the full height and the current theme. set_compact() and apply_theme() both
 * rerun style_title(), so the title's font size always follows the compact flag. An event filter
 * on the user button also opens the menu from the keyboard.
 */
#include "ui/header.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

#include "ui/styles/icons.h"
#include "ui/widgets/status_badge.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {

Header::Header(const UserRef& user, QWidget* parent) : QFrame(parent) {
    setObjectName(u"Header"_s);

    title_ = new QLabel(this);
    title_->setObjectName(u"header_title"_s);
    title_->setTextFormat(Qt::PlainText);

    shift_badge_ = new StatusBadge(QString(), u"neutral"_s, this);
    shift_badge_->setObjectName(u"header_shift_badge"_s);
    // The badge carries a user name.
    shift_badge_->setTextFormat(Qt::PlainText);

    user_button_ = new QToolButton(this);
    user_button_->setObjectName(u"header_user_button"_s);
    user_button_->setPopupMode(QToolButton::InstantPopup);
    user_button_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    user_button_->setCursor(Qt::PointingHandCursor);
    // Without a user the button has empty text.
    QString label;
    if (user) {
        label = user->username + u" · "_s + role_label(user->role);
    }
    // A "&" in a user name must not turn into a keyboard mnemonic.
    user_button_->setText(QString(label).replace(u'&', u"&&"_s));
    // The accessible name keeps the single "&", since it is not parsed for mnemonics.
    user_button_->setAccessibleName(label);

    auto* menu = new QMenu(user_button_);
    menu->setObjectName(u"header_user_menu"_s);
    change_password_action_ = menu->addAction(u"Ganti Password"_s);
    change_password_action_->setObjectName(u"header_change_password_action"_s);
    logout_action_ = menu->addAction(u"Logout"_s);
    logout_action_->setObjectName(u"header_logout_action"_s);
    connect(change_password_action_, &QAction::triggered, this, &Header::change_password_requested);
    connect(logout_action_, &QAction::triggered, this, &Header::logout_requested);
    user_button_->setMenu(menu);
    // Space opens the menu already; Enter and Down open it too, as on a drop-down list.
    user_button_->installEventFilter(this);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(24, 0, 20, 0);
    layout->setSpacing(12);
    layout->addWidget(title_, 1);
    layout->addWidget(shift_badge_, 0, Qt::AlignVCenter);
    layout->addWidget(user_button_, 0, Qt::AlignVCenter);

    // Starts in the no-shift, full-height state until the owner reports otherwise.
    set_shift(std::nullopt);
    set_compact(false);
    apply_theme(get_current_theme_mode());
}

// Lower-cases the trimmed role and capitalises its first letter, so " ADMIN " becomes "Admin"; an
// empty role stays empty.
QString Header::role_label(const QString& role) {
    const QString trimmed = role.trimmed().toLower();
    if (trimmed.isEmpty()) return trimmed;
    return trimmed.left(1).toUpper() + trimmed.mid(1);
}

bool Header::eventFilter(QObject* watched, QEvent* event) {
    if (watched == user_button_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool opens =
            key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Down;
        // Only plain keys count. The mask ignores the keypad modifier so keypad Enter works, while
        // any other modifier, such as Shift, passes the key on unhandled. Returning true consumes
        // the key.
        if (opens && !(key->modifiers() & ~Qt::KeypadModifier)) {
            user_button_->showMenu();
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void Header::set_title(const QString& title) {
    title_->setText(title);
}

QString Header::title() const {
    return title_->text();
}

void Header::set_compact(bool compact) {
    compact_ = compact;
    // Switches between the kCompactHeight and kHeight constants, then restyles the title to match.
    setFixedHeight(compact ? kCompactHeight : kHeight);
    style_title();
}

void Header::style_title() {
    // The title is 22px when compact and 25px otherwise.
    title_->setStyleSheet(u"font-size: %1px; font-weight: 800;"_s.arg(compact_ ? 22 : 25));
}

void Header::set_shift(const std::optional<ShiftBadgeInfo>& shift) {
    if (shift) {
        // An open shift shows its id and user name with success styling; no shift shows neutral
        // styling.
        shift_badge_->set_status(u"Shift #%1 · %2"_s.arg(QString::number(shift->shift_id), shift->username),
                                 u"success"_s);
    } else {
        shift_badge_->set_status(u"Shift belum dibuka"_s, u"neutral"_s);
    }
}

void Header::set_shift_badge_visible(bool visible) {
    shift_badge_->setVisible(visible);
}

void Header::apply_theme(const QString& theme_mode) {
    // The user icon is redrawn in the theme's primary text colour, so it must be reapplied on each
    // theme change.
    const ThemeTokens& tokens = get_theme(theme_mode);
    user_button_->setIcon(themed_icon(u"user"_s, tokens.color(u"text_primary"_s)));
    user_button_->setIconSize(QSize(18, 18));
    user_button_->setStyleSheet(
        u"QToolButton#header_user_button { padding: 7px 12px; }"
        "QToolButton#header_user_button::menu-indicator { subcontrol-position: right center; right: 6px; }"_s);
    style_title();
}

}  // namespace talvor::ui
