/*
 * Renders the splash widget with grab() and checks pixels against a layout made predictable by an
 * SVG mark the test writes itself. The fixture points AppPaths at a temporary install, data and
 * exports tree and creates its resources folder, so the splash finds the mark there or finds none.
 * The destructor resets AppPaths, so the configured layout does not reach later tests.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPixmap>

#include "support/temp_environment.h"
#include "support/ui_application.h"
#include "ui/talvor_splash.h"
#include "utils/app_paths.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

// Every pixel check compares exact equality against this colour.
const QColor kBackground(u"#070808"_s);

// A resource folder of our own, so the test knows exactly what the mark looks like.
class SplashTest : public ::testing::Test {
  protected:
    SplashTest() {
        testing::ensure_application();
        const QString root = environment_.root();
        resources_ = root + u"/install/resources"_s;
        QDir().mkpath(resources_);
        AppPaths::configure(AppPaths::with_layout(root + u"/install"_s, root + u"/install"_s,
                                                  root + u"/data"_s, root + u"/exports"_s));
    }
    ~SplashTest() override { AppPaths::reset(); }

    void write_mark(const QByteArray& svg) {
        QFile file(resources_ + u"/talvor_pos_mark.svg"_s);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(svg);
    }
    // Converting to RGB32 drops alpha, so pixelColor can compare equal to opaque colours such as
    // kBackground.
    static QImage grab_image(TalvorSplash& splash) {
        return splash.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    // Counts pixels in area that differ from colour; QRect bottom() and right() are inclusive, so
    // QRect(0, 190, 520, 70) covers rows 190 to 259.
    static int pixels_unlike(const QImage& image, const QRect& area, const QColor& colour) {
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (image.pixelColor(x, y) != colour) ++count;
        return count;
    }

    testing::TemporaryEnvironment environment_;
    QString resources_;
};

TEST_F(SplashTest, PaintsBackgroundMarkAndTextAndStaysOnTop) {
    // A solid red 10×10 SVG, so any point inside the scaled mark is pure red.
    write_mark(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10" width="10" height="10">
                  <rect width="10" height="10" fill="#FF0000"/></svg>)");
    TalvorSplash splash;
    splash.show();
    EXPECT_EQ(splash.size(), QSize(520, 260));
    EXPECT_TRUE(splash.windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    const QImage image = grab_image(splash);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(520, 260));
    EXPECT_EQ(image.pixelColor(5, 5), kBackground);
    EXPECT_EQ(image.pixelColor(515, 255), kBackground);
    // The mark fills its 112-pixel square at 42, 68 and nothing left of it.
    EXPECT_EQ(image.pixelColor(98, 124), QColor(Qt::red));
    // (98, 124) is the centre, 42+56 and 68+56; (44, 70) is two pixels inside the top-left corner;
    // (38, 124) is four pixels left of the mark.
    EXPECT_EQ(image.pixelColor(44, 70), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(38, 124), kBackground);
    // Product name above its baseline at 108, publisher line above 143, both right of the mark.
    EXPECT_GT(pixels_unlike(image, QRect(182, 78, 300, 30), kBackground), 100);
    EXPECT_GT(pixels_unlike(image, QRect(184, 128, 250, 15), kBackground), 30);
    // Nothing at all is painted in the bottom 70 rows.
    EXPECT_EQ(pixels_unlike(image, QRect(0, 190, 520, 70), kBackground), 0);
}

TEST_F(SplashTest, MissingMarkLeavesItsSquareEmptyButStillPaintsTheText) {
    // No write_mark call, so there is no mark file; the splash is grabbed without being shown.
    TalvorSplash splash;
    const QImage image = grab_image(splash);
    EXPECT_EQ(pixels_unlike(image, QRect(42, 68, 112, 112), kBackground), 0);
    EXPECT_GT(pixels_unlike(image, QRect(182, 78, 300, 30), kBackground), 100);
}

}  // namespace
}  // namespace talvor::ui
