#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>

namespace talvor::demo_seed {

// Check digit of the first twelve digits of an EAN-13 code (weights 1, 3, 1, 3, ... from the left).
// Throws std::invalid_argument unless given exactly twelve ASCII digits.
int ean13_check_digit(QStringView twelve_digits);

// The thirteen-digit code for a twelve-digit number (leading zeros kept), check digit appended.
QString make_ean13(std::uint64_t twelve_digit_number);

// Thirteen ASCII digits whose last one is the check digit of the others.
bool is_valid_ean13(QStringView code);

}  // namespace talvor::demo_seed
