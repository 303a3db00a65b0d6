// Style sheet builders of the theme. Rules are composed from tokens so a widget that restyles itself
// gets exactly the application's colours.

#include <QFileInfo>
#include <QStringList>

#include "ui/styles/icons.h"
#include "ui/styles/theme.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

// The folder of the icon files, with "/" separators as style sheet URLs want them.
QString icon_folder() {
    // icon_path is asked for one known icon only to learn its folder. absolutePath drops the file
    // name, and QFileInfo reports paths with "/" separators on every platform, which the
    // url("...") rules below need.
    return QFileInfo(icon_path(u"arrow-down"_s)).absolutePath();
}

// Fills %{token} placeholders with the theme's values; %{font} with the interface font family.
QString fill(QString css, const ThemeTokens& t) {
    // Each table token is replaced wherever it appears, in token_names order. The dereference
    // cannot fail because every name comes from the same table that value() searches. With the
    // dark tokens, "border: 1px solid %{border}" becomes "border: 1px solid #343A3F". A
    // placeholder whose name is not in the table stays in the text as written.
    for (const QString& name : ThemeTokens::token_names())
        css.replace(u"%{"_s + name + u'}', *t.value(name));
    // The family is read from ThemeManager::font_family at the moment of filling. A sheet built
    // before the interface font is loaded therefore names "Segoe UI", whatever font is later
    // registered.
    css.replace(u"%{font}"_s, ThemeManager::font_family());
    // Icon URLs come out as absolute paths, so the sheet does not depend on the working directory.
    css.replace(u"%{icons}"_s, icon_folder());
    return css;
}

// QLabel, QScrollArea and QStackedWidget all derive from QFrame in Qt, so the QFrame surface
// colour would paint them too. Their later rules, of equal or higher specificity, make them
// transparent. The role and muted selectors match dynamic properties on a label. Qt evaluates
// property selectors when a widget is polished, so a property changed later needs a re-polish to
// show.
const char16_t kWindowRules[] =
    uR"(
QMainWindow, QDialog, QWidget#AppRoot {
    background-color: %{background};
    color: %{text_primary};
    font-family: "%{font}";
    font-size: 14px;
}
QWidget { color: %{text_primary}; }
QFrame { background-color: %{surface}; }
QFrame#AppContent { background-color: %{background}; }
QFrame#Header { background-color: %{surface}; border: none; border-bottom: 1px solid %{border}; }
QFrame#Sidebar { background-color: %{sidebar}; border: none; border-right: 1px solid %{border}; }
QFrame#Card { background-color: %{surface}; border: 1px solid %{border}; border-radius: 12px; }
QFrame#DialogFooter {
    background-color: %{surface_elevated};
    border: none;
    border-top: 1px solid %{border};
    border-radius: 8px;
}
QScrollArea, QScrollArea > QWidget > QWidget, QStackedWidget { background: transparent; border: none; }
QLabel { background: transparent; }
QLabel[role="pageTitle"] { font-size: 24px; font-weight: 750; }
QLabel[role="sectionTitle"] { font-size: 18px; font-weight: 700; }
QLabel[role="helper"] { font-size: 12px; color: %{text_secondary}; }
QLabel[role="money"] { font-size: 18px; font-weight: 750; }
QLabel[role="total"] { font-size: 28px; font-weight: 800; }
QLabel[muted="true"] { color: %{text_secondary}; }
)";

// The other input widgets share the line edit's frame, focus and disabled rules.
const QStringList kInputSelectors{u"QComboBox"_s, u"QSpinBox"_s,      u"QDoubleSpinBox"_s,
                                  u"QDateEdit"_s, u"QDateTimeEdit"_s, u"QTimeEdit"_s,
                                  u"QTextEdit"_s, u"QPlainTextEdit"_s};

// build_app_style adds these after the shared field rules. At equal specificity, their
// padding-right on QComboBox and QAbstractSpinBox therefore overrides the field padding, leaving
// room for the 28 px drop-down and the 24 px step buttons. The :off arrow state is the one Qt uses
// when a spin box cannot step further that way, so that arrow shows the disabled image.
const char16_t kInputRules[] =
    uR"(
QComboBox { padding-right: 28px; }
QComboBox::drop-down {
    subcontrol-origin: padding;
    subcontrol-position: center right;
    border: none;
    width: 28px;
}
/* The arrows are drawn from files in the theme's colours: the base style would draw them dark on dark. */
QComboBox::down-arrow, QAbstractSpinBox::down-arrow { image: url("%{icons}/arrow-down.svg"); width: 12px; height: 12px; }
QAbstractSpinBox::up-arrow { image: url("%{icons}/arrow-up.svg"); width: 12px; height: 12px; }
QComboBox::down-arrow:disabled, QAbstractSpinBox::down-arrow:disabled, QAbstractSpinBox::down-arrow:off {
    image: url("%{icons}/arrow-down-disabled.svg");
}
QAbstractSpinBox::up-arrow:disabled, QAbstractSpinBox::up-arrow:off { image: url("%{icons}/arrow-up-disabled.svg"); }
QAbstractSpinBox { padding-right: 26px; }
QAbstractSpinBox::up-button, QAbstractSpinBox::down-button {
    subcontrol-origin: border;
    width: 24px;
    border: none;
    background: transparent;
}
QAbstractSpinBox::up-button { subcontrol-position: top right; margin-top: 4px; }
QAbstractSpinBox::down-button { subcontrol-position: bottom right; margin-bottom: 4px; }
QAbstractSpinBox::up-button:hover, QAbstractSpinBox::down-button:hover { background: %{surface_elevated}; }
QComboBox QAbstractItemView {
    background-color: %{surface_alt};
    border: 1px solid %{border};
    selection-background-color: %{selection};
}
QCheckBox, QRadioButton { background: transparent; spacing: 8px; }
QCheckBox::indicator, QRadioButton::indicator, QAbstractItemView::indicator {
    width: 16px;
    height: 16px;
    border: 1px solid %{text_secondary};
    background-color: %{surface_alt};
}
QCheckBox::indicator, QAbstractItemView::indicator { border-radius: 4px; }
QRadioButton::indicator { border-radius: 9px; }
QCheckBox::indicator:hover, QRadioButton::indicator:hover { border-color: %{accent}; }
QCheckBox::indicator:checked, QAbstractItemView::indicator:checked {
    background-color: %{accent};
    border-color: %{accent};
    image: url("%{icons}/check.svg");
}
QRadioButton::indicator:checked { background-color: %{accent}; border: 4px solid %{surface_alt}; }
QCheckBox::indicator:disabled, QRadioButton::indicator:disabled { border-color: %{disabled}; }
)";

// Every tab reserves a transparent 2 px bottom border, so the selected tab's accent underline does
// not shift its text. Zero-sized add-line and sub-line controls remove the scroll bar arrow
// buttons. A 12 px bar with a 6 px radius gives the handle round ends, and its 32 px minimum keeps
// it grabbable on long content.
const char16_t kChromeRules[] =
    uR"(
QTabWidget::pane { border: 1px solid %{border}; border-radius: 8px; background: %{surface}; }
QTabBar::tab {
    background: transparent;
    color: %{text_secondary};
    padding: 8px 16px;
    border: none;
    border-bottom: 2px solid transparent;
}
QTabBar::tab:selected { color: %{text_primary}; border-bottom: 2px solid %{accent}; }
QTabBar::tab:hover { color: %{text_primary}; }
QScrollBar:vertical { background: %{background}; width: 12px; margin: 0; }
QScrollBar:horizontal { background: %{background}; height: 12px; margin: 0; }
QScrollBar::handle:vertical { background: %{disabled}; border-radius: 6px; min-height: 32px; }
QScrollBar::handle:horizontal { background: %{disabled}; border-radius: 6px; min-width: 32px; }
QScrollBar::handle:hover { background: %{accent}; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
QToolTip {
    background-color: %{surface_alt};
    color: %{text_primary};
    border: 1px solid %{accent};
    padding: 4px 8px;
}
QProgressBar {
    background-color: %{surface_alt};
    border: 1px solid %{border};
    border-radius: 6px;
    text-align: center;
}
QProgressBar::chunk { background-color: %{accent}; border-radius: 6px; }
QMenu { background-color: %{surface_alt}; border: 1px solid %{border}; padding: 4px; }
QMenu::item { padding: 6px 18px; border-radius: 6px; }
QMenu::item:selected { background-color: %{selection}; }
QMessageBox { background-color: %{background}; }
QMessageBox QLabel { color: %{text_primary}; }
)";

// The secondary look is the default, and the kind property picks primary, danger or info. The
// disabled selector repeats each kind, raising its specificity to that of the kinds' state rules;
// coming later, the disabled colours win. The QFileDialog and QLineEdit QToolButton rules undo the
// general padding, minimum height and frame for small tool buttons inside those widgets.
const char16_t kButtonRules[] =
    uR"(
QPushButton, QToolButton {
    min-height: 22px;
    border-radius: 8px;
    padding: 9px 14px;
    font-size: 14px;
    font-weight: 600;
    background-color: %{button_secondary_bg};
    color: %{button_secondary_text};
    border: 1px solid %{border};
}
QPushButton:hover, QToolButton:hover { background-color: %{button_secondary_hover}; border-color: %{accent}; }
QPushButton:pressed, QToolButton:pressed { background-color: %{button_secondary_pressed}; }
QPushButton[kind="primary"] { background-color: %{accent}; color: %{primary_text}; border: 1px solid %{accent}; }
QPushButton[kind="primary"]:hover { background-color: %{accent_hover}; border-color: %{accent_hover}; }
QPushButton[kind="primary"]:pressed { background-color: %{accent_pressed}; border-color: %{accent_pressed}; }
QPushButton[kind="danger"] { background-color: %{danger_bg}; color: %{danger_text}; border: 1px solid %{danger}; }
QPushButton[kind="danger"]:hover { background-color: %{danger_hover}; }
QPushButton[kind="info"] { background-color: %{info_bg}; color: %{info}; border: 1px solid %{info}; }
QPushButton:disabled, QToolButton:disabled,
QPushButton[kind="primary"]:disabled, QPushButton[kind="danger"]:disabled, QPushButton[kind="info"]:disabled {
    background-color: %{surface_alt};
    color: %{disabled_text};
    border: 1px solid %{disabled};
}
QPushButton:checked, QToolButton:checked {
    background-color: %{selection};
    color: %{text_primary};
    border: 2px solid %{accent};
}
QPushButton:focus, QToolButton:focus { border: 2px solid %{focus}; }
QPushButton::menu-indicator {
    image: url("%{icons}/arrow-down.svg");
    subcontrol-origin: padding;
    subcontrol-position: right center;
    width: 10px;
    height: 10px;
}
QPushButton::menu-indicator:disabled { image: url("%{icons}/arrow-down-disabled.svg"); }
QFileDialog QToolButton { padding: 4px; min-height: 0; min-width: 28px; border-radius: 6px; }
QLineEdit QToolButton, QLineEdit QToolButton:hover, QLineEdit QToolButton:pressed, QLineEdit QToolButton:focus {
    background: transparent;
    border: none;
    padding: 0;
    min-height: 0;
}
)";

// %{selector}, %{selector:focus} and %{selector:disabled} are not theme tokens: fill alone would
// leave them in place. field_rules swaps them for selector lists before filling the tokens.
const char16_t kLineEditRules[] =
    uR"(
%{selector} {
    background-color: %{input};
    color: %{text_primary};
    border: 1px solid %{border};
    border-radius: 8px;
    padding: 8px 10px;
    selection-background-color: %{selection};
}
%{selector:focus} { border: 2px solid %{focus}; }
%{selector:disabled} { color: %{disabled_text}; background-color: %{surface}; }
)";

// outline: none suppresses the dotted rectangle on the current item, leaving the 2 px focus border
// on the view itself. The per-item bottom border draws row separators in table views only.
const char16_t kTableRules[] =
    uR"(
QTableView, QTableWidget, QTreeView, QListView {
    background-color: %{surface};
    alternate-background-color: %{table_alt};
    border: 1px solid %{border};
    border-radius: 10px;
    font-size: 13px;
    gridline-color: %{border};
    selection-background-color: %{selection};
    selection-color: %{text_primary};
    outline: none;
}
QTableView:focus, QTableWidget:focus, QTreeView:focus, QListView:focus { border: 2px solid %{focus}; }
QTableView::item, QTableWidget::item { padding: 8px 10px; border-bottom: 1px solid %{border}; }
QTableView::item:selected, QTableWidget::item:selected, QTreeView::item:selected, QListView::item:selected {
    background-color: %{selection};
    color: %{text_primary};
}
QTableView::item:hover, QTableWidget::item:hover, QTreeView::item:hover, QListView::item:hover {
    background-color: %{table_hover};
}
QHeaderView { background-color: %{surface_alt}; border: none; }
QHeaderView::section {
    background-color: %{surface_alt};
    color: %{text_primary};
    font-weight: 700;
    padding: 10px 13px;
    border: none;
    border-bottom: 1px solid %{border};
}
QTableCornerButton::section { background-color: %{surface_alt}; border: none; }
)";

// The only non-token placeholder is %{selector}. build_card_style fills it, and this template has
// no pseudo-state variants.
const char16_t kCardRules[] =
    uR"(
%{selector} { background-color: %{surface}; border: 1px solid %{border}; border-radius: 12px; }
)";

// The line edit rules for each of `selectors`; every pseudo-state applies to every selector.
QString field_rules(const QStringList& selectors, const ThemeTokens& tokens) {
    // Appends one pseudo-state to each selector and joins the results. For example, {"QComboBox",
    // "QSpinBox"} with ":focus" gives "QComboBox:focus, QSpinBox:focus", and an empty state gives
    // the bare list.
    const auto with_state = [&selectors](const QString& state) {
        QStringList stated;
        for (const QString& selector : selectors)
            stated.append(selector + state);
        return stated.join(u", "_s);
    };
    QString css = QString::fromUtf16(kLineEditRules);
    css.replace(u"%{selector:focus}"_s, with_state(u":focus"_s));
    css.replace(u"%{selector:disabled}"_s, with_state(u":disabled"_s));
    css.replace(u"%{selector}"_s, with_state({}));
    return fill(css, tokens);
}

}  // namespace

// Wrapping the single selector in a list gives it the same frame, focus and disabled rules that
// the application-wide fields get.
QString build_line_edit_style(const QString& selector, const ThemeTokens& tokens) {
    return field_rules({selector}, tokens);
}

QString build_button_style(const ThemeTokens& tokens) {
    return fill(QString::fromUtf16(kButtonRules), tokens);
}

QString build_table_style(const ThemeTokens& tokens) {
    return fill(QString::fromUtf16(kTableRules), tokens);
}

// The selector is inserted unchanged before tokens are filled, so it may be any Qt selector, such
// as the default object-name form "QFrame#Card".
QString build_card_style(const QString& selector, const ThemeTokens& tokens) {
    QString css = QString::fromUtf16(kCardRules);
    css.replace(u"%{selector}"_s, selector);
    return fill(css, tokens);
}

// The concatenation order decides precedence among rules of equal specificity, because later rules
// win. The window rules come first, then the QLineEdit field rules, then the other inputs' field
// rules, then the input-specific rules that refine them, then chrome, buttons and tables.
QString build_app_style(const ThemeTokens& tokens) {
    return fill(QString::fromUtf16(kWindowRules), tokens) + build_line_edit_style(u"QLineEdit"_s, tokens) +
           field_rules(kInputSelectors, tokens) + fill(QString::fromUtf16(kInputRules), tokens) +
           fill(QString::fromUtf16(kChromeRules), tokens) + build_button_style(tokens) +
           build_table_style(tokens);
}

}  // namespace talvor::ui
