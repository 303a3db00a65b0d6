/*
 * Unit tests for the money helpers: display formatting with "Rp" and dot grouping, checked 64-bit
 * arithmetic, reading stored database values, rounding of exact quotients and doubles by mode,
 * pack unit cost, and exact decimal parsing. Most tests are table-driven, where each row is one
 * case run inside SCOPED_TRACE so a failure names its row. Every comparison converts results
 * through u8 so expected values can be plain UTF-8 literals.
 */
#include "utils/money.h"
#include "utils/errors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

// GoogleTest prints a QString as raw bytes; UTF-8 keeps failures readable.
std::string u8(const QString& text) {
    return text.toStdString();
}

// The extremes of Rupiah, used to probe overflow edges in arithmetic, rounding, parsing and
// display.
constexpr Rupiah kMax = std::numeric_limits<Rupiah>::max();
constexpr Rupiah kMin = std::numeric_limits<Rupiah>::min();

// One display row, where the same value must give both the "Rp"-prefixed text and the bare grouped
// number.
struct DisplayCase {
    const char* name;
    QVariant value;
    const char* rupiah_text;
    const char* number_text;
};

TEST(MoneyDisplay, FormatsRupiahAndNumberFromLooselyTypedValues) {
    // Any value that is not a finite number inside the 64-bit range displays as zero: non-numeric
    // text, a null QVariant, infinity, NaN, 1e30 and a bool. Ties round half to even, so 2500.5
    // gives 2500 (even) while 2501.5 gives 2502. The last row is 2^53 + 1 as text and must print
    // digit for digit, so text is not read through a double.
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
    // Each row checks both formatters so the two renderings cannot drift apart.
    for (const DisplayCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(u8(rupiah(c.value)), c.rupiah_text);
        EXPECT_EQ(u8(number(c.value)), c.number_text);
    }
}

// These calls pass C++ arithmetic types directly rather than a QVariant, so each overload or
// template path is exercised.
TEST(MoneyDisplay, PlainArithmeticArgumentsAreRoundedNotTruncated) {
    // A double passed straight in must not slip through an implicit conversion to Rupiah.
    EXPECT_EQ(u8(rupiah(2.7)), "Rp3");
    EXPECT_EQ(u8(rupiah(2501.5)), "Rp2.502");
    EXPECT_EQ(u8(number(2.7f)), "3");
    EXPECT_EQ(u8(rupiah(-1500)), "-Rp1.500");
    EXPECT_EQ(u8(rupiah(qint64{1606000})), "Rp1.606.000");
    EXPECT_EQ(u8(rupiah(Rupiah{1606000})), "Rp1.606.000");
    // quint64 max lies above the largest Rupiah and so formats as zero, like other out-of-range
    // values.
    EXPECT_EQ(u8(number(std::numeric_limits<quint64>::max())), "0");
}

// decimal_number uses a comma for the fraction and dots for groups, rounds to the given places,
// and drops trailing fractional zeros.
TEST(MoneyDisplay, DecimalNumberUsesCommaAndDropsTrailingZeros) {
    struct Case {
        QVariant value;
        int decimals;
        const char* expected;
    };
    // -0.001 at two places rounds to zero and must print "0" with no minus sign. 0.5 at zero
    // places ties to even and gives "0", while 1.5 gives "2". 1e20 lies beyond the Rupiah range
    // yet still prints, so this formatter is not limited to 64 bits.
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
        // The trace shows the value and the number of places, since one value appears with several
        // place counts.
        SCOPED_TRACE(u8(c.value.toString()) + " @" + std::to_string(c.decimals));
        EXPECT_EQ(u8(decimal_number(c.value, c.decimals)), c.expected);
    }
    // 2.125 is exactly representable in binary, so this is a true tie; half to even keeps 2,12
    // because 2 is even.
    EXPECT_EQ(u8(decimal_number(2.125)), "2,12");  // default two places, half to even on an exact tie
}

// Each checked operation throws ValueError with one fixed message instead of wrapping around.
TEST(MoneyArithmetic, OverflowIsRefusedNeverWrapped) {
    using Operation = Rupiah (*)(Rupiah, Rupiah);
    struct Case {
        const char* name;
        Operation operation;
        Rupiah a;
        Rupiah b;
    };
    // Worked edges: kMax / 2 + 1 is 4611686018427387904, and doubling it gives 2^63, one past
    // kMax. kMin times -1 is also 2^63. -4e12 times 4e6 is -1.6e19, below kMin (about -9.22e18).
    // Subtracting kMin from zero needs 2^63 as well.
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
        // ADD_FAILURE records a failure without leaving the loop, so a call that returns normally
        // does not stop the remaining rows. Any exception other than ValueError escapes and fails
        // the test.
        try {
            c.operation(c.a, c.b);
            ADD_FAILURE() << "expected a refusal";
        } catch (const ValueError& error) {
            EXPECT_EQ(u8(error.message()), "Nominal melebihi batas yang didukung.");
        }
    }
    // Results that land exactly on a limit must still be returned, so the refusal triggers only
    // past the range.
    EXPECT_EQ(checked_add(kMax - 1, 1), kMax);
    EXPECT_EQ(checked_sub(kMin + 1, 1), kMin);
    EXPECT_EQ(checked_mul(-3, 1500), -4500);
}

// money_from_db accepts REAL, INTEGER, numeric text and UTF-8 bytes, and rounds reals half to
// even. A null QVariant, a typed null and blank text all read as 0.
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

// Under the default policy, a finite number out of range or infinity throws ValueError, while
// non-numeric text and NaN throw DatabaseError. StoredMoneyPolicy::ZeroWhenUnreadable turns all
// four into 0.
TEST(MoneyFromDb, ValuesThatAreNotMoneyAreRefusedOrReadAsZeroByPolicy) {
    EXPECT_THROW(money_from_db(1e19), ValueError);
    EXPECT_THROW(money_from_db(std::numeric_limits<double>::infinity()), ValueError);
    EXPECT_THROW(money_from_db(u"rusak"_s), DatabaseError);
    EXPECT_THROW(money_from_db(std::nan("")), DatabaseError);
    const std::vector<QVariant> unreadable = {1e19, std::numeric_limits<double>::infinity(), u"rusak"_s,
                                              std::nan("")};
    for (const QVariant& value : unreadable) {
        SCOPED_TRACE(value.toString().toStdString());
        EXPECT_EQ(money_from_db(value, StoredMoneyPolicy::ZeroWhenUnreadable), 0);
    }
    // What is money reads the same under either policy.
    EXPECT_EQ(money_from_db(2501.5, StoredMoneyPolicy::ZeroWhenUnreadable), 2502);
    EXPECT_EQ(money_from_db(QVariant::fromValue(qint64{-7}), StoredMoneyPolicy::ZeroWhenUnreadable), -7);
}

// round_rupiah divides two int64 values and rounds the exact quotient. DropFraction truncates
// toward zero, while HalfUp sends ties away from zero (-2.5 gives -3). A negative denominator
// flips the sign, so 5 / -2 acts like -2.5.
TEST(MoneyRounding, ExactQuotientsRoundByMode) {
    struct Case {
        const char* name;
        std::int64_t numerator;
        std::int64_t denominator;
        Rupiah half_even;
        Rupiah half_up;
        Rupiah drop_fraction;
    };
    // Worked edges: kMax / 2 is 4611686018427387903.5, so both half modes give ...904 and
    // DropFraction gives ...903. kMin / -2 is exactly 2^62. kMax / kMin is just above -1, so it
    // rounds to -1 but truncates to 0. kMaxRupiahAmount / 2 is 499999999999999.5, and half to even
    // picks 500000000000000.
    const std::vector<Case> cases = {
        {"2.5", 5, 2, 2, 3, 2},
        {"3.5", 7, 2, 4, 4, 3},
        {"-2.5", -5, 2, -2, -3, -2},
        {"-3.5", -7, 2, -4, -4, -3},
        {"negative denominator", 5, -2, -2, -3, -2},
        {"both negative", -5, -2, 2, 3, 2},
        {"below half", 100, 12, 8, 8, 8},
        {"above half", 2, 3, 1, 1, 0},
        {"1041.67", 104167, 100, 1042, 1042, 1041},
        {"3333.33", 333333, 100, 3333, 3333, 3333},
        {"whole", 120, 12, 10, 10, 10},
        {"zero", 0, 7, 0, 0, 0},
        {"largest whole", kMax, 1, kMax, kMax, kMax},
        {"smallest whole", kMin, 1, kMin, kMin, kMin},
        {"largest halved", kMax, 2, 4611686018427387904, 4611686018427387904, 4611686018427387903},
        {"smallest halved by a negative", kMin, -2, 4611686018427387904, 4611686018427387904,
         4611686018427387904},
        {"smallest over itself", kMin, kMin, 1, 1, 1},
        {"just below minus one", kMax, kMin, -1, -1, 0},
        {"largest amount halved", kMaxRupiahAmount, 2, 500'000'000'000'000, 500'000'000'000'000,
         499'999'999'999'999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(round_rupiah(c.numerator, c.denominator, RoundingMode::HalfEven), c.half_even);
        EXPECT_EQ(round_rupiah(c.numerator, c.denominator, RoundingMode::HalfUp), c.half_up);
        EXPECT_EQ(round_rupiah(c.numerator, c.denominator, RoundingMode::DropFraction), c.drop_fraction);
    }
}

// kMin / -1 equals 2^63, which no int64 can hold, so every mode throws ValueError. A zero
// denominator is refused the same way.
TEST(MoneyRounding, QuotientsBeyondSixtyFourBitsAndZeroDenominatorsAreRefused) {
    for (const RoundingMode mode :
         {RoundingMode::HalfEven, RoundingMode::HalfUp, RoundingMode::DropFraction}) {
        EXPECT_THROW(round_rupiah(kMin, -1, mode), ValueError);
        EXPECT_THROW(round_rupiah(1, 0, mode), ValueError);
    }
}

// round_real returns std::optional, which is empty when the rounded result is not a finite int64
// value.
TEST(MoneyRounding, RealValuesRoundByMode) {
    struct Case {
        const char* name;
        double value;
        std::optional<Rupiah> half_even;
        std::optional<Rupiah> half_up;
        std::optional<Rupiah> drop_fraction;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // -2^63 is exactly kMin and fits, but 2^63 does not. 9223372036854774784 is the largest double
    // below 2^63 and must convert without loss. 0.49999999999999994 sits just below a half and
    // must give 0 in every mode.
    const std::vector<Case> cases = {
        {"2.5", 2.5, 2, 3, 2},
        {"3.5", 3.5, 4, 4, 3},
        {"-2.5", -2.5, -2, -3, -2},
        {"1041.67", 1041.67, 1042, 1042, 1041},
        {"pack price over content", 100.0 / 12.0, 8, 8, 8},
        {"just below a half", 0.49999999999999994, 0, 0, 0},
        {"largest double below 2^63", 9223372036854774784.0, 9223372036854774784, 9223372036854774784,
         9223372036854774784},
        {"-2^63", -9223372036854775808.0, kMin, kMin, kMin},
        {"2^63", 9223372036854775808.0, std::nullopt, std::nullopt, std::nullopt},
        {"infinite", inf, std::nullopt, std::nullopt, std::nullopt},
        {"not a number", std::nan(""), std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(round_real(c.value, RoundingMode::HalfEven), c.half_even);
        EXPECT_EQ(round_real(c.value, RoundingMode::HalfUp), c.half_up);
        EXPECT_EQ(round_real(c.value, RoundingMode::DropFraction), c.drop_fraction);
    }
    // The mode reaches values read back from the database.
    EXPECT_EQ(money_from_db(2500.5, StoredMoneyPolicy::Refuse, RoundingMode::HalfUp), 2501);
    EXPECT_EQ(money_from_db(u"2500.5"_s, StoredMoneyPolicy::Refuse, RoundingMode::DropFraction), 2500);
}

TEST(MoneyUnitCost, PackPriceOverContentKeepsTheWholePart) {
    struct Case {
        Rupiah pack_price;
        std::int64_t content;
        Rupiah expected;
    };
    const std::vector<Case> cases = {
        {100, 12, 8},   // 8.33
        {120, 12, 10},  // exact
        {18, 12, 1},    // 1.5: the whole part
        {30, 12, 2},    // 2.5
        {126, 12, 10},  // 10.5
        {106, 12, 8},   // 8.83
        {1, 3, 0},      // 0.33
        {0, 12, 0},     // no price: no cost
        {-500, 12, 0},  // never a negative cost
        {100, 1, 100},  // a pack of one is the unit
        {100, 0, 100},  // no content counts as one
        {kMaxRupiahAmount, 2, 499'999'999'999'999},
        {kMax, 2, 4611686018427387903},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.pack_price) + " / " + std::to_string(c.content));
        EXPECT_EQ(pack_unit_cost(c.pack_price, c.content), c.expected);
    }
}

// parse_decimal reads an integer and a scale, where scale is the count of fraction digits and the
// value is units / 10^scale. Either '.' or ',' may be the single separator, and either side of it
// may be empty but not both. A leading '-' is allowed only with allow_negative, and '+',
// exponents, spaces inside the number and non-ASCII digits are refused. Units must fit an int64,
// so 2^63 fails while "922337203685477580.7" is kMax at scale 1. Eighteen fraction digits are
// accepted and nineteen are refused.
TEST(MoneyParsing, TypedDecimalsAreReadExactly) {
    struct Case {
        const char* text;
        bool allow_negative;
        std::optional<std::int64_t> units;
        int scale;
    };
    const std::vector<Case> cases = {
        {"8500.50", false, 850050, 2},
        {"12,5", false, 125, 1},
        {" 7 ", false, 7, 0},
        {",5", false, 5, 1},
        {"7.", false, 7, 0},
        {"0", false, 0, 0},
        {"-3,25", true, -325, 2},
        {"-0", true, 0, 0},
        {"9223372036854775807", false, kMax, 0},
        {"922337203685477580.7", false, kMax, 1},
        {"0.000000000000000001", false, 1, 18},
        // Refused: each of these is garbage for a typed number.
        {"-3,25", false, std::nullopt, 0},
        {"", false, std::nullopt, 0},
        {"   ", false, std::nullopt, 0},
        {".", false, std::nullopt, 0},
        {"-", true, std::nullopt, 0},
        {"- 5", true, std::nullopt, 0},
        {"--5", true, std::nullopt, 0},
        {"+5", false, std::nullopt, 0},
        {"1.2.3", false, std::nullopt, 0},
        {"12.500,00", false, std::nullopt, 0},
        {"1e3", false, std::nullopt, 0},
        {"Rp5", false, std::nullopt, 0},
        {"12a", false, std::nullopt, 0},
        {"1 000", false, std::nullopt, 0},
        {"nan", false, std::nullopt, 0},
        {"\u0661\u0662", false, std::nullopt, 0},  // non-Latin digits
        {"9223372036854775808", false, std::nullopt, 0},
        {"0.0000000000000000001", false, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        const std::optional<Decimal> parsed = parse_decimal(QString::fromUtf8(c.text), c.allow_negative);
        // ASSERT stops this test on a presence mismatch, since the next lines dereference the
        // result.
        ASSERT_EQ(parsed.has_value(), c.units.has_value());
        if (!parsed) continue;
        EXPECT_EQ(parsed->units, *c.units);
        EXPECT_EQ(parsed->scale, c.scale);
    }
}

TEST(MoneyParsing, ParsedDecimalsRoundAndRescaleWithoutFloatingPoint) {
    // value() is safe here only because every literal below is valid for parse_decimal with
    // negatives allowed.
    const auto parsed = [](const char* text) { return parse_decimal(QString::fromUtf8(text), true).value(); };
    EXPECT_EQ(parsed("8500.50").rounded(RoundingMode::HalfUp), 8501);
    // 850050 at scale 2 is an exact tie, and half to even keeps 8500 because it is even.
    EXPECT_EQ(parsed("8500.50").rounded(RoundingMode::HalfEven), 8500);
    EXPECT_EQ(parsed("8501,5").rounded(RoundingMode::HalfEven), 8502);
    EXPECT_EQ(parsed("8500.99").rounded(RoundingMode::DropFraction), 8500);
    EXPECT_EQ(parsed("-2.5").rounded(RoundingMode::HalfUp), -3);
    // Beyond a double's precision the digits still count: as a double this would be ...992.
    EXPECT_EQ(parsed("9007199254740993,5").rounded(RoundingMode::DropFraction), 9007199254740993);
    // The integer part 9007199254740993 is odd, so the tie goes up to ...994.
    EXPECT_EQ(parsed("9007199254740993,5").rounded(RoundingMode::HalfEven), 9007199254740994);
    EXPECT_EQ(parsed("12,5").at_scale(2), 1250);
    // at_scale multiplies or divides units by powers of ten. It is empty when digits would be lost
    // (12.5 at scale 0) or the result would overflow (kMax times 10). Zero stays zero even at
    // scale 40.
    EXPECT_EQ(parsed("12,5").at_scale(0), std::nullopt);
    EXPECT_EQ(parsed("8500.00").at_scale(0), 8500);
    EXPECT_TRUE(parsed("8500.00").is_whole());
    EXPECT_FALSE(parsed("8500.01").is_whole());
    EXPECT_EQ(parsed("9223372036854775807").at_scale(1), std::nullopt);
    EXPECT_EQ(parsed("0").at_scale(40), 0);
}

// parse_rupiah_amount treats blank text as 0. It accepts whole, non-negative values up to
// kMaxRupiahAmount, which is 999999999999999 per the row below. "12.500" parses as 12.5 with scale
// 3, which is not whole and is therefore refused.
TEST(MoneyParsing, TypedRupiahAmountsAreWholeAndWithinTheLimit) {
    struct Case {
        const char* text;
        std::optional<Rupiah> expected;
    };
    const std::vector<Case> cases = {
        {"", 0},
        {"  ", 0},
        {"8500", 8500},
        {"8500,00", 8500},
        {"8500.0", 8500},
        {"999999999999999", kMaxRupiahAmount},
        {"1000000000000000", std::nullopt},
        {"8500,5", std::nullopt},
        {"12.500", std::nullopt},  // a grouped amount is not a plain decimal: the caller ungroups it
        {"-1", std::nullopt},
        {"12345678901234567890", std::nullopt},
        {"dua ribu", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        EXPECT_EQ(parse_rupiah_amount(QString::fromUtf8(c.text)), c.expected);
    }
}

}  // namespace
}  // namespace talvor
