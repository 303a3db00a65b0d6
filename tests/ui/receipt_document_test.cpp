/*
 * Checks the receipt document helpers that turn receipt text into HTML, wrap lines, pick a font
 * and write roll-paper PDFs. The fixture puts markup and ampersands into the store settings and
 * into item and member names, so each test can confirm such text prints as typed.
 * build_receipt_html produces HTML from the text, settings, an optional logo path, a size value
 * and a profile. write_receipt_pdf lays that HTML onto paper of the given width and margins and
 * returns the geometry it chose. Some checks read the PDFs back with pdftotext or pdftoppm and are
 * skipped when those tools are absent.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QPageLayout>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocument>
#include <map>

#include "models/settings_model.h"
#include "services/receipt_profiles.h"
#include "services/receipt_service.h"
#include "support/builders.h"
#include "support/sale_fixtures.h"
#include "support/test_database.h"
#include "support/ui_application.h"
#include "ui/styles/theme.h"
#include "ui/utils/receipt_document.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

// The page size a PDF declares, in points.
QSizeF pdf_media_box(const QString& path) {
    // Reads the whole file as Latin-1 and takes the first /MediaBox whose origin is 0 0. An
    // unreadable file or no match gives an empty size, which then fails the width checks.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    static const QRegularExpression box(u"/MediaBox\\s*\\[\\s*0\\s+0\\s+([0-9.]+)\\s+([0-9.]+)\\s*\\]"_s);
    const QRegularExpressionMatch match = box.match(QString::fromLatin1(file.readAll()));
    if (!match.hasMatch()) return {};
    return {match.captured(1).toDouble(), match.captured(2).toDouble()};
}

class ReceiptDocumentTest : public ::testing::Test, public testing::ApplicationFirst {
  protected:
    ReceiptDocumentTest() {
        settings_ = SettingsModel::default_settings();
        // Markup and an ampersand in the store name show whether settings text is escaped rather
        // than rendered.
        settings_[u"store_name"_s] = u"Toko <b>Maju</b> & Co"_s;
        settings_[u"receipt_header"_s] = u"Toko <b>Maju</b> & Co\nJl. Merdeka 1"_s;
        settings_[u"receipt_footer"_s] = u"Terima kasih"_s;
    }

    // The worked sale with names that look like markup.
    QString receipt_text() const {
        ReceiptRequest request = testing::worked_receipt_request(990000);
        request.items[0].name = u"<i>Kopi</i> & \"Teh\""_s;
        request.member_name = u"<b>Ani</b>"_s;
        return ReceiptService().build(request, settings_);
    }

    // Renders the HTML as Qt would and returns what a reader sees, so escaped tags come back as
    // their literal characters.
    static QString plain_text_of(const QString& html) {
        QTextDocument document;
        document.setHtml(html);
        return document.toPlainText();
    }

    testing::TestDatabase db_;
    testing::TestClock clock_;
    SettingsMap settings_;
    QTemporaryDir dir_;
};

TEST_F(ReceiptDocumentTest, NamesWithMarkupPrintAsTyped) {
    const QString text =
        plain_text_of(build_receipt_html(receipt_text(), settings_, {}, 10.0, ReceiptProfile{}));
    EXPECT_TRUE(text.contains(u"<i>Kopi</i> & \"Teh\""_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"Toko <b>Maju</b> & Co"_s));
    EXPECT_TRUE(text.contains(u"<b>Ani</b>"_s));
    // A hidden store name is still recognised with its markup.
    ReceiptProfile without_name;
    // The header's first line repeats the marked-up store name, so it vanishes too and no Maju is
    // left.
    without_name.show_store_name = false;
    EXPECT_FALSE(plain_text_of(build_receipt_html(receipt_text(), settings_, {}, 10.0, without_name))
                     .contains(u"Maju"_s));
}

TEST_F(ReceiptDocumentTest, NarrowPaperShortensLabels) {
    // These labels are long enough to crowd 58 mm paper; the amounts stay the same on both widths.
    const QString text = u"Total Hutang : Rp6.000\nSisa Hutang  : Rp6.000\nSUBTOTAL REGULER: Rp140.000"_s;
    ReceiptProfile narrow;
    narrow.paper_size = u"58"_s;
    ReceiptProfile wide;
    wide.paper_size = u"80"_s;

    const QString on_narrow = plain_text_of(build_receipt_html(text, settings_, {}, 10.0, narrow));
    // On 58 mm paper both debt labels are replaced and SUBTOTAL REGULER becomes Subtotal Reg.; 80
    // mm paper keeps them as written.
    EXPECT_FALSE(on_narrow.contains(u"Total Hutang"_s));
    EXPECT_FALSE(on_narrow.contains(u"Sisa Hutang"_s));
    EXPECT_TRUE(on_narrow.contains(u"Subtotal Reg."_s));
    const QString on_wide = plain_text_of(build_receipt_html(text, settings_, {}, 10.0, wide));
    EXPECT_TRUE(on_wide.contains(u"Total Hutang"_s));
    EXPECT_TRUE(on_wide.contains(u"SUBTOTAL REGULER"_s));
}

TEST_F(ReceiptDocumentTest, WrappingKeepsBlanksAndCutsLongWords) {
    // Each case gives text, width and expected lines. Spaces stay on the line they follow or lead,
    // so "Susu UHT " and " 1 Liter" together rebuild the input. A word longer than the width is
    // cut at the width, and a hyphen is not a break point. A tab pads to column 8, giving a and
    // seven spaces. An empty line stays an empty entry.
    const std::tuple<QString, int, QStringList> cases[] = {
        {u"Roti"_s, 10, {u"Roti"_s}},
        {u"Susu UHT Full Cream 1 Liter"_s, 10, {u"Susu UHT "_s, u"Full Cream"_s, u" 1 Liter"_s}},
        {u"ABCDEFGHIJKLMNO"_s, 6, {u"ABCDEF"_s, u"GHIJKL"_s, u"MNO"_s}},
        {u"Teh-Manis-Dingin"_s, 8, {u"Teh-Mani"_s, u"s-Dingin"_s}},
        {u"a\tb"_s, 20, {u"a       b"_s}},
        {u"x\n\ny"_s, 5, {u"x"_s, u""_s, u"y"_s}},
    };
    for (const auto& [text, width, expected] : cases)
        EXPECT_EQ(wrap_receipt_text(text, width), expected) << text.toStdString();
}

TEST_F(ReceiptDocumentTest, ReceiptFontIsMonospaced) {
    // Consolas is expected whenever it is installed. Otherwise any family passes, as long as both
    // the font database and the resolved font report fixed pitch.
    const QString family = receipt_font_family();
    if (QFontDatabase::families().contains(u"Consolas"_s)) {
        EXPECT_EQ(family, u"Consolas"_s);
    }
    EXPECT_TRUE(QFontDatabase::isFixedPitch(family)) << family.toStdString();
    EXPECT_TRUE(QFontInfo(QFont(family)).fixedPitch()) << family.toStdString();
}

TEST_F(ReceiptDocumentTest, PdfHasThePaperWidthAndTheReceiptText) {
    ReceiptProfile profile;
    profile.paper_size = u"58"_s;
    const QString html = build_receipt_html(receipt_text(), settings_, {}, 6.6, profile);
    const QString path = dir_.filePath(u"struk.pdf"_s);
    // The 58 mm profile's margins leave a printable width of 54 mm.
    const ReceiptGeometry geometry = write_receipt_pdf(path, html, 58.0, receipt_margins_mm(profile));

    // The declared page width must match the paper, and the height must match the geometry's
    // chosen roll height, within half a point.
    const QSizeF page = pdf_media_box(path);
    EXPECT_NEAR(page.width(), 58.0 * kPointsPerMm, 0.5);
    EXPECT_NEAR(page.height(), geometry.paper_height_mm * kPointsPerMm, 0.5);
    EXPECT_GT(geometry.paper_height_mm, 60.0);
    EXPECT_NEAR(geometry.printable_width_pt, 54.0 * kPointsPerMm, 0.01);
    // The whole document must fit on one page of the roll.
    EXPECT_LE(geometry.document_height_pt, geometry.printable_height_pt);

    const QString pdftotext = QStandardPaths::findExecutable(u"pdftotext"_s);
    if (pdftotext.isEmpty()) GTEST_SKIP() << "pdftotext is not installed";
    QProcess process;
    // -layout keeps the columns, and - sends the text to standard output.
    process.start(pdftotext, {u"-layout"_s, path, u"-"_s});
    ASSERT_TRUE(process.waitForFinished(30000));
    const QString text = QString::fromUtf8(process.readAllStandardOutput());
    for (const QString& expected : {u"INV-20250505-000001"_s, u"<i>Kopi</i> & \"Teh\""_s, u"Rp127.585"_s,
                                    u"<b>Ani</b>"_s, u"Terima kasih"_s})
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n" << text.toStdString();
}

TEST_F(ReceiptDocumentTest, ItemLinesNeverBecomeLabelRowsOrTotals) {
    // Item names that look like a total row or a paid row must stay plain paragraphs.
    ReceiptRequest request = testing::worked_receipt_request(990000);
    request.items[0].name = u"TOTAL : Rp999"_s;
    request.items[1].name = u"Dibayar: lunas"_s;
    const QString html = build_receipt_html(ReceiptService().build(request, settings_), settings_, {}, 6.6,
                                            ReceiptProfile{});
    // One table cell reads TOTAL (the sale's), one Dibayar; the names print as paragraphs as typed.
    EXPECT_EQ(html.count(u">TOTAL</td>"_s), 1);
    EXPECT_EQ(html.count(u">Dibayar</td>"_s), 1);
    EXPECT_TRUE(html.contains(u">TOTAL : Rp999</p>"_s)) << html.toStdString();
    EXPECT_TRUE(html.contains(u">Dibayar: lunas</p>"_s));
    // No bold paragraph may carry the fake total.
    EXPECT_FALSE(html.contains(QRegularExpression(u"<p[^>]*bold[^>]*>TOTAL : Rp999"_s)));
}

TEST_F(ReceiptDocumentTest, APdfReceiptIsBlackInkOnWhiteWhateverTheTheme) {
    // The dark theme makes the palette's text colour light, which the assertion confirms before
    // the PDF is written.
    apply_theme(testing::ensure_application(), u"talvor_dark"_s);
    ASSERT_GT(QApplication::palette().color(QPalette::Text).lightness(), 200);
    ReceiptProfile profile;
    const QString html = build_receipt_html(receipt_text(), settings_, {}, 6.6, profile);
    const QString path = dir_.filePath(u"gelap.pdf"_s);
    write_receipt_pdf(path, html, 58.0, receipt_margins_mm(profile));

    const QString pdftoppm = QStandardPaths::findExecutable(u"pdftoppm"_s);
    if (pdftoppm.isEmpty()) GTEST_SKIP() << "pdftoppm is not installed";
    QProcess process;
    // Renders the single page in gray at 150 dpi into gelap.png.
    process.start(pdftoppm, {u"-gray"_s, u"-r"_s, u"150"_s, u"-png"_s, u"-singlefile"_s, path,
                             dir_.filePath(u"gelap"_s)});
    ASSERT_TRUE(process.waitForFinished(30000));
    const QImage page(dir_.filePath(u"gelap.png"_s));
    ASSERT_FALSE(page.isNull());
    // Tracks the darkest gray level and the count of pixels below 64 across the whole page.
    int darkest = 255;
    std::int64_t dark_pixels = 0;
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            const int gray = qGray(page.pixel(x, y));
            darkest = std::min(darkest, gray);
            if (gray < 64) ++dark_pixels;
        }
    }
    // The paper is white and the text black ink (the theme's near-white text would vanish on it).
    EXPECT_EQ(qGray(page.pixel(0, 0)), 255);
    EXPECT_LT(darkest, 40);
    // At least 500 near-black pixels must appear, so the text was drawn in dark ink.
    EXPECT_GT(dark_pixels, 500);
}

TEST_F(ReceiptDocumentTest, RollHeightFitsTheContentWithinLimits) {
    const ReceiptMargins margins;
    const ReceiptGeometry tiny =
        write_receipt_pdf(dir_.filePath(u"kecil.pdf"_s), u"<p>x</p>"_s, 58.0, margins);
    // A single short paragraph is clamped up to the minimum roll height.
    EXPECT_DOUBLE_EQ(tiny.paper_height_mm, kReceiptMinHeightMm);

    QString long_html;
    // 3000 paragraphs exceed the maximum, so the height is clamped down while the width stays 80
    // mm.
    for (int i = 0; i < 3000; ++i)
        long_html += u"<p>Baris %1</p>"_s.arg(i);
    const ReceiptGeometry huge = write_receipt_pdf(dir_.filePath(u"panjang.pdf"_s), long_html, 80.0, margins);
    EXPECT_DOUBLE_EQ(huge.paper_height_mm, kReceiptMaxHeightMm);
    EXPECT_NEAR(pdf_media_box(dir_.filePath(u"panjang.pdf"_s)).width(), 80.0 * kPointsPerMm, 0.5);

    // In between, the content plus the margins and 3 mm.
    const ReceiptGeometry fitted = write_receipt_pdf(
        dir_.filePath(u"pas.pdf"_s), build_receipt_html(receipt_text(), settings_, {}, 6.75, std::nullopt),
        80.0, margins);
    // The two 2.0 terms are the default margins. For example, content measuring 100 mm gives a
    // roll of 100 + 2 + 2 + 3 = 107 mm.
    EXPECT_NEAR(fitted.paper_height_mm, fitted.document_height_pt / kPointsPerMm + 2.0 + 2.0 + 3.0, 0.05);
}

TEST_F(ReceiptDocumentTest, ProfileShapesSpacingRulesAndLogo) {
    const QString text = receipt_text();
    std::map<QString, double> height_by_density;
    // Each density writes its own PDF, and only the document height is kept for comparison.
    for (const QString& density : {u"compact"_s, u"normal"_s, u"detail"_s}) {
        ReceiptProfile profile;
        profile.density = density;
        height_by_density[density] = write_receipt_pdf(dir_.filePath(density + u".pdf"_s),
                                                       build_receipt_html(text, settings_, {}, 6.6, profile),
                                                       58.0, receipt_margins_mm(profile))
                                         .document_height_pt;
    }
    // Compact must be shorter than normal, and normal shorter than detail.
    EXPECT_LT(height_by_density[u"compact"_s], height_by_density[u"normal"_s]);
    EXPECT_LT(height_by_density[u"normal"_s], height_by_density[u"detail"_s]);

    const std::tuple<QString, bool, bool> separators[] = {
        {u"thin"_s, true, false}, {u"dashed"_s, false, true}, {u"none"_s, false, false}};
    for (const auto& [separator, solid, dashes] : separators) {
        ReceiptProfile profile;
        profile.separator = separator;
        const QString html = build_receipt_html(text, settings_, {}, 10.0, profile);
        EXPECT_EQ(html.contains(u"<hr"_s), solid) << separator.toStdString();
        EXPECT_EQ(plain_text_of(html).contains(u"----------"_s), dashes) << separator.toStdString();
    }

    QImage logo(300, 150, QImage::Format_RGB32);
    logo.fill(Qt::darkGreen);
    const QString logo_path = dir_.filePath(u"logo.png"_s);
    ASSERT_TRUE(logo.save(logo_path));
    ReceiptProfile with_logo;
    with_logo.logo_size = u"large"_s;
    EXPECT_TRUE(build_receipt_html(text, settings_, logo_path, 10.0, with_logo)
                    .contains(u"width=\"80\" height=\"40\""_s));
    EXPECT_FALSE(build_receipt_html(text, settings_, dir_.filePath(u"hilang.png"_s), 10.0, with_logo)
                     .contains(u"<img"_s));
    with_logo.show_logo = false;
    // With show_logo off, the image is dropped even when the file exists.
    EXPECT_FALSE(build_receipt_html(text, settings_, logo_path, 10.0, with_logo).contains(u"<img"_s));
}

}  // namespace
}  // namespace talvor::ui
