#include "utils/money.h"
#include "utils/errors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

// GoogleTest prints a QString as raw bytes; UTF-8 keeps failures readable.
std::string u8(const QString& text) {
    return text.toStdString();
}

constexpr Rupiah kMax = std::numeric_limits<Rupiah>::max();
constexpr Rupiah kMin = std::numeric_limits<Rupiah>::min();

struct DisplayCase {
    const char* name;
    QVariant value;
    const char* rupiah_text;
    const char* number_text;
};

TEST(MoneyDisplay, FormatsRupiahAndNumberFromLooselyTypedValues) {
    const std::vector<DisplayCase> cases = {
        {"zero", 0, "Rp0", "0"},
        {"below a thousand", 999, "Rp999", "999"},
        {"one group", 1000, "Rp1.000", "1.000"},
        {"several groups", 1606000, "Rp1.606.000", "1.606.000"},
        {"negative", -1500, "-Rp1.500", "-1.500"},
        {"half rounds to even below", 2500.5, "Rp2.500", "2.500"},
        {"half rounds to even above", 2501.5, "Rp2.502", "2.502"},
        {"negative half rounds to even", -2.5, "-Rp2", "-2"},
        {"above half rounds up", 2.51, "Rp3", "3"},
        {"numeric text", u"2500.5"_s, "Rp2.500", "2.500"},
        {"integer text with blanks", u" 1500 "_s, "Rp1.500", "1.500"},
        {"non-numeric text", u"dua ribu"_s, "Rp0", "0"},
        {"absent", QVariant(), "Rp0", "0"},
        {"infinite", std::numeric_limits<double>::infinity(), "Rp0", "0"},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), "Rp0", "0"},
        {"beyond 64 bits", 1e30, "Rp0", "0"},
        {"bool is not an amount", true, "Rp0", "0"},
        {"largest", QVariant::fromValue(kMax), "Rp9.223.372.036.854.775.807", "9.223.372.036.854.775.807"},
        {"smallest", QVariant::fromValue(kMin), "-Rp9.223.372.036.854.775.808", "-9.223.372.036.854.775.808"},
        {"integer text beyond double precision", u"9007199254740993"_s, "Rp9.007.199.254.740.993",
         "9.007.199.254.740.993"},
    };
    for (const DisplayCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(u8(rupiah(c.value)), c.rupiah_text);
        EXPECT_EQ(u8(number(c.value)), c.number_text);
    }
}

TEST(MoneyDisplay, PlainArithmeticArgumentsAreRoundedNotTruncated) {
    // A double passed straight in must not slip through an implicit conversion to Rupiah.
    EXPECT_EQ(u8(rupiah(2.7)), "Rp3");
    EXPECT_EQ(u8(rupiah(2501.5)), "Rp2.502");
    EXPECT_EQ(u8(number(2.7f)), "3");
    EXPECT_EQ(u8(rupiah(-1500)), "-Rp1.500");
    EXPECT_EQ(u8(rupiah(qint64{1606000})), "Rp1.606.000");
    EXPECT_EQ(u8(rupiah(Rupiah{1606000})), "Rp1.606.000");
    EXPECT_EQ(u8(number(std::numeric_limits<quint64>::max())), "0");
}

TEST(MoneyDisplay, DecimalNumberUsesCommaAndDropsTrailingZeros) {
    struct Case {
        QVariant value;
        int decimals;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {1234.5, 2, "1.234,5"},
        {1234, 2, "1.234"},
        {1234.0, 2, "1.234"},
        {1234.567, 2, "1.234,57"},
        {1234.567, 1, "1.234,6"},
        {1234567.25, 2, "1.234.567,25"},
        {-1234.5, 2, "-1.234,5"},
        {0.001, 2, "0"},
        {-0.001, 2, "0"},
        {0.5, 0, "0"},
        {1.5, 0, "2"},
        {u"12.5"_s, 2, "12,5"},
        {u"abc"_s, 2, "0"},
        {QVariant(), 2, "0"},
        {std::nan(""), 2, "0"},
        {1e20, 2, "100.000.000.000.000.000.000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(u8(c.value.toString()) + " @" + std::to_string(c.decimals));
        EXPECT_EQ(u8(decimal_number(c.value, c.decimals)), c.expected);
    }
    EXPECT_EQ(u8(decimal_number(2.125)), "2,12");  // default two places, half to even on an exact tie
}

TEST(MoneyArithmetic, OverflowIsRefusedNeverWrapped) {
    using Operation = Rupiah (*)(Rupiah, Rupiah);
    struct Case {
        const char* name;
        Operation operation;
        Rupiah a;
        Rupiah b;
    };
    const std::vector<Case> refused = {
        {"add past max", checked_add, kMax, 1},
        {"add past min", checked_add, kMin, -1},
        {"sub past min", checked_sub, kMin, 1},
        {"sub past max", checked_sub, kMax, -1},
        {"sub of min from zero", checked_sub, 0, kMin},
        {"mul past max", checked_mul, kMax / 2 + 1, 2},
        {"mul of min by -1", checked_mul, kMin, -1},
        {"mul of large negatives", checked_mul, -4'000'000'000'000, 4'000'000},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        try {
            c.operation(c.a, c.b);
            ADD_FAILURE() << "expected a refusal";
        } catch (const ValueError& error) {
            EXPECT_EQ(u8(error.message()), "Nominal melebihi batas yang didukung.");
        }
    }
    EXPECT_EQ(checked_add(kMax - 1, 1), kMax);
    EXPECT_EQ(checked_sub(kMin + 1, 1), kMin);
    EXPECT_EQ(checked_mul(-3, 1500), -4500);
}

TEST(MoneyFromDb, ConvertsStoredValuesToWholeRupiah) {
    struct Case {
        const char* name;
        QVariant stored;
        Rupiah expected;
    };
    const std::vector<Case> cases = {
        {"REAL whole", 15000.0, 15000},
        {"REAL half to even below", 2500.5, 2500},
        {"REAL half to even above", 2501.5, 2502},
        {"REAL negative", -1499.6, -1500},
        {"INTEGER", QVariant::fromValue(qint64{7}), 7},
        {"text integer", u"15000"_s, 15000},
        {"text real", u"2500.5"_s, 2500},
        {"utf-8 bytes", QByteArray("42"), 42},
        {"null", QVariant(), 0},
        {"typed null", QVariant(QMetaType::fromType<double>()), 0},
        {"empty text", u"  "_s, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(money_from_db(c.stored), c.expected);
    }
}

TEST(MoneyFromDb, RefusesValuesThatAreNotMoney) {
    EXPECT_THROW(money_from_db(1e19), ValueError);
    EXPECT_THROW(money_from_db(std::numeric_limits<double>::infinity()), ValueError);
    EXPECT_THROW(money_from_db(u"rusak"_s), DatabaseError);
    EXPECT_THROW(money_from_db(std::nan("")), DatabaseError);
}

}  // namespace
}  // namespace talvor
