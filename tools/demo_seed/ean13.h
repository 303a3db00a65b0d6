#pragma once

#include <QString>
#include <cstdint>

namespace talvor::demo_seed {

// The thirteen-digit code for a twelve-digit number (leading zeros kept), check digit appended.
QString make_ean13(std::uint64_t twelve_digit_number);

}  // namespace talvor::demo_seed
