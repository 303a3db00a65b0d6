#pragma once

#include <QPixmap>
#include <QSplashScreen>

namespace talvor::ui {

// The window shown while the database comes up. It stays on top of other windows, so the start hides
// it before every prompt.
class TalvorSplash : public QSplashScreen {
    Q_OBJECT

  public:
    static constexpr int kWidth = 520;
    static constexpr int kHeight = 260;

    explicit TalvorSplash(QScreen* screen = nullptr);

    // The picture: near-black background, the brand mark, the product name and the publisher line.
    // The mark comes from the resource folder; a missing or broken file leaves its square empty.
    static QPixmap render_picture(qreal device_pixel_ratio = 1.0);
    // "Segoe UI" where installed, else the system's sans font.
    static QString font_family();
};

}  // namespace talvor::ui
