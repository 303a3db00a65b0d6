/*
 * Tests format_quantity and format_stock. A quantity is shown without decimals when it is whole
 * and with up to six significant digits otherwise; unreadable, null and infinite values show as
 * "0". A stock value is split into whole packs and a rest in base units.
 */
#include "utils/units.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

std::string u8(const QString& text) {
    return text.toStdString();
}

TEST(FormatQuantity, WholeWithoutDecimalsOtherwiseSixSignificantDigits) {
    struct Case {
        QVariant value;
        const char* expected;
    };
    // 123456.5 needs seven digits, so at six significant digits it rounds, and the tie goes to
    // even (123456). 1234567.5 switches to exponent form. Negative zero prints as "0", not "-0".
    const std::vector<Case> cases = {
        {12, "12"},
        {12.0, "12"},
        {-3, "-3"},
        {2.5, "2.5"},
        {1.0 / 3.0, "0.333333"},
        {123456.5, "123456"},  // a tie at the sixth digit goes to even
        {1234567.5, "1.23457e+06"},
        {u"2.5"_s, "2.5"},
        {u"abc"_s, "0"},
        {QVariant(), "0"},
        {std::numeric_limits<double>::infinity(), "0"},
        {-0.0, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(u8(c.value.toString()));
        EXPECT_EQ(u8(format_quantity(c.value)), c.expected);
    }
}

TEST(FormatStock, ShowsPacksAndRestInBaseUnits) {
    struct Case {
        const char* name;
        QVariant stock;
        QString base;
        QString pack;
        QVariant pack_qty;
        const char* expected;
    };
    // Packs are shown only when the stock is at least one pack, the pack size is above 1, and the
    // pack unit is not blank. For example, 25 with packs of 12 gives 2 packs (24) plus 1. Negative
    // stock is never split into packs. A blank base unit becomes pcs, and a readable text pack
    // size such as "6" works.
    const std::vector<Case> cases = {
        {"packs and rest", 25, u"pcs"_s, u"dus"_s, 12, "2 dus (24 pcs) + 1 pcs"},
        {"whole packs", 24, u"pcs"_s, u"dus"_s, 12, "2 dus (24 pcs)"},
        {"one pack", 12, u"pcs"_s, u"dus"_s, 12, "1 dus (12 pcs)"},
        {"less than a pack", 11, u"pcs"_s, u"dus"_s, 12, "11 pcs"},
        {"zero", 0, u"pcs"_s, u"dus"_s, 12, "0 pcs"},
        {"negative shows base units", -3, u"pcs"_s, u"dus"_s, 12, "-3 pcs"},
        {"negative beyond a pack", -25, u"pcs"_s, u"dus"_s, 12, "-25 pcs"},
        {"no pack unit", 7, u"pcs"_s, QString(), 12, "7 pcs"},
        {"pack of one", 25, u"pcs"_s, u"dus"_s, 1, "25 pcs"},
        {"pack size zero", 25, u"pcs"_s, u"dus"_s, 0, "25 pcs"},
        {"unreadable pack size counts as one", 25, u"pcs"_s, u"dus"_s, u"banyak"_s, "25 pcs"},
        {"unreadable stock counts as zero", u"?"_s, u"pcs"_s, u"dus"_s, 12, "0 pcs"},
        {"units trimmed, empty base is pcs", 25, u"  "_s, u" dus "_s, 12, "2 dus (24 pcs) + 1 pcs"},
        {"other units", 13, u" botol "_s, u"krat"_s, u"6"_s, "2 krat (12 botol) + 1 botol"},
        {"fractional stock", 2.5, u"kg"_s, QString(), QVariant(), "2.5 kg"},
        {"fractional rest", 25.5, u"pcs"_s, u"dus"_s, 12, "2 dus (24 pcs) + 1.5 pcs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(u8(format_stock(c.stock, c.base, c.pack, c.pack_qty)), c.expected);
    }
}

}  // namespace
}  // namespace talvor
