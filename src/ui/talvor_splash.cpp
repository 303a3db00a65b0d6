/*
 * Draws the start-up splash as one pixmap at the screen's pixel ratio: a dark fill, a brand mark
 * from an SVG resource, the product name and a publisher line. The pixmap is shown in a frameless,
 * always-on-top window of fixed size.
 */
#include "ui/talvor_splash.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>

#include "utils/app_metadata.h"
#include "utils/app_paths.h"
#include "utils/errors.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

const QColor kBackground(u"#070808"_s);
const QColor kTitleColour(u"#F5F6F7"_s);
const QColor kPublisherColour(u"#A5ABB1"_s);
const QRectF kMarkArea(42, 68, 112, 112);

QString mark_path() {
    try {
        // A ValueError from AppPaths becomes an empty path, which paint_mark treats as "no mark".
        return AppPaths::current().resource({u"resources"_s, u"talvor_pos_mark.svg"_s});
    } catch (const ValueError&) {
        return {};
    }
}

void paint_mark(QPainter& painter) {
    const QString path = mark_path();
    if (path.isEmpty()) return;
    QSvgRenderer renderer(path);
    if (renderer.isValid()) renderer.render(&painter, kMarkArea);
}

QFont splash_font(int point_size, QFont::Weight weight) {
    QFont font(TalvorSplash::font_family());
    font.setPointSize(point_size);
    font.setWeight(weight);
    return font;
}

}  // namespace

TalvorSplash::TalvorSplash(QScreen* screen)
    : QSplashScreen(screen, QPixmap(),
                    Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(u"talvorSplash"_s);
    // Without a given screen, the primary screen's ratio is used; with no screen at all, the ratio
    // is 1.0.
    QScreen* target = screen ? screen : QGuiApplication::primaryScreen();
    setPixmap(render_picture(target ? target->devicePixelRatio() : 1.0));
    setFixedSize(kWidth, kHeight);
}

QPixmap TalvorSplash::render_picture(qreal device_pixel_ratio) {
    const qreal ratio = device_pixel_ratio > 0 ? device_pixel_ratio : 1.0;
    // The physical size is the logical size times the ratio; for example, 2.0 gives 1040×520
    // pixels. Because of setDevicePixelRatio, the painter still draws in 520×260 logical
    // coordinates.
    QPixmap picture(QSize(kWidth, kHeight) * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(kBackground);

    QPainter painter(&picture);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    paint_mark(painter);

    painter.setPen(kTitleColour);
    painter.setFont(splash_font(27, QFont::Bold));
    // drawText at a point places the text's baseline there, not its top-left corner.
    painter.drawText(QPointF(182, 108), PRODUCT_NAME);

    painter.setPen(kPublisherColour);
    painter.setFont(splash_font(12, QFont::Normal));
    painter.drawText(QPointF(184, 143), u"Developed by "_s + PUBLISHER);
    painter.end();
    return picture;
}

QString TalvorSplash::font_family() {
    const QString preferred = u"Segoe UI"_s;
    // Only installed families are checked; unlike ThemeManager, this registers no font file.
    if (QFontDatabase::families().contains(preferred, Qt::CaseInsensitive)) return preferred;
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

}  // namespace talvor::ui
