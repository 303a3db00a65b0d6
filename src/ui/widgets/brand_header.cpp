/*
 * Draws the product brand: an SVG mark rendered to a square pixmap, beside the product name
 * stacked over a "by" publisher line. The mark is rendered once in the constructor at the widget's
 * device pixel ratio, and apply_theme restyles only the two text labels from theme tokens. compact
 * chooses the smaller mark, spacing and name size. centered_brand puts one header between two
 * equal stretches.
 */
#include "ui/widgets/brand_header.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include "utils/app_metadata.h"
#include "utils/app_paths.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

QPixmap render_mark(int size, qreal ratio) {
    QString path;
    // A resource lookup that throws, or an SVG that fails to load, gives a null pixmap. The label
    // then shows no mark instead of the constructor failing.
    try {
        path = AppPaths::current().resource({u"resources"_s, u"talvor_pos_mark.svg"_s});
    } catch (const std::exception&) {
        return {};
    }
    QSvgRenderer renderer(path);
    if (!renderer.isValid()) return {};
    // Renders in device pixels, then records the ratio, so the mark stays sharp on dense screens.
    // For example, size 64 at ratio 1.5 renders a 96-pixel square that displays as 64 logical
    // pixels.
    const int pixels = qRound(size * ratio);
    QPixmap pixmap(pixels, pixels);
    // Transparent fill, so areas the SVG leaves undrawn show the background.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    // The painter is ended before the pixmap's ratio is changed and the pixmap is returned.
    painter.end();
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

}  // namespace

BrandHeader::BrandHeader(bool compact, QWidget* parent) : QWidget(parent), compact_(compact) {
    setObjectName(u"BrandHeader"_s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(compact ? 10 : 14);

    const int mark_size = compact ? 44 : 64;
    mark_ = new QLabel(this);
    mark_->setObjectName(u"BrandMark"_s);
    mark_->setFixedSize(mark_size, mark_size);
    // The ratio is read once, here.
    mark_->setPixmap(render_mark(mark_size, devicePixelRatioF()));
    mark_->setAccessibleName(PRODUCT_NAME);

    auto* texts = new QVBoxLayout();
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    name_ = new QLabel(PRODUCT_NAME, this);
    name_->setObjectName(u"BrandName"_s);
    name_->setTextFormat(Qt::PlainText);
    publisher_ = new QLabel(u"by "_s + PUBLISHER, this);
    publisher_->setObjectName(u"BrandPublisher"_s);
    publisher_->setTextFormat(Qt::PlainText);
    // The stretches above and below centre the two text lines vertically against the mark.
    texts->addStretch(1);
    texts->addWidget(name_);
    texts->addWidget(publisher_);
    texts->addStretch(1);

    row->addWidget(mark_, 0, Qt::AlignVCenter);
    row->addLayout(texts);
    apply_theme(get_current_theme_mode());
}

void BrandHeader::apply_theme(const QString& theme_mode) {
    const ThemeTokens& t = get_theme(theme_mode);
    name_->setStyleSheet(
        u"font-size: %1px; font-weight: 800; color: %2; background: transparent;"_s.arg(compact_ ? 18 : 24)
            .arg(t.text_primary));
    publisher_->setStyleSheet(
        u"font-size: 12px; color: %1; background: transparent;"_s.arg(t.text_secondary));
}

QWidget* centered_brand(bool compact, QWidget* parent) {
    auto* holder = new QWidget(parent);
    holder->setObjectName(u"CenteredBrand"_s);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    // Parented to the holder, which owns it; the equal stretches on both sides centre it.
    row->addWidget(new BrandHeader(compact, holder));
    row->addStretch(1);
    return holder;
}

}  // namespace talvor::ui
