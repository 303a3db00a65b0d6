#pragma once

#include <QColor>
#include <QLabel>
#include <QString>

#include "ui/styles/theme.h"

namespace talvor::ui {

// "success", "warning", "error", "info" or "neutral": "active" counts as success, "danger" as error,
// anything else as neutral.
QString normalize_tone(const QString& tone);
// The tone a status text is shown in ("LUNAS" -> "success", "Nonaktif" -> "error").
QString tone_for_status(const QString& text);

struct ToneColors {
    QString background;
    QString text;
    QString border;
};
ToneColors tone_colors(const QString& tone, const ThemeTokens& tokens = get_theme());
// The text colour of a status cell in the current theme.
QColor status_text_color(const QString& status_text);

// A small centred pill showing a status in its tone's colours.
class StatusBadge : public QLabel, public ThemeAware {
    Q_OBJECT

  public:
    explicit StatusBadge(const QString& text = {}, const QString& tone = QStringLiteral("neutral"),
                         QWidget* parent = nullptr);

    void set_status(const QString& text, const QString& tone);
    QString tone() const { return tone_; }

    void apply_theme(const QString& theme_mode) override;

  private:
    QString tone_;
};

}  // namespace talvor::ui
