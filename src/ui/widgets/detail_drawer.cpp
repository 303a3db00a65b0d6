/*
 * Shows a floating, read-only panel of label/value rows over the right side of a window. show_for
 * moves the panel onto the anchor's top-level window, watches that window for resizes to keep its
 * place, and shows and focuses it. Escape or the close button hides it and emits closed, but only
 * when it was visible. set_rows rebuilds the grid of selectable value labels from scratch, while
 * apply_theme restyles the existing labels in place.
 */
#include "ui/widgets/detail_drawer.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/styles/icons.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {

DetailDrawer::DetailDrawer(const QString& title, QWidget* parent) : QFrame(parent) {
    setObjectName(u"DetailDrawer"_s);
    // Strong focus lets show_for give the panel focus, so Escape reaches keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    // Hidden from the start; show_for is what makes it visible.
    hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 16, 18, 16);
    layout->setSpacing(12);

    auto* top = new QHBoxLayout();
    title_ = new QLabel(title, this);
    title_->setObjectName(u"DetailDrawerTitle"_s);
    title_->setTextFormat(Qt::PlainText);
    title_->setWordWrap(true);
    close_button_ = new QPushButton(u"Tutup"_s, this);
    close_button_->setObjectName(u"DetailDrawerClose"_s);
    close_button_->setCursor(Qt::PointingHandCursor);
    apply_icon(close_button_, u"close"_s, u"Tutup detail (Esc)"_s);
    top->addWidget(title_, 1);
    top->addWidget(close_button_, 0, Qt::AlignTop);
    layout->addLayout(top);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    body->setObjectName(u"DetailDrawerBody"_s);
    rows_layout_ = new QGridLayout(body);
    rows_layout_->setContentsMargins(0, 0, 0, 0);
    rows_layout_->setHorizontalSpacing(12);
    rows_layout_->setVerticalSpacing(10);
    // Column 1 takes the spare width, so values grow while labels keep their natural width.
    rows_layout_->setColumnStretch(1, 1);
    // Top alignment keeps a few rows together at the top instead of spread over the body's height.
    rows_layout_->setAlignment(Qt::AlignTop);
    scroll->setWidget(body);
    layout->addWidget(scroll, 1);

    connect(close_button_, &QPushButton::clicked, this, &DetailDrawer::close_drawer);
    apply_theme(get_current_theme_mode());
}

void DetailDrawer::set_title(const QString& title) {
    title_->setText(title);
}

void DetailDrawer::set_rows(const Rows& rows) {
    rows_ = rows;
    // Takes items until the layout is empty, deleting each old label with its item. row_labels_ is
    // cleared right after, so it never holds deleted labels.
    while (QLayoutItem* item = rows_layout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    row_labels_.clear();
    int line = 0;
    for (const auto& [label_text, value_text] : rows_) {
        // The layout's parent widget is the body inside the scroll area, so the new labels scroll
        // with it.
        auto* label = new QLabel(label_text, rows_layout_->parentWidget());
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        auto* value = new QLabel(value_text, rows_layout_->parentWidget());
        value->setTextFormat(Qt::PlainText);
        value->setWordWrap(true);
        // Values are selectable so they can be copied.
        value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        rows_layout_->addWidget(label, line, 0, Qt::AlignTop);
        rows_layout_->addWidget(value, line, 1, Qt::AlignTop);
        row_labels_.emplace_back(label, value);
        ++line;
    }
    // New labels are styled right away with the tokens from get_theme().
    style_rows(get_theme());
}

void DetailDrawer::style_rows(const ThemeTokens& t) {
    for (const auto& [label, value] : row_labels_) {
        label->setStyleSheet(u"color: %1; font-size: 12px;"_s.arg(t.text_secondary));
        value->setStyleSheet(u"color: %1; font-weight: 600;"_s.arg(t.text_primary));
    }
}

void DetailDrawer::show_for(QWidget* anchor) {
    // Without an anchor the current parent is used. When the window differs from the parent, the
    // filter on the old parent is removed before the panel re-parents, so it stops reacting to the
    // old parent's resizes.
    QWidget* window = anchor ? anchor->window() : parentWidget();
    if (window && parentWidget() != window) {
        if (parentWidget()) parentWidget()->removeEventFilter(this);
        setParent(window);
    }
    if (window) window->installEventFilter(this);
    // After setParent, parentWidget() is the window, which both place() and eventFilter use.
    place();
    show();
    // raise puts the panel above its sibling widgets so it floats over the window's content.
    raise();
    setFocus(Qt::OtherFocusReason);
}

void DetailDrawer::place() {
    QWidget* window = parentWidget();
    if (!window) return;
    // The width is 38 % of the window, held between 320 and 400. The panel sits 10 pixels in from
    // the right and top edges, with a height of the window's height minus 20, but at least 320.
    // For example, a 1000x700 window gives a 380x680 panel at x 610, and a 600-wide window gives
    // width 320.
    const int width = std::clamp(window->width() * 38 / 100, 320, 400);
    const int height = std::max(320, window->height() - 20);
    setGeometry(window->width() - width - 10, 10, width, height);
}

void DetailDrawer::close_drawer() {
    // The guard means closed is emitted once per visible period, and closing an already hidden
    // panel does nothing.
    if (!isVisible()) return;
    hide();
    emit closed();
}

void DetailDrawer::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close_drawer();
        event->accept();
        return;
    }
    QFrame::keyPressEvent(event);
}

bool DetailDrawer::eventFilter(QObject* watched, QEvent* event) {
    // Only the parent's resizes re-place the panel, and only while it is visible. The base call
    // lets the event continue to the window.
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) place();
    return QFrame::eventFilter(watched, event);
}

void DetailDrawer::apply_theme(const QString& theme_mode) {
    const ThemeTokens& t = get_theme(theme_mode);
    // The object-name selectors confine the rules to the panel, its title and its body. Arguments
    // %1 to %3 are filled in order, and build_button_style is appended for the close button.
    setStyleSheet(
        u"QFrame#DetailDrawer { background-color: %1; border: 1px solid %2; border-radius: 12px; }"
        "QLabel#DetailDrawerTitle { font-size: 18px; font-weight: 700; color: %3; }"
        "QWidget#DetailDrawerBody { background: transparent; }"_s.arg(t.surface_elevated, t.border,
                                                                      t.text_primary) +
        build_button_style(t));
    // Restyled in place: the theme pass walks every widget, so none may be deleted under it.
    style_rows(t);
}

}  // namespace talvor::ui
