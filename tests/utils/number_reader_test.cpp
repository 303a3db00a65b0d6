#include "utils/number_reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

struct ReadCase {
    QString text;
    bool allow_negative;
    std::optional<Decimal> expected;  // nullopt: not a number
};

std::optional<Decimal> exact(std::int64_t units, int scale = 0) {
    return Decimal{units, scale};
}

TEST(NumberReader, ReadsGroupedAndDecimalFormsAsWritten) {
    const std::vector<ReadCase> cases = {
        // Indonesian grouping and decimal comma.
        {u"1.500"_s, false, exact(1500)},
        {u"12.500.000"_s, false, exact(12500000)},
        {u"Rp12.500"_s, false, exact(12500)},
        {u" rp 8.500,- "_s, false, exact(8500)},
        {u"1.234,5"_s, false, exact(12345, 1)},
        {u"12,5"_s, false, exact(125, 1)},
        // Plain and English forms.
        {u"12500"_s, false, exact(12500)},
        {u"12.5"_s, false, exact(125, 1)},
        {u"8500.50"_s, false, exact(850050, 2)},
        {u"1,250,000"_s, false, exact(1250000)},
        {u"1,234.56"_s, false, exact(123456, 2)},
        // Not three digits after the mark, or a first group that cannot lead: a decimal.
        {u"1234.567"_s, false, exact(1234567, 3)},
        {u"0.500"_s, false, exact(500, 3)},
        {u"1.5"_s, false, exact(15, 1)},
        // Negatives only where allowed.
        {u"-1.500"_s, true, exact(-1500)},
        {u"-Rp2,5"_s, true, exact(-25, 1)},
        {u"-3"_s, false, std::nullopt},
        // Junk.
        {u""_s, false, std::nullopt},
        {u"Rp"_s, false, std::nullopt},
        {u"abc"_s, false, std::nullopt},
        {u"12.50.000"_s, false, std::nullopt},
        {u"1.2.3"_s, false, std::nullopt},
        {u"1.234.5"_s, false, std::nullopt},
        {u"1,234,5"_s, false, std::nullopt},
        {u"1.234,5,6"_s, false, std::nullopt},
        {u"12 500"_s, false, std::nullopt},
        {u"1e3"_s, false, std::nullopt},
        {u"+5"_s, false, std::nullopt},
        {u"--5"_s, true, std::nullopt},
        {u"99999999999999999999"_s, false, std::nullopt},
    };
    for (const ReadCase& c : cases) {
        const std::optional<Decimal> read = read_written_number(c.text, c.allow_negative);
        ASSERT_EQ(read.has_value(), c.expected.has_value()) << c.text.toStdString();
        if (!read) continue;
        // Compare values, not representations: 1.500 may come back at any scale.
        EXPECT_DOUBLE_EQ(to_double(*read), to_double(*c.expected)) << c.text.toStdString();
    }
}

}  // namespace
}  // namespace talvor
