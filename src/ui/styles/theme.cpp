/*
 * Supplies the program's single dark theme and applies it to the whole application. A
 * name-to-member table lets style sheets look tokens up by name, and one lazily built token set
 * serves every theme name. The current mode and the loaded font family live in function-local
 * statics behind one mutex. apply_theme loads the font, records the mode, installs the palette and
 * application sheet, then calls each ThemeAware widget's hook.
 */
#include "ui/styles/theme.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QMutex>
#include <QPointer>
#include <QWidget>
#include <array>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

using TokenField = QString ThemeTokens::*;

// One table drives both the named lookup and the list of names.
const std::array<std::pair<const char*, TokenField>, 42>& token_fields() {
    // The 42 must equal the entry count. More initializers fail to compile, while fewer leave
    // trailing pairs with a null name and a null member pointer. A new token needs a struct field,
    // an entry here and a new size.
    static const std::array<std::pair<const char*, TokenField>, 42> fields{{
        {"background", &ThemeTokens::background},
        {"surface", &ThemeTokens::surface},
        {"surface_alt", &ThemeTokens::surface_alt},
        {"surface_elevated", &ThemeTokens::surface_elevated},
        {"border", &ThemeTokens::border},
        {"text_primary", &ThemeTokens::text_primary},
        {"text_secondary", &ThemeTokens::text_secondary},
        {"accent", &ThemeTokens::accent},
        {"accent_hover", &ThemeTokens::accent_hover},
        {"accent_pressed", &ThemeTokens::accent_pressed},
        {"success", &ThemeTokens::success},
        {"warning", &ThemeTokens::warning},
        {"danger", &ThemeTokens::danger},
        {"disabled", &ThemeTokens::disabled},
        {"selection", &ThemeTokens::selection},
        {"focus", &ThemeTokens::focus},
        {"primary", &ThemeTokens::primary},
        {"primary_dark", &ThemeTokens::primary_dark},
        {"primary_text", &ThemeTokens::primary_text},
        {"info", &ThemeTokens::info},
        {"info_bg", &ThemeTokens::info_bg},
        {"sidebar", &ThemeTokens::sidebar},
        {"sidebar_button", &ThemeTokens::sidebar_button},
        {"sidebar_button_hover", &ThemeTokens::sidebar_button_hover},
        {"sidebar_text", &ThemeTokens::sidebar_text},
        {"sidebar_muted", &ThemeTokens::sidebar_muted},
        {"text", &ThemeTokens::text},
        {"text_muted", &ThemeTokens::text_muted},
        {"card", &ThemeTokens::card},
        {"input", &ThemeTokens::input},
        {"table_alt", &ThemeTokens::table_alt},
        {"table_hover", &ThemeTokens::table_hover},
        {"placeholder", &ThemeTokens::placeholder},
        {"button_secondary_bg", &ThemeTokens::button_secondary_bg},
        {"button_secondary_hover", &ThemeTokens::button_secondary_hover},
        {"button_secondary_pressed", &ThemeTokens::button_secondary_pressed},
        {"button_secondary_text", &ThemeTokens::button_secondary_text},
        {"success_dark", &ThemeTokens::success_dark},
        {"danger_bg", &ThemeTokens::danger_bg},
        {"danger_hover", &ThemeTokens::danger_hover},
        {"danger_text", &ThemeTokens::danger_text},
        {"disabled_text", &ThemeTokens::disabled_text},
    }};
    return fields;
}

// Assigns every field. Every value is "#RRGGBB" except sidebar_button, which is "transparent" and
// so reaches color() as a transparent QColor.
ThemeTokens make_talvor_dark() {
    ThemeTokens t;
    t.background = u"#0A0C0D"_s;
    t.surface = u"#121517"_s;
    t.surface_alt = u"#1A1E21"_s;
    t.surface_elevated = u"#202529"_s;
    t.border = u"#343A3F"_s;
    t.text_primary = u"#F5F6F7"_s;
    t.text_secondary = u"#A5ABB1"_s;
    t.accent = u"#91A973"_s;
    t.accent_hover = u"#A3BA87"_s;
    t.accent_pressed = u"#788F5F"_s;
    t.success = u"#77B58A"_s;
    t.warning = u"#E2B76A"_s;
    t.danger = u"#E27D7D"_s;
    t.disabled = u"#555B60"_s;
    t.selection = u"#34412D"_s;
    t.focus = u"#B2C99A"_s;
    t.primary = u"#91A973"_s;
    t.primary_dark = u"#788F5F"_s;
    t.primary_text = u"#070808"_s;
    t.info = u"#91B7D7"_s;
    t.info_bg = u"#17232C"_s;
    t.sidebar = u"#0C0E0F"_s;
    t.sidebar_button = u"transparent"_s;
    t.sidebar_button_hover = u"#1C211B"_s;
    t.sidebar_text = u"#F5F6F7"_s;
    t.sidebar_muted = u"#A5ABB1"_s;
    t.text = u"#F5F6F7"_s;
    t.text_muted = u"#A5ABB1"_s;
    t.card = u"#111315"_s;
    t.input = u"#171A1D"_s;
    t.table_alt = u"#141719"_s;
    t.table_hover = u"#20251F"_s;
    t.placeholder = u"#777E84"_s;
    t.button_secondary_bg = u"#171A1D"_s;
    t.button_secondary_hover = u"#22262A"_s;
    t.button_secondary_pressed = u"#292D31"_s;
    t.button_secondary_text = u"#F5F6F7"_s;
    t.success_dark = u"#5C946D"_s;
    t.danger_bg = u"#2C181A"_s;
    t.danger_hover = u"#3A2023"_s;
    t.danger_text = u"#F2A2A2"_s;
    t.disabled_text = u"#8A9095"_s;
    return t;
}

const ThemeTokens& talvor_dark() {
    // Built on first use and kept for the process, so references returned by tokens() and
    // get_theme stay valid.
    static const ThemeTokens tokens = make_talvor_dark();
    return tokens;
}

// The theme mode and font family are read by widgets on the interface thread and written by
// apply_theme; the mutex only keeps a stray read from another thread well-defined.
QMutex& state_mutex() {
    static QMutex mutex;
    return mutex;
}
QString& current_mode() {
    static QString mode = kTalvorDark;
    return mode;
}
// Stays empty until load_interface_font stores a family; both font functions read emptiness as
// "not loaded yet".
QString& loaded_font_family() {
    static QString family;
    return family;
}

QString windows_fonts_dir() {
    // Tries WINDIR, then SystemRoot, and assumes the usual folder if both are unset. On other
    // systems the path simply holds none of the font files.
    const QString windir = qEnvironmentVariable("WINDIR", qEnvironmentVariable("SystemRoot"));
    return windir.isEmpty() ? u"C:/Windows/Fonts"_s : QDir(windir).filePath(u"Fonts"_s);
}

QString register_font_file(const QString& path) {
    // Returns empty on each failure: a missing file, a negative id from addApplicationFont, or a
    // file declaring no family. Otherwise it returns the first family.
    if (!QFileInfo::exists(path)) return {};
    const int id = QFontDatabase::addApplicationFont(path);
    if (id < 0) return {};
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    return families.isEmpty() ? QString() : families.first();
}

}  // namespace

// A linear, case-sensitive search over the table that returns a copy of the selected member;
// "Accent" gives nullopt.
std::optional<QString> ThemeTokens::value(const QString& token) const {
    for (const auto& [name, field] : token_fields()) {
        if (token == QLatin1String(name)) return this->*field;
    }
    return std::nullopt;
}

QColor ThemeTokens::color(const QString& token) const {
    const auto text = value(token);
    // A malformed value other than "transparent" still reaches QColor and yields an invalid
    // colour, not a transparent one.
    if (!text || *text == u"transparent"_s) return QColor(Qt::transparent);
    return QColor(*text);
}

QStringList ThemeTokens::token_names() {
    QStringList names;
    for (const auto& entry : token_fields())
        names.append(QString::fromLatin1(entry.first));
    return names;
}

QString ThemeManager::normalize(const QString& theme_mode) {
    // Earlier releases stored these names; they all mean the one dark theme now.
    Q_UNUSED(theme_mode);
    // Any input, including an empty string, yields kTalvorDark, so stored settings can be passed
    // in unchecked.
    return kTalvorDark;
}

QStringList ThemeManager::available_themes() {
    return {kTalvorDark};
}

QString ThemeManager::display_name(const QString& theme_mode) {
    Q_UNUSED(theme_mode);
    return u"TALVOR Dark"_s;
}

QString ThemeManager::set_current_theme(const QString& theme_mode) {
    const QString normalized = normalize(theme_mode);
    QMutexLocker lock(&state_mutex());
    current_mode() = normalized;
    return normalized;
}

QString ThemeManager::current_theme_mode() {
    QMutexLocker lock(&state_mutex());
    return current_mode();
}

const ThemeTokens& ThemeManager::tokens(const std::optional<QString>& theme_mode) {
    Q_UNUSED(theme_mode);
    return talvor_dark();
}

QString ThemeManager::font_family() {
    {
        QMutexLocker lock(&state_mutex());
        if (!loaded_font_family().isEmpty()) return loaded_font_family();
    }
    // Until load_interface_font has stored a family, this reports "Segoe UI" even though no file
    // was registered.
    return u"Segoe UI"_s;
}

QString ThemeManager::load_interface_font() {
    {
        QMutexLocker lock(&state_mutex());
        if (!loaded_font_family().isEmpty()) return loaded_font_family();
    }
    // The lock is released while files are registered, so two first callers may both register. The
    // later store wins, and afterwards every call returns the cached family.
    const QString fonts = windows_fonts_dir();
    QString family = register_font_file(QDir(fonts).filePath(u"segoeui.ttf"_s));
    if (family.isEmpty()) family = register_font_file(QDir(fonts).filePath(u"arial.ttf"_s));
    // Neither file on this system (Linux, trimmed Windows): the platform's own sans font.
    if (family.isEmpty()) family = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    // This last resort keeps the stored family non-empty, so later calls always hit the cache.
    if (family.isEmpty()) family = u"Sans Serif"_s;
    QMutexLocker lock(&state_mutex());
    loaded_font_family() = family;
    return family;
}

QString ThemeManager::apply_theme(QApplication& app, const QString& theme_mode) {
    // The font must be loaded before the sheet is built, because fill takes %{font} from
    // font_family.
    const QString family = load_interface_font();
    QFont font(family);
    font.setPointSize(10);
    QApplication::setFont(font);

    // The mode is stored before the hooks run, so a hook that reads get_current_theme_mode already
    // sees the new value.
    const QString normalized = set_current_theme(theme_mode);
    app.setProperty("theme_mode", normalized);
    const ThemeTokens& t = tokens(normalized);
    QApplication::setPalette(build_palette(t));
    app.setStyleSheet(build_app_style(t));
    // A widget's own theme hook may delete other widgets (rows rebuilt, children replaced): walk
    // guarded pointers so a widget deleted on the way is skipped instead of called.
    std::vector<QPointer<QWidget>> widgets;
    // The list is a snapshot, so widgets created by a hook are not visited in this pass.
    // dynamic_cast can cross from QWidget to the ThemeAware base because ThemeAware is
    // polymorphic.
    for (QWidget* widget : QApplication::allWidgets())
        widgets.emplace_back(widget);
    for (const QPointer<QWidget>& widget : widgets) {
        if (!widget) continue;
        if (auto* aware = dynamic_cast<ThemeAware*>(widget.data())) aware->apply_theme(normalized);
    }
    return normalized;
}

QString apply_theme(QApplication& app, const QString& theme_mode) {
    return ThemeManager::apply_theme(app, theme_mode);
}

const ThemeTokens& get_theme(const std::optional<QString>& theme_mode) {
    return ThemeManager::tokens(theme_mode);
}

QString set_current_theme(const QString& theme_mode) {
    return ThemeManager::set_current_theme(theme_mode);
}

QString get_current_theme_mode() {
    return ThemeManager::current_theme_mode();
}

// All text roles, including HighlightedText drawn on the selection colour, share text_primary.
// setColor without a group sets every colour group, so only the Disabled Text and ButtonText
// colours differ between groups.
QPalette build_palette(const ThemeTokens& t) {
    QPalette palette;
    const QColor text(t.text_primary);
    palette.setColor(QPalette::Window, QColor(t.background));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText,
                      QPalette::HighlightedText})
        palette.setColor(role, text);
    for (auto role : {QPalette::Base, QPalette::Button, QPalette::ToolTipBase})
        palette.setColor(role, QColor(t.surface_alt));
    palette.setColor(QPalette::AlternateBase, QColor(t.surface));
    palette.setColor(QPalette::Highlight, QColor(t.selection));
    palette.setColor(QPalette::PlaceholderText, QColor(t.placeholder));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(t.disabled_text));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(t.disabled_text));
    return palette;
}

}  // namespace talvor::ui
