/*
 * Tests the receipt profile layer in four groups. Line filtering hides a group of receipt lines
 * for each show_* switch that is off. The geometry helpers turn paper, custom width and margins
 * into a character width, a paper width, a printable width and a font size. Validation returns a
 * list of messages, and a set of functions stores, normalizes and picks profiles kept as JSON in
 * the settings map. kReceipt is the shared sample receipt: each filter test runs it through
 * filter_receipt_lines and uses dropped_lines to list what went missing.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <algorithm>

#include "models/settings_model.h"
#include "services/receipt_profiles.h"
#include "services/receipt_service.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::testing {
namespace {

// Starts from the default settings and adds the store identity and a two-line footer, so the
// store, address, phone and footer switches each have a line to match.
SettingsMap shop_settings() {
    SettingsMap settings = SettingsModel::default_settings();
    settings[u"store_name"_s] = u"TALVOR STORE"_s;
    settings[u"store_address"_s] = u"Jl. Merdeka 1"_s;
    settings[u"store_phone"_s] = u"0265-123456"_s;
    settings[u"receipt_footer"_s] = u"Terima kasih\nBarang yang dibeli tidak dapat ditukar"_s;
    return settings;
}

// Only paper size, custom width and the left and right margins are set; the top and bottom margins
// and every switch keep the ReceiptProfile defaults.
ReceiptProfile profile_on_paper(const QString& paper, double custom_width = 58.0, double margin = 2.0) {
    ReceiptProfile profile;
    profile.paper_size = paper;
    profile.custom_width_mm = custom_width;
    profile.margin_left_mm = profile.margin_right_mm = margin;
    return profile;
}

// A receipt with every kind of line a switch can hide, including an item whose name starts like a
// label, which must never be dropped.
const QStringList kReceipt = {
    u"================================"_s,
    u"          TALVOR STORE          "_s,
    u"         Jl. Merdeka 1          "_s,
    u"          0265-123456           "_s,
    u"================================"_s,
    u""_s,
    u"Invoice : INV-20250505-000001"_s,
    u"Tanggal : 05-05-2025 14:30 WIB"_s,
    u"Kasir   : ADMIN"_s,
    u""_s,
    u"Promo Susu 1L"_s,
    u"3 pcs x 9.000"_s,
    u""_s,
    u"--------------------------------"_s,
    u"SUBTOTAL REGULER: Rp140.000"_s,
    u"HEMAT MEMBER    : -Rp3.000"_s,
    u"SUBTOTAL MEMBER : Rp137.000"_s,
    u"PROMO OTOMATIS  : -Rp2.700"_s,
    u"SETELAH PROMO   : Rp134.300"_s,
    u"SUBTOTAL: Rp134.300"_s,
    u"DISKON  : -Rp6.715"_s,
    u"TOTAL   : Rp127.585"_s,
    u"Pembayaran:"_s,
    u"  Tunai      Rp100.000"_s,
    u"  Hutang     Rp27.000"_s,
    u"Poin       Rp585"_s,
    u"Dibayar : Rp100.000"_s,
    u"Total Hutang : Rp27.000"_s,
    u"Sisa Hutang  : Rp27.000"_s,
    u"Kembali : Rp20.000"_s,
    u"Pelanggan : Siti"_s,
    u"Status    : SEBAGIAN"_s,
    u""_s,
    u"Member       : Budi Santoso"_s,
    u"Poin Sebelum : 1.250"_s,
    u"Poin Dipakai : 585"_s,
    u"Poin +       : 12"_s,
    u"Total Poin   : 677"_s,
    u"--------------------------------"_s,
    u""_s,
    u"          Terima kasih          "_s,
    u"Barang yang dibeli tidak dapat ditukar"_s,
    u"  TALVOR POS · TALVOR Systems   "_s,
    u""_s,
    u"================================"_s,
};

// Filtering only removes lines and keeps their order, so walking kReceipt and the kept list
// together shows what was removed: a sample line that differs from the next kept line was dropped.
// Lines are returned trimmed, so expectations ignore the centring spaces. For example, if the
// store name is removed, kept[k] at that point is the address line, so "TALVOR STORE" is recorded
// and k does not advance.
QStringList dropped_lines(const QStringList& kept) {
    QStringList dropped;
    qsizetype k = 0;
    for (const QString& line : kReceipt) {
        if (k < kept.size() && kept[k] == line)
            ++k;
        else
            dropped << line.trimmed();
    }
    return dropped;
}

// First checks that a default profile keeps the whole sample. Then each switch is turned off on
// its own, and the test checks that exactly the listed lines are dropped, in receipt order.
TEST(ReceiptProfileFilterTest, EachSwitchDropsItsLinesOnly) {
    struct Case {
        // A pointer to a bool member lets one loop turn off any switch of a fresh profile.
        bool ReceiptProfile::*field;
        QStringList dropped;
    };
    const Case cases[] = {
        {&ReceiptProfile::show_store_name, {u"TALVOR STORE"_s}},
        {&ReceiptProfile::show_store_address, {u"Jl. Merdeka 1"_s}},
        {&ReceiptProfile::show_store_phone, {u"0265-123456"_s}},
        {&ReceiptProfile::show_invoice, {u"Invoice : INV-20250505-000001"_s}},
        {&ReceiptProfile::show_date, {u"Tanggal : 05-05-2025 14:30 WIB"_s}},
        {&ReceiptProfile::show_operator, {u"Kasir   : ADMIN"_s}},
        {&ReceiptProfile::show_subtotal,
         {u"SUBTOTAL REGULER: Rp140.000"_s, u"SUBTOTAL MEMBER : Rp137.000"_s, u"SUBTOTAL: Rp134.300"_s}},
        {&ReceiptProfile::show_discount,
         {u"HEMAT MEMBER    : -Rp3.000"_s, u"PROMO OTOMATIS  : -Rp2.700"_s, u"DISKON  : -Rp6.715"_s}},
        {&ReceiptProfile::show_points,
         {u"Poin       Rp585"_s, u"Poin Sebelum : 1.250"_s, u"Poin Dipakai : 585"_s, u"Poin +       : 12"_s,
          u"Total Poin   : 677"_s}},
        {&ReceiptProfile::show_payment, {u"Pembayaran:"_s, u"Status    : SEBAGIAN"_s}},
        {&ReceiptProfile::show_paid, {u"Dibayar : Rp100.000"_s}},
        {&ReceiptProfile::show_change, {u"Kembali : Rp20.000"_s}},
        {&ReceiptProfile::show_debt,
         {u"Total Hutang : Rp27.000"_s, u"Sisa Hutang  : Rp27.000"_s, u"Pelanggan : Siti"_s}},
        {&ReceiptProfile::show_footer, {u"Terima kasih"_s, u"Barang yang dibeli tidak dapat ditukar"_s}},
        {&ReceiptProfile::show_branding, {u"TALVOR POS · TALVOR Systems"_s}},
    };
    const SettingsMap settings = shop_settings();
    EXPECT_EQ(filter_receipt_lines(kReceipt, settings, ReceiptProfile{}), kReceipt);
    for (const Case& c : cases) {
        ReceiptProfile profile;
        // Only this one switch is false; every other field keeps its default, so the drops come
        // from this switch alone.
        profile.*c.field = false;
        // The expected lines are streamed so that a failure names the case. Note that show_payment
        // removes "Pembayaran:" and the status, while the indented Tunai and Hutang rows stay.
        EXPECT_EQ(dropped_lines(filter_receipt_lines(kReceipt, settings, profile)), c.dropped)
            << c.dropped.join(u'|').toStdString();
    }
}

// Even with all fifteen switches off, the TOTAL row, both item lines and the member name line
// remain. So does "Promo Susu 1L", although it starts like the "PROMO OTOMATIS" label.
TEST(ReceiptProfileFilterTest, TotalAndItemsSurviveEverySwitchOff) {
    ReceiptProfile profile;
    for (bool ReceiptProfile::*field :
         {&ReceiptProfile::show_store_name, &ReceiptProfile::show_store_address,
          &ReceiptProfile::show_store_phone, &ReceiptProfile::show_invoice, &ReceiptProfile::show_date,
          &ReceiptProfile::show_operator, &ReceiptProfile::show_subtotal, &ReceiptProfile::show_discount,
          &ReceiptProfile::show_points, &ReceiptProfile::show_payment, &ReceiptProfile::show_paid,
          &ReceiptProfile::show_change, &ReceiptProfile::show_debt, &ReceiptProfile::show_footer,
          &ReceiptProfile::show_branding})
        profile.*field = false;
    const QStringList kept = filter_receipt_lines(kReceipt, shop_settings(), profile);
    EXPECT_TRUE(kept.contains(u"TOTAL   : Rp127.585"_s));
    EXPECT_TRUE(kept.contains(u"Promo Susu 1L"_s));
    EXPECT_TRUE(kept.contains(u"3 pcs x 9.000"_s));
    EXPECT_TRUE(kept.contains(u"Member       : Budi Santoso"_s));
}

// receipt_item_lines marks the block after the first blank line, up to the next blank, as item
// lines, even when a line there looks like a label ("Dibayar: Rp1", "TOTAL : Rp9"). So turning off
// show_paid and show_date removes only the leading Tanggal line.
TEST(ReceiptProfileFilterTest, AnItemNamedLikeALabelIsAnItemLine) {
    const QStringList lines{u"Tanggal : 05-05-2025 14:30 WIB"_s, u""_s,          u"Dibayar: Rp1"_s,
                            u"1 pcs x 1.000"_s,                 u"TOTAL : Rp9"_s, u"2 x 500"_s,
                            u""_s,                              u"TOTAL   : Rp2.000"_s};
    EXPECT_EQ(receipt_item_lines(lines),
              (std::vector<bool>{false, false, true, true, true, true, false, false}));
    // A quantity line is "count unit x price"; the unit may span several words, as in "dus isi
    // 40". A label row with a colon is not one.
    EXPECT_FALSE(is_receipt_quantity_line(u"TOTAL   : Rp2.000"_s));
    EXPECT_TRUE(is_receipt_quantity_line(u"12 dus isi 40 x 55.000"_s));
    ReceiptProfile profile;
    profile.show_paid = false;
    profile.show_date = false;
    EXPECT_EQ(filter_receipt_lines(lines, shop_settings(), profile), lines.mid(1));
}

// Traced cases: 58 mm paper with 2 mm margins leaves 54 mm and 32 characters, and 80 mm leaves 76
// mm and 42 characters. A custom 200 mm is clamped to 120 mm and the 48-character maximum. A
// custom 30 mm is raised to 40 mm and the 24-character minimum.
TEST(ReceiptProfileGeometryTest, WidthsFollowThePaper) {
    struct Case {
        ReceiptProfile profile;
        int chars;
        double paper;
        double printable;
    };
    // Margins of 15 mm are clamped to 10 mm each, so 70 − 20 = 50 mm printable and 29 characters.
    ReceiptProfile wide_margins = profile_on_paper(u"custom"_s, 70.0, 15.0);
    const Case cases[] = {
        {profile_on_paper(u"58"_s), 32, 58.0, 54.0},
        {profile_on_paper(u"80"_s), 42, 80.0, 76.0},
        {profile_on_paper(u"custom"_s, 70.0), 39, 70.0, 66.0},
        {profile_on_paper(u"custom"_s, 200.0), 48, 120.0, 116.0},
        {profile_on_paper(u"custom"_s, 30.0), 24, 40.0, 36.0},
        // Margins are kept within 0 to 10 mm.
        {wide_margins, 29, 70.0, 50.0},
    };
    const SettingsMap settings = shop_settings();
    for (const Case& c : cases) {
        // The trace shows the custom width, which is 58 for both fixed-paper cases; those two are
        // told apart by their expected values.
        SCOPED_TRACE(c.profile.custom_width_mm);
        EXPECT_EQ(receipt_width_chars(settings, c.profile), c.chars);
        EXPECT_DOUBLE_EQ(receipt_paper_width_mm(settings, c.profile), c.paper);
        EXPECT_DOUBLE_EQ(receipt_printable_width_mm(c.profile), c.printable);
    }

    // Without a profile the receipt_width setting decides, kept within 24 to 48.
    const std::pair<QString, std::pair<int, double>> without[] = {
        {u"32"_s, {32, 58.0}}, {u"36"_s, {36, 58.0}}, {u"37"_s, {37, 80.0}},
        {u"60"_s, {48, 80.0}}, {u"10"_s, {24, 58.0}}, {u"lebar"_s, {32, 58.0}},
    };
    // With no profile, a numeric receipt_width is clamped to 24..48 and a non-number such as
    // "lebar" falls back to 32. Up to 36 characters means 58 mm paper; from 37 on it means 80 mm.
    for (const auto& [width, expected] : without) {
        SettingsMap plain = settings;
        plain[u"receipt_width"_s] = width;
        EXPECT_EQ(receipt_width_chars(plain, std::nullopt), expected.first) << width.toStdString();
        EXPECT_DOUBLE_EQ(receipt_paper_width_mm(plain, std::nullopt), expected.second) << width.toStdString();
    }
}

// For each text size, the 80 mm paper gets a slightly larger point size than 58 mm. The 1e-9
// tolerance only absorbs floating-point rounding.
TEST(ReceiptProfileGeometryTest, PrintTypeSizeByPaperAndTextSize) {
    const std::tuple<QString, QString, double> cases[] = {
        {u"58"_s, u"small"_s, 6.25}, {u"58"_s, u"normal"_s, 6.60}, {u"58"_s, u"large"_s, 7.00},
        {u"80"_s, u"small"_s, 6.40}, {u"80"_s, u"normal"_s, 6.75}, {u"80"_s, u"large"_s, 7.30},
    };
    for (const auto& [paper, size, points] : cases) {
        ReceiptProfile profile = profile_on_paper(paper);
        profile.text_size = size;
        EXPECT_NEAR(receipt_print_font_point_size(shop_settings(), profile), points, 1e-9)
            << paper.toStdString() << ' ' << size.toStdString();
    }
}

// A top margin of 12 plus a bottom margin of 10 is rejected as too tall. A custom 40 mm width with
// 8 mm side margins leaves 24 mm, below the 25 mm minimum. With 7.5 mm margins it leaves exactly
// 25 mm, which passes, so the bound is inclusive.
TEST(ReceiptProfileGeometryTest, Validation) {
    ReceiptProfile tall_margins = profile_on_paper(u"58"_s);
    tall_margins.margin_top_mm = 12.0;
    tall_margins.margin_bottom_mm = 10.0;
    EXPECT_EQ(validate_receipt_profile(tall_margins), QStringList{u"Total margin vertikal terlalu besar."_s});

    EXPECT_EQ(validate_receipt_profile(profile_on_paper(u"custom"_s, 40.0, 8.0)),
              QStringList{u"Printable width minimal 25 mm."_s});
    EXPECT_TRUE(validate_receipt_profile(profile_on_paper(u"custom"_s, 40.0, 7.5)).isEmpty());
}

TEST(ReceiptProfileStoreTest, BuiltInProfilesWhenNothingReadableIsStored) {
    // Empty text, text that is not JSON, an empty array and a lone object all fall back to the two
    // built-in profiles.
    for (const QString& stored : {u""_s, u"bukan json"_s, u"[]"_s, u"{\"id\":\"x\"}"_s}) {
        SettingsMap settings = shop_settings();
        settings[u"receipt_profiles"_s] = stored;
        const std::vector<ReceiptProfile> profiles = load_receipt_profiles(settings);
        ASSERT_EQ(profiles.size(), 2u) << stored.toStdString();
        EXPECT_EQ(profiles[0].id, u"58mm_compact"_s);
        EXPECT_EQ(profiles[0].density, u"compact"_s);
        EXPECT_EQ(profiles[0].text_size, u"small"_s);
        EXPECT_EQ(profiles[1].id, u"80mm_standard"_s);
        EXPECT_EQ(active_receipt_profile(settings).id, u"58mm_compact"_s);
    }

    // With nothing stored, a receipt_width of 42 makes the 80 mm built-in the active profile, and
    // the receipt_show_logo setting "0" carries over into show_logo.
    SettingsMap wide = shop_settings();
    wide[u"receipt_width"_s] = u"42"_s;
    wide[u"receipt_show_logo"_s] = u"0"_s;
    const ReceiptProfile active = active_receipt_profile(wide);
    EXPECT_EQ(active.id, u"80mm_standard"_s);
    EXPECT_FALSE(active.show_logo);
}

// Each stored field has the wrong type or an unknown value. A numeric id becomes text, a
// 70-character name is cut to 60, and an unknown paper becomes "58". An unknown density becomes
// "normal", text size is lower-cased, and an unknown separator becomes "thin". The string "0" and
// a JSON null both read as false, and a missing show_debt keeps its default of true. "3,5" with a
// decimal comma reads as 3.5, and an unreadable margin falls back to 2.0.
TEST(ReceiptProfileStoreTest, NormalizeReplacesInvalidValues) {
    const QJsonObject stored{
        {u"id"_s, 17},
        {u"name"_s, QString(70, u'N')},
        {u"paper_size"_s, u"A4"_s},
        {u"density"_s, u"rapat"_s},
        {u"text_size"_s, u"LARGE"_s},
        {u"separator"_s, u"tebal"_s},
        {u"show_logo"_s, u"0"_s},
        {u"show_change"_s, QJsonValue()},
        {u"margin_top_mm"_s, u"3,5"_s},
        {u"margin_left_mm"_s, u"lebar"_s},
    };
    const ReceiptProfile profile = normalize_receipt_profile(stored);
    EXPECT_EQ(profile.id, u"17"_s);
    EXPECT_EQ(profile.name, QString(60, u'N'));
    EXPECT_EQ(profile.paper_size, u"58"_s);
    EXPECT_EQ(profile.density, u"normal"_s);
    EXPECT_EQ(profile.text_size, u"large"_s);
    EXPECT_EQ(profile.separator, u"thin"_s);
    EXPECT_FALSE(profile.show_logo);
    EXPECT_FALSE(profile.show_change);
    EXPECT_TRUE(profile.show_debt);
    EXPECT_DOUBLE_EQ(profile.margin_top_mm, 3.5);
    EXPECT_DOUBLE_EQ(profile.margin_left_mm, 2.0);

    // A stored 58 mm profile without density or type size takes the compact template's.
    const ReceiptProfile bare =
        normalize_receipt_profile(QJsonObject{{u"paper_size"_s, u"58"_s}, {u"name"_s, u" "_s}});
    EXPECT_EQ(bare.density, u"compact"_s);
    EXPECT_EQ(bare.text_size, u"small"_s);
    EXPECT_EQ(bare.name, u"Profile Struk"_s);
    EXPECT_EQ(bare.id.size(), 32);
    EXPECT_FALSE(bare.is_default);
}

// Round trip with the two built-ins plus a custom profile. The serialized text must hold the
// non-ASCII name as written and contain no newline. Reading it back must give a list equal to the
// one written.
TEST(ReceiptProfileStoreTest, SerializedProfilesReadBackAndPickTheActiveOne) {
    std::vector<ReceiptProfile> profiles = default_receipt_profiles();
    ReceiptProfile custom = profile_on_paper(u"custom"_s, 70.0);
    custom.id = u"kasir-dua"_s;
    custom.name = u"Kasir Dua – Ü"_s;
    custom.show_change = false;
    profiles.push_back(custom);

    SettingsMap settings = shop_settings();
    settings[u"receipt_profiles"_s] = serialize_receipt_profiles(profiles);
    EXPECT_TRUE(settings[u"receipt_profiles"_s].contains(u"Kasir Dua – Ü"_s));
    EXPECT_FALSE(settings[u"receipt_profiles"_s].contains(u"\n"_s));
    EXPECT_EQ(load_receipt_profiles(settings), profiles);

    // A stored id that matches selects that profile. An empty or unknown id falls back to the
    // built-in default, 58mm_compact.
    const std::pair<QString, QString> choices[] = {
        {u"kasir-dua"_s, u"kasir-dua"_s}, {u""_s, u"58mm_compact"_s}, {u"hilang"_s, u"58mm_compact"_s}};
    for (const auto& [active, chosen] : choices) {
        settings[u"receipt_active_profile"_s] = active;
        EXPECT_EQ(active_receipt_profile(settings).id, chosen) << active.toStdString();
    }

    // Without any default the first profile is active.
    for (ReceiptProfile& profile : profiles)
        profile.is_default = false;
    // Rotating by two moves the custom profile, the third of three, to the front. With no default
    // and no active id, the first profile is chosen.
    std::rotate(profiles.begin(), profiles.begin() + 2, profiles.end());
    settings[u"receipt_profiles"_s] = serialize_receipt_profiles(profiles);
    settings[u"receipt_active_profile"_s] = QString();
    EXPECT_EQ(active_receipt_profile(settings).id, u"kasir-dua"_s);
}

// A row splits at the colon into a trimmed label and value, and "Pembayaran:" gives an empty
// value. The colonless "Poin       Rp585" is read as the "Poin Dipakai" row, with or without a
// minus sign. An unknown label, an indented payment row and an item name give no row.
TEST(ReceiptRowTest, LabelsValuesAndShortLabels) {
    const std::pair<QString, std::optional<std::pair<QString, QString>>> cases[] = {
        {u"TOTAL   : Rp127.585"_s, std::pair{u"TOTAL"_s, u"Rp127.585"_s}},
        {u"Total Hutang : Rp6.000"_s, std::pair{u"Total Hutang"_s, u"Rp6.000"_s}},
        {u"Refund Tunai        : Rp5.000"_s, std::pair{u"Refund Tunai"_s, u"Rp5.000"_s}},
        {u"Pembayaran:"_s, std::pair{u"Pembayaran"_s, u""_s}},
        {u"Poin       Rp585"_s, std::pair{u"Poin Dipakai"_s, u"Rp585"_s}},
        {u"Poin       -Rp585"_s, std::pair{u"Poin Dipakai"_s, u"-Rp585"_s}},
        {u"Catatan : bukan label"_s, std::nullopt},
        {u"  Tunai      Rp100.000"_s, std::nullopt},
        {u"Promo Susu 1L"_s, std::nullopt},
    };
    for (const auto& [line, expected] : cases) {
        const std::optional<ReceiptRow> row = parse_receipt_row(line);
        ASSERT_EQ(row.has_value(), expected.has_value()) << line.toStdString();
        if (row) {
            EXPECT_EQ(row->label, expected->first);
            EXPECT_EQ(row->value, expected->second);
        }
    }
    // Short labels drop or shorten words, as "Total Hutang" becomes "Hutang" and "SUBTOTAL
    // REGULER" becomes "Subtotal Reg."; "TOTAL" stays as it is.
    EXPECT_EQ(short_receipt_label(u"Total Hutang"_s), u"Hutang"_s);
    EXPECT_EQ(short_receipt_label(u"SUBTOTAL REGULER"_s), u"Subtotal Reg."_s);
    EXPECT_EQ(short_receipt_label(u"TOTAL"_s), u"TOTAL"_s);
}

}  // namespace
}  // namespace talvor::testing
