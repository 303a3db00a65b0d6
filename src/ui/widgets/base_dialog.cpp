/*
 * Builds the shared dialog frame: a modal window with a plain-text title, a scrolling body whose
 * layout callers fill, and a footer frame that is made on the first add_action_bar call. Sizing
 * happens in two stages: set_responsive_size clamps a requested size between the floor and 90 % of
 * the screen's available area, and each showEvent refits to that limit just before the dialog
 * appears, then restores any width from set_fixed_width. Each show also decorates the buttons
 * among the dialog's descendants: push buttons without an icon get an inferred one, and buttons
 * with text get an accessible name and tool tip if they lack them. apply_theme styles the title,
 * and the footer once it exists.
 */
#include "ui/widgets/base_dialog.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <algorithm>

#include "ui/styles/icons.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

constexpr int kMinWidth = 360;
constexpr int kMinHeight = 320;

// The screen comes from the parent's top-level window when there is a parent, so the dialog is
// sized for the screen its owner is on. Without a screen it falls back to the primary screen, and
// without any screen to a fixed 1280x720 rectangle.
QRect available_area(const QWidget* dialog) {
    const QWidget* anchor = dialog->parentWidget() ? dialog->parentWidget()->window() : dialog;
    QScreen* screen = anchor->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1280, 720);
}

// 90 % of the available area, but never below the dialog's floor.
QSize size_limit(const QWidget* dialog) {
    // Example: an available area of 1920x1040 gives 1728x936, while a 300x300 area gives 270x270,
    // which the floor lifts to 360x320.
    const QRect area = available_area(dialog);
    return {std::max(kMinWidth, area.width() * 9 / 10), std::max(kMinHeight, area.height() * 9 / 10)};
}

}  // namespace

BaseDialog::BaseDialog(const QString& title, QWidget* parent) : QDialog(parent) {
    setWindowTitle(title);
    setModal(true);
    setMinimumWidth(kMinWidth);
    // Only the starting size; set_responsive_size and fit_to_screen may change it later.
    resize(450, 420);

    outer_layout_ = new QVBoxLayout(this);
    outer_layout_->setContentsMargins(20, 20, 20, 20);
    outer_layout_->setSpacing(12);

    title_label_ = new QLabel(title, this);
    title_label_->setObjectName(u"DialogTitle"_s);
    title_label_->setTextFormat(Qt::PlainText);
    title_label_->setWordWrap(true);
    outer_layout_->addWidget(title_label_);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(u"DialogScroll"_s);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll_);
    body->setObjectName(u"DialogBody"_s);
    body_layout_ = new QVBoxLayout(body);
    body_layout_->setContentsMargins(0, 0, 0, 0);
    body_layout_->setSpacing(12);
    scroll_->setWidget(body);
    // Stretch factor 1 gives all spare height to the scroll area, so the title and footer keep
    // their natural heights.
    outer_layout_->addWidget(scroll_, 1);

    apply_theme(get_current_theme_mode());
}

QFrame* BaseDialog::add_action_bar(QBoxLayout* layout) {
    if (!footer_) {
        footer_ = new QFrame(this);
        footer_->setObjectName(u"DialogFooter"_s);
        outer_layout_->addWidget(footer_);
    }
    // A widget that already has a layout does not accept a new one, so any earlier footer layout
    // is deleted first. The footer then takes ownership of `layout`.
    if (footer_->layout()) delete footer_->layout();
    layout->setContentsMargins(12, 10, 12, 10);
    footer_->setLayout(layout);
    // Restyles here because apply_theme skips the footer while it does not exist.
    apply_theme(get_current_theme_mode());
    return footer_;
}

void BaseDialog::set_responsive_size(int width, int height) {
    const QSize limit = size_limit(this);
    // size_limit never returns less than the floor, so the clamp's low bound never exceeds its
    // high bound. With a 1920x1040 area, 700x520 passes unchanged and 2000x200 becomes 1728x320.
    resize(std::clamp(width, kMinWidth, limit.width()), std::clamp(height, kMinHeight, limit.height()));
}

void BaseDialog::set_fixed_width(int width) {
    // Remembered so that fit_to_screen can reapply it after setMaximumSize.
    fixed_width_ = width;
    setFixedWidth(width);
}

void BaseDialog::apply_theme(const QString& theme_mode) {
    const ThemeTokens& t = get_theme(theme_mode);
    title_label_->setStyleSheet(
        u"font-size: 22px; font-weight: 750; color: %1; background: transparent;"_s.arg(t.text_primary));
    if (footer_) {
        footer_->setStyleSheet(
            u"QFrame#DialogFooter { background-color: %1; border: none; "
            "border-top: 1px solid %2; border-radius: 8px; }"_s.arg(t.surface_elevated, t.border));
    }
}

void BaseDialog::showEvent(QShowEvent* event) {
    // Runs before the base handler on every show, so the size follows the current screen and
    // buttons added after construction are decorated too.
    fit_to_screen();
    decorate_buttons();
    QDialog::showEvent(event);
}

void BaseDialog::fit_to_screen() {
    const QSize limit = size_limit(this);
    setMaximumSize(limit);
    // boundedTo shrinks only the dimension that is over the limit.
    if (width() > limit.width() || height() > limit.height()) resize(size().boundedTo(limit));
    // The size limit above replaced the fixed width's maximum.
    if (fixed_width_ > 0) setFixedWidth(fixed_width_);
}

void BaseDialog::decorate_buttons() {
    for (auto* button : findChildren<QAbstractButton*>()) {
        // Strips mnemonic markers, so "&Simpan" becomes "Simpan" for the icon lookup, accessible
        // name and tool tip.
        const QString text = QString(button->text()).remove(u'&');
        // An icon set by the caller, or one added on an earlier show, is kept. The inferred icon
        // is tinted with the button's own text colour.
        if (button->icon().isNull() && qobject_cast<QPushButton*>(button)) {
            const QString inferred = infer_action_icon(text);
            if (!inferred.isEmpty()) {
                button->setIcon(themed_icon(inferred, button->palette().buttonText().color()));
                button->setIconSize(QSize(18, 18));
            }
        }
        // A button with no text keeps whatever name and tip it already has.
        if (text.isEmpty()) continue;
        if (button->accessibleName().isEmpty()) button->setAccessibleName(text);
        if (button->toolTip().isEmpty()) button->setToolTip(text);
    }
}

}  // namespace talvor::ui
