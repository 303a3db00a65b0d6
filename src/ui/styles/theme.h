#pragma once

// The one dark theme of the program: tokens, palette, style sheets and the process-wide current mode.

#include <QColor>
#include <QPalette>
#include <QString>
#include <QStringList>
#include <optional>

class QApplication;

namespace talvor::ui {

inline const QString kTalvorDark = QStringLiteral("talvor_dark");

// Colour tokens; values are "#RRGGBB" or "transparent", ready for style sheets.
struct ThemeTokens {
    QString background;
    QString surface;
    QString surface_alt;
    QString surface_elevated;
    QString border;
    QString text_primary;
    QString text_secondary;
    QString accent;
    QString accent_hover;
    QString accent_pressed;
    QString success;
    QString warning;
    QString danger;
    QString disabled;
    QString selection;
    QString focus;
    QString primary;
    QString primary_dark;
    QString primary_text;
    QString info;
    QString info_bg;
    QString sidebar;
    QString sidebar_button;
    QString sidebar_button_hover;
    QString sidebar_text;
    QString sidebar_muted;
    QString text;
    QString text_muted;
    QString card;
    QString input;
    QString table_alt;
    QString table_hover;
    QString placeholder;
    QString button_secondary_bg;
    QString button_secondary_hover;
    QString button_secondary_pressed;
    QString button_secondary_text;
    QString success_dark;
    QString danger_bg;
    QString danger_hover;
    QString danger_text;
    QString disabled_text;

    // Token by name ("accent"); nullopt for an unknown name.
    std::optional<QString> value(const QString& token) const;
    // The token as a colour; unknown names and "transparent" give a transparent colour.
    QColor color(const QString& token) const;
    static QStringList token_names();
};

// Widgets that restyle themselves when the theme is (re)applied.
class ThemeAware {
  public:
    virtual ~ThemeAware() = default;
    virtual void apply_theme(const QString& theme_mode) = 0;
};

// Holds the current theme and the interface font for the whole process.
class ThemeManager {
  public:
    // "emerald", "graphite", "premium_blue", empty and unknown names all give "talvor_dark".
    static QString normalize(const QString& theme_mode);
    // Names offered to the user with their labels ("TALVOR Dark").
    static QStringList available_themes();
    static QString display_name(const QString& theme_mode);

    static QString set_current_theme(const QString& theme_mode);
    static QString current_theme_mode();
    static const ThemeTokens& tokens(const std::optional<QString>& theme_mode = std::nullopt);

    // "Segoe UI" once its file was registered, otherwise the family actually used instead.
    static QString font_family();
    // Registers "segoeui.ttf" (else "arial.ttf") from the Windows fonts folder; where neither exists,
    // the system's general font is used. Idempotent.
    static QString load_interface_font();

    static QString apply_theme(QApplication& app, const QString& theme_mode);
};

// Free-function spellings used throughout the widgets.
QString apply_theme(QApplication& app, const QString& theme_mode);
const ThemeTokens& get_theme(const std::optional<QString>& theme_mode = std::nullopt);
QString set_current_theme(const QString& theme_mode);
QString get_current_theme_mode();

QPalette build_palette(const ThemeTokens& tokens);
QString build_app_style(const ThemeTokens& tokens = get_theme());
QString build_button_style(const ThemeTokens& tokens = get_theme());
QString build_line_edit_style(const QString& selector = QStringLiteral("QLineEdit"),
                              const ThemeTokens& tokens = get_theme());
QString build_table_style(const ThemeTokens& tokens = get_theme());
QString build_card_style(const QString& selector = QStringLiteral("QFrame#Card"),
                         const ThemeTokens& tokens = get_theme());

}  // namespace talvor::ui
