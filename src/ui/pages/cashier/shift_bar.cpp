/*
 * Builds the cashier page's top bar once in the constructor: a status label that takes the spare
 * width, a feedback label that hides itself again, the hold split button with its named-hold menu
 * entry, the held-carts button, the shift menu and the open-shift button. Nothing here connects a
 * button or action; the accessors expose them. The feedback label's visibility is owned by a
 * single-shot timer that each new message restarts.
 */
#include "ui/pages/cashier/shift_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

#include "ui/widgets/base_button.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {

ShiftBar::ShiftBar(QWidget* parent) : QFrame(parent) {
    setObjectName(u"cashierShiftBar"_s);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    status_ = new QLabel(this);
    status_->setObjectName(u"shiftStatusLabel"_s);
    status_->setTextFormat(Qt::PlainText);
    status_->setMinimumHeight(36);
    feedback_ = new QLabel(this);
    feedback_->setObjectName(u"shiftFeedbackLabel"_s);
    feedback_->setTextFormat(Qt::PlainText);
    // Capped at 240 pixels with word wrap, so a long message grows taller instead of pushing the
    // buttons aside.
    feedback_->setMaximumWidth(240);
    feedback_->setWordWrap(true);
    // Hidden until `show_feedback` shows it.
    feedback_->hide();

    hold_button_ = new QToolButton(this);
    hold_button_->setObjectName(u"holdButton"_s);
    hold_button_->setText(u"Hold  F9"_s);
    hold_button_->setToolTip(u"Klik untuk Hold cepat; panah untuk nama khusus (F9)"_s);
    // The main part clicks for a quick hold, while the arrow opens the menu with the named hold.
    hold_button_->setPopupMode(QToolButton::MenuButtonPopup);
    hold_button_->setMinimumHeight(40);
    hold_button_->setMaximumWidth(112);
    auto* hold_menu = new QMenu(hold_button_);
    named_hold_ = hold_menu->addAction(u"Hold dengan nama…"_s);
    hold_button_->setMenu(hold_menu);

    // Shows zero until `set_held_count` is first called.
    held_button_ = new BaseButton(u"Ditahan 0  F10"_s, u"secondary"_s, {}, this);
    held_button_->setObjectName(u"heldButton"_s);
    held_button_->setToolTip(u"Buka transaksi ditahan (F10)"_s);

    menu_button_ = new QToolButton(this);
    menu_button_->setObjectName(u"shiftMenuButton"_s);
    menu_button_->setText(u"Menu Shift  F11"_s);
    menu_button_->setToolTip(u"Kas masuk/keluar dan Tutup Shift (F11)"_s);
    // The whole button opens the menu; it has no click of its own.
    menu_button_->setPopupMode(QToolButton::InstantPopup);
    menu_button_->setMinimumHeight(40);
    auto* shift_menu = new QMenu(menu_button_);
    cash_action_ = shift_menu->addAction(u"Kas Masuk / Keluar"_s);
    close_action_ = shift_menu->addAction(u"Tutup Shift"_s);
    menu_button_->setMenu(shift_menu);

    open_button_ = new BaseButton(u"Buka Shift"_s, u"primary"_s, {}, this);
    open_button_->setObjectName(u"shiftBarOpenButton"_s);
    open_button_->setMaximumWidth(132);

    // Targets the held button by its object name, narrowing its side padding.
    setStyleSheet(u"#heldButton { padding-left: 6px; padding-right: 6px; }"_s);
    // Stretch 1 gives the status label all spare width; the other widgets keep their size hints.
    layout->addWidget(status_, 1);
    layout->addWidget(feedback_);
    layout->addWidget(hold_button_);
    layout->addWidget(held_button_);
    layout->addWidget(menu_button_);
    layout->addWidget(open_button_);

    feedback_timer_.setSingleShot(true);
    feedback_timer_.setInterval(kFeedbackMs);
    // The timeout only hides the label, leaving its text in place.
    connect(&feedback_timer_, &QTimer::timeout, feedback_, &QLabel::hide);
}

void ShiftBar::set_status(const QString& text, const QString& tooltip) {
    status_->setText(text);
    status_->setToolTip(tooltip);
}

void ShiftBar::show_feedback(const QString& text) {
    feedback_->setText(text);
    feedback_->show();
    // `start` restarts a running timer, so the latest message gets the full interval.
    feedback_timer_.start();
}

QString ShiftBar::feedback() const {
    // Asks whether the label would be visible if the bar were shown, so the text is reported even
    // while the bar itself is off screen; a hidden label gives an empty string.
    return feedback_->isVisibleTo(this) ? feedback_->text() : QString();
}

void ShiftBar::set_held_count(int count) {
    held_button_->setText(u"Ditahan %1  F10"_s.arg(count));
}

void ShiftBar::set_compact(bool compact) {
    // `layout()` is the horizontal layout set in the constructor.
    layout()->setSpacing(compact ? 4 : 6);
    status_->setMinimumHeight(compact ? 32 : 36);
}

}  // namespace talvor::ui
