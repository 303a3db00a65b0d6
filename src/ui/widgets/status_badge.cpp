/*
 * Maps tone names and status words to one of five tones, and each tone to a theme's background,
 * text and border colours. StatusBadge stores the normalised tone and rebuilds its stylesheet from
 * it on construction, on set_status and on each theme change. status_text_color gives table cells
 * the same text colour as a badge.
 */
#include "ui/widgets/status_badge.h"

#include <array>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {

// Trims and lowercases the name first, so " Active " becomes success, and empty or unknown names
// become neutral.
QString normalize_tone(const QString& tone) {
    const QString lowered = tone.trimmed().toLower();
    if (lowered == u"active"_s) return u"success"_s;
    if (lowered == u"danger"_s) return u"error"_s;
    if (lowered == u"success"_s || lowered == u"warning"_s || lowered == u"error"_s || lowered == u"info"_s)
        return lowered;
    return u"neutral"_s;
}

QString tone_for_status(const QString& text) {
    // Order matters: "nonaktif" must be caught before "aktif".
    static const std::array<std::pair<QStringList, const char16_t*>, 4> rules{{
        {{u"nonaktif"_s, u"batal"_s, u"gagal"_s, u"habis"_s, u"error"_s}, u"error"},
        {{u"terlambat"_s, u"menipis"_s, u"kurang"_s, u"belum"_s, u"draft"_s, u"sebagian"_s}, u"warning"},
        {{u"aktif"_s, u"lunas"_s, u"aman"_s, u"sesuai"_s, u"posted"_s, u"diterima"_s, u"selesai"_s,
          u"lebih"_s},
         u"success"},
        {{u"proses"_s, u"sesi"_s, u"info"_s}, u"info"},
    }};
    const QString lowered = text.toLower();
    // Rules are tried in order error, warning, success, info, by substring; "Belum Lunas" holds
    // both "belum" and "lunas", and the warning rule wins.
    for (const auto& [needles, tone] : rules) {
        for (const QString& needle : needles) {
            if (lowered.contains(needle)) return QString::fromUtf16(tone);
        }
    }
    return u"neutral"_s;
}

ToneColors tone_colors(const QString& tone, const ThemeTokens& t) {
    // Normalising again lets raw names such as "danger" reach the error colours.
    const QString normalized = normalize_tone(tone);
    if (normalized == u"success"_s) return {t.selection, t.success, t.success};
    if (normalized == u"warning"_s) return {t.surface_alt, t.warning, t.warning};
    if (normalized == u"error"_s) return {t.danger_bg, t.danger_text, t.danger};
    if (normalized == u"info"_s) return {t.info_bg, t.info, t.info};
    return {t.surface_alt, t.text_muted, t.border};
}

QColor status_text_color(const QString& status_text) {
    // Uses the tokens returned by get_theme() with no mode.
    return QColor(tone_colors(tone_for_status(status_text)).text);
}

StatusBadge::StatusBadge(const QString& text, const QString& tone, QWidget* parent)
    : QLabel(parent), tone_(normalize_tone(tone)) {
    // Plain text, so any markup characters in a status are shown as written.
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    setMinimumHeight(26);
    setText(text);
    apply_theme(get_current_theme_mode());
}

void StatusBadge::set_status(const QString& text, const QString& tone) {
    tone_ = normalize_tone(tone);
    setText(text);
    apply_theme(get_current_theme_mode());
}

void StatusBadge::apply_theme(const QString& theme_mode) {
    const ToneColors colors = tone_colors(tone_, get_theme(theme_mode));
    setStyleSheet(
        u"QLabel { background-color: %1; color: %2; border: 1px solid %3; border-radius: 10px; "
        "padding: 3px 9px; font-size: 12px; font-weight: 700; }"_s.arg(colors.background, colors.text,
                                                                       colors.border));
    // Publishes the normalised tone as a widget property after the stylesheet is set.
    setProperty("tone", tone_);
}

}  // namespace talvor::ui
