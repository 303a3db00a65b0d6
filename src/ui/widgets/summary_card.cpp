/*
 * A card frame holding a wrapped title over a selectable value label, both pushed to the top by a
 * stretch. apply_theme restyles the frame and labels with fixed pixel font sizes, then recomputes
 * the minimum height from fonts of those same sizes. The height is therefore set in the
 * constructor and again after each theme change.
 */
#include "ui/widgets/summary_card.h"

#include <QFontMetrics>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

// These sizes feed both the label stylesheets and update_height, so the measured height follows
// the size shown.
constexpr int kTitlePixels = 13;
constexpr int kValuePixels = 28;
constexpr int kMargin = 16;
constexpr int kSpacing = 6;

QFont pixel_font(int pixels, bool bold) {
    QFont font(ThemeManager::font_family());
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

}  // namespace

SummaryCard::SummaryCard(const QString& title, const QString& value, QWidget* parent) : QFrame(parent) {
    setObjectName(u"Card"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    layout->setSpacing(kSpacing);
    title_ = new QLabel(title, this);
    title_->setObjectName(u"SummaryTitle"_s);
    title_->setTextFormat(Qt::PlainText);
    title_->setWordWrap(true);
    value_ = new QLabel(value, this);
    value_->setObjectName(u"SummaryValue"_s);
    value_->setTextFormat(Qt::PlainText);
    // The figure can be selected with the mouse for copying, but not edited.
    value_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(title_);
    layout->addWidget(value_);
    layout->addStretch(1);
    apply_theme(get_current_theme_mode());
}

void SummaryCard::set_value(const QString& value) {
    value_->setText(value);
    // The tool tip repeats the value, so the full text can be read even if the label is narrow.
    value_->setToolTip(value);
}

QString SummaryCard::value() const {
    return value_->text();
}

QString SummaryCard::title() const {
    return title_->text();
}

void SummaryCard::update_height() {
    // Measured with the real fonts, so a figure as tall as "Rp999.999.999" is never clipped at any DPI.
    const QFontMetrics title_metrics(pixel_font(kTitlePixels, false));
    const QFontMetrics value_metrics(pixel_font(kValuePixels, true));
    // Two margins, both line heights, the spacing and 8 spare pixels; if the title is 16 and the
    // value 34 pixels high, that is 32 + 16 + 6 + 34 + 8 = 96.
    const int needed = 2 * kMargin + title_metrics.height() + kSpacing + value_metrics.height() + 8;
    // The card is never set below 92 pixels, even when the fonts measure smaller.
    setMinimumHeight(std::max(92, needed));
    value_->setMinimumHeight(value_metrics.height());
}

void SummaryCard::apply_theme(const QString& theme_mode) {
    const ThemeTokens& t = get_theme(theme_mode);
    setStyleSheet(build_card_style(u"QFrame#Card"_s, t));
    title_->setStyleSheet(
        u"font-size: %1px; color: %2; background: transparent; border: none;"_s.arg(kTitlePixels)
            .arg(t.text_muted));
    value_->setStyleSheet(
        u"font-size: %1px; font-weight: 700; color: %2; background: transparent; border: none;"_s
            .arg(kValuePixels)
            .arg(t.text));
    update_height();
}

}  // namespace talvor::ui
