/*
 * Checks the theme and the shared widgets built on it. apply_theme resolves every name to
 * talvor_dark and installs the style sheet, palette and "theme_mode" property, and the tests check
 * its pass over ThemeAware widgets. Rendered pixels are measured to show chosen buttons and
 * unchecked boxes stand out. Further tests pin token lookup, the mapping of status texts to badge
 * tones and of button texts to icons, and how RupiahLineEdit and CurrencyLabel handle money. The
 * rest cover BaseDialog's size floor and footer, and the DetailDrawer's placement and Escape
 * handling.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "support/ui_application.h"
#include "ui/styles/icons.h"
#include "ui/styles/theme.h"
#include "ui/widgets/base_button.h"
#include "ui/widgets/base_dialog.h"
#include "ui/widgets/currency_label.h"
#include "ui/widgets/detail_drawer.h"
#include "ui/widgets/rupiah_line_edit.h"
#include "ui/widgets/status_badge.h"
#include "utils/money.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

class ThemeWidgetsTest : public ::testing::Test {
  protected:
    // Every widget needs the application to exist first, so it is created before each test.
    void SetUp() override { testing::ensure_application(); }
};

TEST_F(ThemeWidgetsTest, EveryThemeNameResolvesToTalvorDarkAndIsApplied) {
    auto& app = testing::ensure_application();
    for (const QString& name :
         {u"graphite"_s, u"emerald"_s, u"premium_blue"_s, u""_s, u"neon"_s, u"talvor_dark"_s}) {
        SCOPED_TRACE(name.toStdString());
        // Both are reset each time, so every check below proves that this call set them, not an
        // earlier iteration.
        app.setStyleSheet({});
        app.setProperty("theme_mode", {});
        EXPECT_EQ(apply_theme(app, name), u"talvor_dark"_s);
        EXPECT_EQ(app.property("theme_mode").toString(), u"talvor_dark"_s);
        EXPECT_EQ(get_current_theme_mode(), u"talvor_dark"_s);
        // "#91A973" is the accent token value, also checked in TokensAreReachableByName.
        EXPECT_TRUE(app.styleSheet().contains(u"#91A973"_s));
        EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(u"#0A0C0D"_s));
        EXPECT_EQ(QApplication::palette().color(QPalette::Highlight), QColor(u"#34412D"_s));
    }
    // display_name maps an old theme name to the talvor_dark title as well.
    EXPECT_EQ(ThemeManager::display_name(u"graphite"_s), u"TALVOR Dark"_s);
    // No placeholder may survive into the style sheet.
    EXPECT_FALSE(app.styleSheet().contains(u"%{"_s));
}

// A theme hook that deletes another widget, as a page rebuilding its rows may.
class DeletingWidget : public QWidget, public ThemeAware {
  public:
    // A QPointer, so deleting a victim that is already gone becomes delete of nullptr, which does
    // nothing.
    QPointer<QWidget> victim;
    // Shared counter, which must be set before any theme pass reaches this widget.
    int* calls = nullptr;
    void apply_theme(const QString&) override {
        ++*calls;
        delete victim.data();
    }
};

TEST_F(ThemeWidgetsTest, AThemeHookThatDeletesWidgetsDoesNotEndTheThemePass) {
    auto& app = testing::ensure_application();
    int calls = 0;
    auto* first = new DeletingWidget;
    auto* second = new DeletingWidget;
    first->calls = second->calls = &calls;
    // Each targets the other, so whichever hook runs first deletes the widget the pass would have
    // visited next.
    first->victim = second;
    second->victim = first;
    // These observe which of the two survived, so the cleanup deletes only the live one.
    const QPointer<QWidget> first_alive(first);
    const QPointer<QWidget> second_alive(second);
    apply_theme(app, u"talvor_dark"_s);
    // Whichever ran first deleted the other, which was then skipped.
    EXPECT_EQ(calls, 1);
    // For the widget already deleted, data() is null and this delete does nothing.
    delete first_alive.data();
    delete second_alive.data();
}

TEST_F(ThemeWidgetsTest, TheDrawerRestylesItsRowsWithoutReplacingThem) {
    auto& app = testing::ensure_application();
    QWidget window;
    window.resize(900, 600);
    DetailDrawer drawer(u"Detail Member"_s, &window);
    drawer.set_rows({{u"Nama"_s, u"Bu Sari"_s}, {u"Telepon"_s, u"0812****89"_s}});
    window.show();
    drawer.show_for(&window);
    // QPointers, so any label the theme pass deleted and rebuilt would show up as null.
    QList<QPointer<QLabel>> labels;
    for (QLabel* label : drawer.findChildren<QLabel*>())
        labels << label;
    ASSERT_GE(labels.size(), 5);
    // Applied twice, so a rebuild on the second pass would also be caught.
    apply_theme(app, u"talvor_dark"_s);
    apply_theme(app, u"talvor_dark"_s);
    for (const QPointer<QLabel>& label : labels)
        EXPECT_FALSE(label.isNull());
    // The rows given to set_rows are still the two rows after restyling.
    EXPECT_EQ(drawer.rows().size(), 2u);
}

// The largest difference in lightness between `reference` and any pixel of `area` in `image`.
int strongest_contrast(const QImage& image, const QRect& area, const QColor& reference) {
    int strongest = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            strongest = std::max(strongest, std::abs(image.pixelColor(x, y).lightness() - reference.lightness()));
    }
    return strongest;
}

TEST_F(ThemeWidgetsTest, TheChosenButtonAndAnUncheckedBoxStandOutOnTheTheme) {
    auto& app = testing::ensure_application();
    apply_theme(app, u"talvor_dark"_s);
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* chosen = new QPushButton(u"Cash  F6"_s, &host);
    auto* other = new QPushButton(u"QRIS  F7"_s, &host);
    auto* box = new QCheckBox(u"Logo toko"_s, &host);
    for (QPushButton* button : {chosen, other}) {
        button->setCheckable(true);
        // NoFocus keeps a focus frame from changing the pixels compared below.
        button->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(button);
    }
    chosen->setChecked(true);
    layout->addWidget(box);
    host.resize(240, 160);
    host.show();
    // Lets layout and style polishing happen before grab renders the widgets.
    QApplication::processEvents();

    const QImage on = chosen->grab().toImage();
    const QImage off = other->grab().toImage();
    // 8 px in from the right edge at mid height, a point inside each button but away from its
    // text.
    const QPoint inside(on.width() - 8, on.height() / 2);
    // The chosen and unchosen buttons must differ by at least 20 lightness at the same spot.
    EXPECT_GE(std::abs(on.pixelColor(inside).lightness() - off.pixelColor(inside).lightness()), 20);

    const QImage unchecked = box->grab().toImage();
    const QColor background = QApplication::palette().color(QPalette::Window);
    // The indicator sits at the left; its frame must read against the page.
    EXPECT_GE(strongest_contrast(unchecked, QRect(0, 0, 22, unchecked.height()), background), 60);
}

TEST_F(ThemeWidgetsTest, ApplyingTheThemeRestylesThemeAwareWidgets) {
    auto& app = testing::ensure_application();
    BaseButton button(u"Simpan"_s, u"primary"_s);
    // Cleared, so the style sheet checked below can only have come from the theme pass.
    button.setStyleSheet({});
    // "emerald" resolves to talvor_dark, yet the pass still restyles every ThemeAware widget.
    apply_theme(app, u"emerald"_s);
    EXPECT_TRUE(button.styleSheet().contains(u"kind=\"primary\""_s));
    EXPECT_EQ(button.property("kind").toString(), u"primary"_s);
}

TEST_F(ThemeWidgetsTest, TokensAreReachableByName) {
    const ThemeTokens& tokens = get_theme();
    EXPECT_EQ(tokens.value(u"accent"_s), u"#91A973"_s);
    EXPECT_EQ(tokens.value(u"disabled_text"_s), u"#8A9095"_s);
    EXPECT_EQ(tokens.value(u"sidebar_button"_s), u"transparent"_s);
    // "transparent" parses to a colour with alpha 0.
    EXPECT_EQ(tokens.color(u"sidebar_button"_s).alpha(), 0);
    // An unknown name gives nullopt rather than an empty string.
    EXPECT_EQ(tokens.value(u"nope"_s), std::nullopt);
    const QStringList names = ThemeTokens::token_names();
    // Exactly 42 names, all distinct, and each one must parse as a valid colour.
    EXPECT_EQ(names.size(), 42);
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), 42);
    for (const QString& name : names)
        EXPECT_TRUE(tokens.color(name).isValid()) << name.toStdString();
}

TEST_F(ThemeWidgetsTest, StatusTextsMapToTones) {
    const std::pair<QString, QString> cases[] = {
        {u"LUNAS"_s, u"success"_s},     {u"BELUM DIBAYAR"_s, u"warning"_s},
        {u"Nonaktif"_s, u"error"_s},    {u"Sesi opname"_s, u"info"_s},
        {u"Aktif"_s, u"success"_s},     {u"Dibatalkan"_s, u"error"_s},
        {u"Stok Habis"_s, u"error"_s},  {u"Stok Menipis"_s, u"warning"_s},
        {u"Draft"_s, u"warning"_s},     {u"Dibayar Sebagian"_s, u"warning"_s},
        {u"Posted"_s, u"success"_s},    {u"Lebih"_s, u"success"_s},
        {u"Diproses"_s, u"info"_s},     {u"Terlambat"_s, u"warning"_s},
        {u"Gagal kirim"_s, u"error"_s}, {u"OPEN"_s, u"neutral"_s},
        {u""_s, u"neutral"_s},
    };
    for (const auto& [text, tone] : cases)
        EXPECT_EQ(tone_for_status(text), tone) << text.toStdString();

    // Tone aliases collapse onto four tones, and an unrecognised tone becomes neutral.
    EXPECT_EQ(normalize_tone(u"active"_s), u"success"_s);
    EXPECT_EQ(normalize_tone(u"danger"_s), u"error"_s);
    EXPECT_EQ(normalize_tone(u"purple"_s), u"neutral"_s);
    // The alias "active" is normalised to success, and the badge's style sheet carries the success
    // colour.
    StatusBadge badge(u"LUNAS"_s, u"active"_s);
    EXPECT_EQ(badge.tone(), u"success"_s);
    EXPECT_TRUE(badge.styleSheet().contains(get_theme().success));
    badge.set_status(u"Nonaktif"_s, u"danger"_s);
    EXPECT_EQ(badge.tone(), u"error"_s);
    EXPECT_TRUE(badge.styleSheet().contains(get_theme().danger_bg));
}

TEST_F(ThemeWidgetsTest, ActionIconsAreInferredFromButtonTexts) {
    const std::pair<QString, QString> cases[] = {
        {u"Batalkan Hold"_s, u"delete"_s},  // first rule wins over "batal"
        {u"Hapus Produk"_s, u"delete"_s},
        {u"Buat Database Baru"_s, u"add"_s},
        {u"Catat Pengeluaran"_s, u"add"_s},
        {u"Ubah Harga"_s, u"edit"_s},
        {u"Lihat Struk"_s, u"detail"_s},
        {u"Cari"_s, u"search"_s},
        {u"Muat Ulang"_s, u"refresh"_s},
        {u"Cetak Struk"_s, u"print"_s},
        {u"Ekspor CSV"_s, u"export"_s},
        {u"Konfirmasi dan Proses Retur"_s, u"save"_s},
        {u"Tutup"_s, u"close"_s},
        {u"Batal"_s, u"close"_s},
        {u"Login"_s, u""_s},
    };
    // An empty result, as for "Login", means the button gets no inferred icon.
    for (const auto& [text, icon] : cases)
        EXPECT_EQ(infer_action_icon(text), icon) << text.toStdString();

    EXPECT_EQ(BaseButton(u"Batalkan Hold"_s).icon_name(), u"delete"_s);
    // An icon named in the third argument wins over the one inferred from the text.
    EXPECT_EQ(BaseButton(u"Batal"_s, u"secondary"_s, u"info"_s).icon_name(), u"info"_s);
    // An unknown kind falls back to secondary.
    EXPECT_EQ(BaseButton(u"X"_s, u"weird"_s).kind(), u"secondary"_s);
    EXPECT_EQ(icon_file_name(u"products"_s), u"box"_s);
    EXPECT_EQ(icon_file_name(u"Barcode"_s), u"barcode"_s);
    // A name with no icon file yields a null icon.
    EXPECT_TRUE(themed_icon(u"no-such-icon"_s).isNull());
}

TEST_F(ThemeWidgetsTest, RupiahFieldRegroupsTypedDigits) {
    struct Case {
        QString typed;
        QString shown;
        Rupiah value;
    };
    // Non-digits are dropped, and digits are regrouped with dots every three from the right. In
    // "1.2,3" the dot is ignored and the comma opens the decimal part, where the 3 is refused. The
    // largest amount shown is 999.999.999.999.999. For "10000000000000001", fifteen digits fill
    // 100.000.000.000.000, and both the sixteenth 0 and the final 1 are refused.
    const Case cases[] = {
        {u"1a2b500"_s, u"12.500"_s, 12500},
        {u"1000000"_s, u"1.000.000"_s, 1000000},
        {u"abc"_s, u""_s, 0},
        {u"007"_s, u"7"_s, 7},
        {u"0"_s, u"0"_s, 0},
        {u"1.2,3"_s, u"12,"_s, 12},  // after the decimal comma only zeros are taken
        {u"999999999999"_s, u"999.999.999.999"_s, 999999999999},
        // Typing stops at the largest amount: the digit that would pass it is refused, whatever follows.
        {u"999999999999999"_s, u"999.999.999.999.999"_s, kMaxRupiahAmount},
        {u"9999999999999999999"_s, u"999.999.999.999.999"_s, kMaxRupiahAmount},
        {u"10000000000000001"_s, u"100.000.000.000.000"_s, 100'000'000'000'000},
        {u"123456789012345678901234"_s, u"123.456.789.012.345"_s, 123'456'789'012'345},
        // Leading zeros carry no value and do not count.
        {u"0000012345678901234567"_s, u"123.456.789.012.345"_s, 123'456'789'012'345},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        RupiahLineEdit edit;
        // The spy shows that the value signal fired and that its last report matches the field's
        // value.
        QSignalSpy spy(&edit, &RupiahLineEdit::valueChanged);
        QTest::keyClicks(&edit, c.typed);
        EXPECT_EQ(edit.text(), c.shown);
        EXPECT_EQ(edit.value(), c.value);
        // ASSERT, so last() is never called on an empty spy.
        ASSERT_FALSE(spy.isEmpty());
        EXPECT_EQ(spy.last().at(0).toLongLong(), c.value);
    }
}

TEST_F(ThemeWidgetsTest, RupiahFieldKeepsTheCaretAmongItsDigits) {
    RupiahLineEdit edit;
    edit.set_value(12500);
    ASSERT_EQ(edit.text(), u"12.500"_s);
    edit.setCursorPosition(2);  // after "12"
    QTest::keyClicks(&edit, u"3"_s);
    EXPECT_EQ(edit.text(), u"123.500"_s);
    // The caret stays right after the digit just typed, even though the dot moved: "123.500" with
    // the caret at 3.
    EXPECT_EQ(edit.cursorPosition(), 3);

    edit.setCursorPosition(0);
    QTest::keyClicks(&edit, u"9"_s);
    // Typing at the front adds a new group separator, and the caret ends just after the 9.
    EXPECT_EQ(edit.text(), u"9.123.500"_s);
    EXPECT_EQ(edit.cursorPosition(), 1);

    // Emptying the field reports 0.
    QSignalSpy spy(&edit, &RupiahLineEdit::valueChanged);
    // A single-digit amount with the caret at the end, so one Backspace empties the field.
    edit.set_value(5);
    edit.end(false);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), u""_s);
    ASSERT_FALSE(spy.isEmpty());
    EXPECT_EQ(spy.last().at(0).toLongLong(), 0);

    // No value shows "0" rather than an empty field.
    edit.set_value(std::nullopt);
    EXPECT_EQ(edit.text(), u"0"_s);
    edit.set_value(1234567);
    EXPECT_EQ(edit.text(), u"1.234.567"_s);
    // An amount past the largest one leaves the field as it was.
    edit.setText(u"123456789012345678901234"_s);
    EXPECT_EQ(edit.text(), u"1.234.567"_s);
    EXPECT_EQ(edit.value(), 1234567);
    EXPECT_EQ(edit.placeholderText(), u"Rp0"_s);
}

// One money format on every screen: the one rupiah() writes.
TEST_F(ThemeWidgetsTest, CurrencyLabelWritesMoneyAsEveryScreenDoes) {
    CurrencyLabel label;
    // The label delegates to the same formatting as rupiah(), so both render 1500 as "Rp1.500".
    label.set_value(Rupiah{1500});
    EXPECT_EQ(label.text(), rupiah(1500));
    EXPECT_EQ(label.text(), u"Rp1.500"_s);
    // 2499.5 lies halfway between 2499 and 2500 and goes to the even one, 2500.
    label.set_value(QVariant(2499.5));  // half to even
    EXPECT_EQ(label.text(), u"Rp2.500"_s);
    label.set_value(Rupiah{-7500});
    EXPECT_EQ(label.text(), rupiah(-7500));
    // format takes the prefix as its first argument, so "IDR" with 0 gives "IDR0".
    EXPECT_EQ(CurrencyLabel::format(u"IDR"_s, 0), u"IDR0"_s);
}

TEST_F(ThemeWidgetsTest, DialogSizesStayWithinTheirFloorAndDecorateButtons) {
    BaseDialog dialog(u"Contoh"_s);
    // A request below the floor is raised to 360 by 320.
    dialog.set_responsive_size(100, 100);
    EXPECT_EQ(dialog.size(), QSize(360, 320));
    auto* row = new QHBoxLayout();
    auto* save = new QPushButton(u"&Simpan"_s);
    row->addWidget(save);
    dialog.add_action_bar(row);
    // add_action_bar moves the row's widgets into a frame named DialogFooter.
    EXPECT_EQ(dialog.findChild<QFrame*>(u"DialogFooter"_s), save->parentWidget());
    dialog.show();
    // The '&' mnemonic marker is dropped, so "&Simpan" gives "Simpan" for both the accessible name
    // and the tool tip.
    EXPECT_EQ(save->accessibleName(), u"Simpan"_s);
    EXPECT_EQ(save->toolTip(), u"Simpan"_s);
    dialog.close();
}

TEST_F(ThemeWidgetsTest, DrawerFloatsOnTheRightAndClosesWithEscape) {
    QWidget window;
    window.resize(1280, 720);
    auto* page = new QWidget(&window);
    // No parent given; show_for reparents the drawer to the top-level window of the widget passed
    // in.
    DetailDrawer drawer(u"Detail"_s);
    drawer.set_rows({{u"Nama"_s, u"<b>Kopi</b>"_s}, {u"Harga"_s, u"Rp5.000"_s}});
    window.show();
    drawer.show_for(page);
    ASSERT_TRUE(drawer.isVisible());
    EXPECT_EQ(drawer.parentWidget(), &window);
    bool markup_shown_as_text = false;
    for (auto* label : drawer.findChildren<QLabel*>()) {
        // Markup in a row value must stay literal text, never rendered as rich text.
        if (label->text() == u"<b>Kopi</b>"_s) markup_shown_as_text = label->textFormat() == Qt::PlainText;
    }
    EXPECT_TRUE(markup_shown_as_text);
    // At 1280 by 720 the drawer is 400 wide, 10 px from the right and top edges, and 720 - 20 =
    // 700 tall.
    EXPECT_EQ(drawer.geometry(), QRect(1280 - 400 - 10, 10, 400, 700));

    window.resize(700, 300);
    // After the resize it shrinks to 320 wide, and its height stays 320 even though the window is
    // only 300 tall.
    EXPECT_EQ(drawer.geometry(), QRect(700 - 320 - 10, 10, 320, 320));

    QSignalSpy closed(&drawer, &DetailDrawer::closed);
    // Escape hides the drawer and emits closed exactly once.
    QTest::keyClick(&drawer, Qt::Key_Escape);
    EXPECT_FALSE(drawer.isVisible());
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(drawer.close_button()->toolTip(), u"Tutup detail (Esc)"_s);
}

}  // namespace
}  // namespace talvor::ui
