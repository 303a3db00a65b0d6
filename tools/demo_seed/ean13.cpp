#include "demo_seed/ean13.h"

#include <QStringView>
#include <stdexcept>

namespace talvor::demo_seed {
namespace {

// Check digit of the first twelve digits of an EAN-13 code (weights 1, 3, 1, 3, ... from the left).
// Throws std::invalid_argument unless given exactly twelve ASCII digits.
int ean13_check_digit(QStringView twelve_digits) {
    if (twelve_digits.size() != 12) throw std::invalid_argument("EAN-13 needs twelve digits");
    int sum = 0;
    for (qsizetype i = 0; i < 12; ++i) {
        const char16_t c = twelve_digits[i].unicode();
        if (c < u'0' || c > u'9') throw std::invalid_argument("EAN-13 digits only");
        sum += (c - u'0') * (i % 2 == 0 ? 1 : 3);
    }
    return (10 - sum % 10) % 10;
}

}  // namespace

QString make_ean13(std::uint64_t twelve_digit_number) {
    if (twelve_digit_number > 999'999'999'999ULL) throw std::invalid_argument("EAN-13 number too large");
    QString code = QString::number(twelve_digit_number).rightJustified(12, u'0');
    code.append(QChar(u'0' + ean13_check_digit(code)));
    return code;
}

}  // namespace talvor::demo_seed
