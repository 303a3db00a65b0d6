/*
 * Builds the navigation column: a button for each page in page_infos(), placed into group boxes
 * that hold at least one page the user may open, with one roving Tab stop that the arrow keys move
 * among the shown buttons. The constructor fills buttons_, build_group collects the enabled
 * buttons into shown_buttons_ in top-to-bottom order, and set_active, move_focus and the event
 * filter keep tab_stop_ on one of them. set_compact switches between the wide and the 72-pixel
 * layout by re-styling every button; apply_theme installs the style sheet and then calls
 * set_compact. The style sheet matches on dynamic properties, so style_button re-polishes after
 * each property change.
 */
#include "ui/sidebar.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "access/permission_service.h"
#include "ui/styles/icons.h"
#include "utils/app_metadata.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {

namespace {

// Expanded buttons are 188 wide in the 216-pixel column, leaving (216 - 188) / 2 = 14 pixels each
// side; compact ones are 48 in 72, leaving 12.
constexpr int kButtonWidth = 188;
constexpr int kButtonMinHeight = 36;
constexpr int kCompactButtonWidth = 48;
constexpr int kCompactButtonHeight = 42;
constexpr int kIconSize = 16;
constexpr int kCompactIconSize = 22;
constexpr int kToggleSize = 32;

// The toggle shows kCompactTip while expanded and kExpandTip while compact, so the tip names what
// a click will do.
const QString kCompactTip = u"Ringkaskan navigasi"_s;
const QString kExpandTip = u"Perluas navigasi"_s;

// Sidebar-specific rules; set on the sidebar itself so they win over the application's button rules.
QString sidebar_style(const ThemeTokens& t) {
    // arg with eight strings fills %1 to %8 in order; %3 and %5 appear twice, so the toggle's
    // hover takes the buttons' hover colour and the active colour as its border.
    return uR"(
QPushButton[sidebarButton="true"] {
    background-color: %1;
    color: %2;
    border: none;
    border-radius: 8px;
    padding: 6px 12px;
    text-align: left;
    font-size: 14px;
    font-weight: 600;
}
QPushButton[sidebarButton="true"][compact="true"] { padding: 0; text-align: center; }
QPushButton[sidebarButton="true"]:hover { background-color: %3; }
QPushButton[sidebarButton="true"]:focus { border: 2px solid %4; }
QPushButton[sidebarButton="true"][active="true"] { background-color: %5; color: %6; }
QToolButton#sidebar_toggle {
    background-color: transparent;
    border: 1px solid %7;
    border-radius: 8px;
    padding: 0;
    min-height: 0;
}
QToolButton#sidebar_toggle:hover { background-color: %3; border-color: %5; }
QToolButton#sidebar_toggle:focus { border: 2px solid %4; }
QScrollArea#sidebar_scroll QScrollBar:vertical { width: 8px; background: transparent; }
QScrollArea#sidebar_scroll QScrollBar::handle:vertical { border-radius: 4px; }
QLabel#sidebar_product_name { color: %2; font-size: 16px; font-weight: 800; }
QLabel[sidebarGroupTitle="true"] { color: %8; font-size: 11px; font-weight: 700; padding: 0 6px; }
QLabel#sidebar_credit { color: %8; font-size: 11px; }
)"_s.arg(t.sidebar_button, t.sidebar_text, t.sidebar_button_hover, t.focus, t.primary, t.primary_text,
         t.border, t.sidebar_muted);
}

}  // namespace

// Built once on first call; this order is the top-to-bottom order of the group boxes and of
// shown_buttons_.
const std::vector<SidebarGroup>& sidebar_groups() {
    static const std::vector<SidebarGroup> groups{
        {u"UTAMA"_s, {kDashboardPage, kCashierPage}},
        {u"PENJUALAN"_s, {kTransactionsPage, kReturnsPage, kDebtsPage}},
        {u"INVENTORI"_s, {kProductsPage, kStockPage, kPurchasingPage}},
        {u"PELANGGAN"_s, {kMembersPage}},
        {u"KEUANGAN"_s, {kCashPage, kReportsPage}},
        {u"SISTEM"_s, {kSettingsPage}},
    };
    return groups;
}

Sidebar::Sidebar(const UserRef& current_user, QWidget* parent) : QFrame(parent) {
    setObjectName(u"Sidebar"_s);
    // set_compact, reached through apply_theme at the end of the constructor, sets the width
    // again.
    setFixedWidth(kWidth);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 14, 0, 12);
    layout->setSpacing(10);
    // Built first so the toggle, not a page button, is first in the focus chain.
    layout->addWidget(build_top_row());

    // Every page gets a button, allowed or not, so buttons_ has an entry for set_active and
    // style_button to touch; pages the user may not open are disabled and hidden.
    for (const PageInfo& info : page_infos()) {
        auto* button = new QPushButton(this);
        button->setObjectName(u"sidebar_button_%1"_s.arg(info.index));
        button->setProperty("sidebarButton", true);
        // Marks the widget as a page button for eventFilter and holds the index that
        // request_adjacent_page reads back.
        button->setProperty("pageIndex", info.index);
        // Set explicitly so the [active="true"] rule matches nothing until set_active runs.
        button->setProperty("active", false);
        button->setCursor(Qt::PointingHandCursor);
        // One Tab stop for the whole list (set_tab_stop); the arrows move within it, and a click leaves
        // the focus where the user was working.
        button->setFocusPolicy(Qt::NoFocus);
        // Arrow, Home, End and Enter handling for the list happens in eventFilter.
        button->installEventFilter(this);
        button->setToolTip(info.title);
        button->setAccessibleName(info.title);
        const bool allowed = PermissionService::can_open_page(current_user, info.index);
        button->setEnabled(allowed);
        button->setVisible(allowed);
        // Index and title are captured by value, so the lambda does not depend on the loop's
        // PageInfo reference.
        connect(button, &QPushButton::clicked, this,
                [this, index = info.index, title = info.title] { emit page_requested(index, title); });
        buttons_[static_cast<std::size_t>(info.index)] = button;
    }

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(u"sidebar_scroll"_s);
    // Lets the groups widget follow the viewport width, so the centred buttons stay centred.
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The frame itself is no stop between the toggle and the buttons.
    scroll_->setFocusPolicy(Qt::NoFocus);
    auto* groups = new QWidget(scroll_);
    groups->setObjectName(u"sidebar_groups"_s);
    groups_layout_ = new QVBoxLayout(groups);
    groups_layout_->setSpacing(10);
    // build_group moves the group's buttons into its box and appends the enabled ones to
    // shown_buttons_, so this loop decides the arrow-key order.
    for (const SidebarGroup& group : sidebar_groups()) {
        const bool any_allowed = std::any_of(group.pages.begin(), group.pages.end(), [&](int index) {
            return PermissionService::can_open_page(current_user, index);
        });
        if (any_allowed) groups_layout_->addWidget(build_group(group));
    }
    groups_layout_->addStretch(1);
    // With no page allowed, tab_stop_ stays null and focus_navigation does nothing.
    if (!shown_buttons_.empty()) set_tab_stop(shown_buttons_.front());
    scroll_->setWidget(groups);
    layout->addWidget(scroll_, 1);

    credit_ = new QLabel(u"Developed by "_s + PUBLISHER, this);
    credit_->setObjectName(u"sidebar_credit"_s);
    credit_->setAlignment(Qt::AlignCenter);
    layout->addWidget(credit_);

    // Also lays the buttons out for the expanded width.
    apply_theme(get_current_theme_mode());
}

QWidget* Sidebar::build_top_row() {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    // Kept so set_compact can recentre the toggle in the narrow column.
    top_row_layout_ = layout;
    layout->setSpacing(8);
    product_name_ = new QLabel(PRODUCT_NAME, row);
    product_name_->setObjectName(u"sidebar_product_name"_s);
    // Stretch 1 gives the name the free width and keeps the toggle at the right edge.
    layout->addWidget(product_name_, 1);
    toggle_ = new QToolButton(row);
    toggle_->setObjectName(u"sidebar_toggle"_s);
    toggle_->setFixedSize(kToggleSize, kToggleSize);
    toggle_->setCursor(Qt::PointingHandCursor);
    // Reachable by Tab but not focused by a click.
    toggle_->setFocusPolicy(Qt::TabFocus);
    connect(toggle_, &QToolButton::clicked, this, &Sidebar::toggle_compact);
    layout->addWidget(toggle_, 0, Qt::AlignRight);
    return row;
}

// Disabled buttons are still added to the box (they are hidden) but left out of shown_buttons_, so
// arrows and adjacent-page requests skip them; the title label is kept in group_labels_ for
// set_compact to hide.
QWidget* Sidebar::build_group(const SidebarGroup& group) {
    auto* box = new QWidget(this);
    box->setObjectName(u"sidebar_group_"_s + group.title);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* title = new QLabel(group.title, box);
    title->setObjectName(u"sidebar_group_title_"_s + group.title);
    title->setProperty("sidebarGroupTitle", true);
    layout->addWidget(title);
    group_labels_.push_back(title);
    for (int index : group.pages) {
        QPushButton* button = buttons_[static_cast<std::size_t>(index)];
        layout->addWidget(button, 0, Qt::AlignHCenter);
        if (button->isEnabled()) shown_buttons_.push_back(button);
    }
    shown_groups_.append(group.title);
    return box;
}

QPushButton* Sidebar::page_button(int index) const {
    // Also covers active_ == -1, the state before any page is active.
    if (index < 0 || index >= kPageCount) return nullptr;
    return buttons_[static_cast<std::size_t>(index)];
}

QStringList Sidebar::group_titles() const {
    return shown_groups_;
}

// When index equals the current page, both passes set active to true and nothing is lost.
void Sidebar::set_active(int index) {
    const int previous = active_;
    active_ = index;
    // Only these two change; every other button already shows as inactive.
    for (int i : {previous, index}) {
        if (i < 0 || i >= kPageCount) continue;
        buttons_[static_cast<std::size_t>(i)]->setProperty("active", i == index);
        style_button(i);
    }
    QPushButton* button = page_button(index);
    // A disabled page keeps the tab stop where it was.
    if (!button || !button->isEnabled()) return;
    // A page opened from the keyboard (a shortcut while in the list) carries the focus along.
    const bool focus_in_list = std::find(shown_buttons_.begin(), shown_buttons_.end(),
                                         QApplication::focusWidget()) != shown_buttons_.end();
    set_tab_stop(button);
    if (focus_in_list) button->setFocus(Qt::OtherFocusReason);
}

// Exactly one page button has TabFocus at a time; button must not be null, since it is
// dereferenced.
void Sidebar::set_tab_stop(QPushButton* button) {
    if (button == tab_stop_) return;
    if (tab_stop_) tab_stop_->setFocusPolicy(Qt::NoFocus);
    tab_stop_ = button;
    tab_stop_->setFocusPolicy(Qt::TabFocus);
}

void Sidebar::focus_navigation() {
    if (!tab_stop_) return;
    tab_stop_->setFocus(Qt::ShortcutFocusReason);
}

// Emits a request rather than changing active_; the page becomes active only when the receiver
// calls set_active.
void Sidebar::request_adjacent_page(int step) {
    const auto count = static_cast<int>(shown_buttons_.size());
    if (count == 0) return;
    // An active page that is disabled is not found and is treated like no active page.
    const auto found = std::find(shown_buttons_.begin(), shown_buttons_.end(), page_button(active_));
    // Without an active page the first step lands on the first (or last) entry.
    const int from = found != shown_buttons_.end() ? static_cast<int>(found - shown_buttons_.begin())
                     : step > 0                    ? -1
                                                   : count;
    // The extra + count keeps the result non-negative, since % can be negative in C++: with 5
    // shown buttons, from 0 and step -1 give (-1 % 5 + 5) % 5 = 4, the last; from 4 and step 1
    // give 0, the first.
    const int to = ((from + step) % count + count) % count;
    const int index = shown_buttons_[static_cast<std::size_t>(to)]->property("pageIndex").toInt();
    emit page_requested(index, page_info(index).title);
}

// A button outside shown_buttons_ or any other key leaves the focus alone.
void Sidebar::move_focus(QPushButton* from, int key) {
    const auto count = static_cast<int>(shown_buttons_.size());
    const auto found = std::find(shown_buttons_.begin(), shown_buttons_.end(), from);
    if (count == 0 || found == shown_buttons_.end()) return;
    const auto at = static_cast<int>(found - shown_buttons_.begin());
    int to = at;
    switch (key) {
        case Qt::Key_Down:
            to = (at + 1) % count;
            break;
        case Qt::Key_Up:
            // Adding count before the modulo keeps Up from the first button at (0 + 5 - 1) % 5 =
            // 4, the last of five.
            to = (at + count - 1) % count;
            break;
        case Qt::Key_Home:
            to = 0;
            break;
        case Qt::Key_End:
            to = count - 1;
            break;
        default:
            return;
    }
    QPushButton* target = shown_buttons_[static_cast<std::size_t>(to)];
    // The tab stop follows the arrows, so Tab back into the list returns to this button.
    set_tab_stop(target);
    target->setFocus(Qt::OtherFocusReason);
}

bool Sidebar::eventFilter(QObject* watched, QEvent* event) {
    auto* button = qobject_cast<QPushButton*>(watched);
    // Widgets without pageIndex, such as the toggle, fall through untouched.
    if (!button || button->property("pageIndex").isNull()) return QFrame::eventFilter(watched, event);
    if (event->type() == QEvent::FocusIn) {
        // Any focus arriving on a button, by arrow, click-free shortcut or set_active, makes it
        // the tab stop and scrolls it into view with an 8-pixel margin.
        set_tab_stop(button);
        scroll_->ensureWidgetVisible(button, 0, 8);
    } else if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Only plain keys are taken, keypad keys included; returning false with Ctrl, Alt or Shift
        // held passes the event on to the button.
        if (key->modifiers() & ~Qt::KeypadModifier) return false;
        switch (key->key()) {
            case Qt::Key_Up:
            case Qt::Key_Down:
            case Qt::Key_Home:
            case Qt::Key_End:
                move_focus(button, key->key());
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                // click() emits clicked, which sends page_requested like a mouse click.
                button->click();
                return true;
            case Qt::Key_Left:
            case Qt::Key_Right:
                // A button would otherwise jump to whichever sibling lies that way on screen.
                return true;
            default:
                break;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void Sidebar::set_compact(bool compact) {
    // Computed before compact_ changes so compact_changed fires only on a real switch;
    // apply_theme's call with the current value re-styles without emitting.
    const bool changed = compact != compact_;
    compact_ = compact;
    product_name_->setVisible(!compact);
    credit_->setVisible(!compact);
    // At 72 pixels the group titles would be cut; the spacing between groups still shows the grouping.
    for (QLabel* label : group_labels_)
        label->setVisible(!compact);
    toggle_->setToolTip(compact ? kExpandTip : kCompactTip);
    toggle_->setAccessibleName(toggle_->toolTip());
    toggle_->setIcon(
        themed_icon(compact ? u"expand"_s : u"collapse"_s, get_theme().color(u"sidebar_text"_s)));
    toggle_->setIconSize(QSize(18, 18));
    // style_button reads compact_, so this must come after compact_ is stored.
    for (int i = 0; i < kPageCount; ++i)
        style_button(i);
    // The side margins equal the space a scroll bar needs, so a scroll bar never covers a button.
    const int side = compact ? (kCompactWidth - kCompactButtonWidth) / 2 : (kWidth - kButtonWidth) / 2;
    // Compact centres the 32-pixel toggle: (72 - 32) / 2 = 20 on each side.
    const int top_side = compact ? (kCompactWidth - kToggleSize) / 2 : side;
    top_row_layout_->setContentsMargins(top_side, 0, top_side, 0);
    groups_layout_->setContentsMargins(side, 0, side, 0);
    setFixedWidth(compact ? kCompactWidth : kWidth);
    if (changed) emit compact_changed(compact);
}

void Sidebar::toggle_compact() {
    set_compact(!compact_);
}

// index must name a button created in the constructor; buttons_ is indexed without a null check.
void Sidebar::style_button(int index) {
    QPushButton* button = buttons_[static_cast<std::size_t>(index)];
    const PageInfo& info = page_info(index);
    const ThemeTokens& tokens = get_theme();
    const bool active = index == active_;
    button->setProperty("compact", compact_);
    // Dynamic properties only take effect in the style sheet after a re-polish. Polishing also
    // applies (and unpolishing restores) the style sheet's size limits, so the sizes come after it.
    button->style()->unpolish(button);
    button->style()->polish(button);
    // Compact buttons lose their text; the tool tip set in the constructor still names the page.
    if (compact_) {
        button->setText(QString());
        button->setFixedSize(kCompactButtonWidth, kCompactButtonHeight);
        button->setIconSize(QSize(kCompactIconSize, kCompactIconSize));
    } else {
        button->setText(info.title);
        // Fixed width but open height, so the button is at least 36 pixels tall and may grow
        // taller.
        button->setMinimumSize(kButtonWidth, kButtonMinHeight);
        button->setMaximumSize(kButtonWidth, QWIDGETSIZE_MAX);
        button->setIconSize(QSize(kIconSize, kIconSize));
    }
    // The active button's icon takes primary_text to match the [active="true"] text colour on the
    // primary background.
    button->setIcon(
        themed_icon(info.icon_name, tokens.color(active ? u"primary_text"_s : u"sidebar_text"_s)));
}

void Sidebar::apply_theme(const QString& theme_mode) {
    // Reads the theme for the given mode; set_compact then rebuilds the icons, since each icon's
    // colours are fixed when it is made.
    setStyleSheet(sidebar_style(get_theme(theme_mode)));
    set_compact(compact_);
}

}  // namespace talvor::ui
