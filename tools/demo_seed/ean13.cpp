#include "demo_seed/ean13.h"

#include <stdexcept>

namespace talvor::demo_seed {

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

QString make_ean13(std::uint64_t twelve_digit_number) {
    if (twelve_digit_number > 999'999'999'999ULL) throw std::invalid_argument("EAN-13 number too large");
    QString code = QString::number(twelve_digit_number).rightJustified(12, u'0');
    code.append(QChar(u'0' + ean13_check_digit(code)));
    return code;
}

bool is_valid_ean13(QStringView code) {
    if (code.size() != 13) return false;
    for (const QChar c : code) {
        if (c < u'0' || c > u'9') return false;
    }
    return ean13_check_digit(code.first(12)) == code[12].unicode() - u'0';
}

}  // namespace talvor::demo_seed
