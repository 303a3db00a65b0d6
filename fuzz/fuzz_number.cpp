// The written-number reader (import cells, pasted amounts) on any text.
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "utils/number_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        // Reads the same text once as positive and once as negative, and converts any value
        // produced so the conversion runs too; a thrown exception ends the input without a
        // finding.
        for (const bool negative : {false, true}) {
            if (const auto value = talvor::read_written_number(text, negative)) talvor::to_double(*value);
        }
    } catch (const std::exception&) {
    }
    return 0;
}
