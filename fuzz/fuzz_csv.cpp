// The CSV reader on any text: delimiter sniffing, parsing with and without a field limit.
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "utils/csv.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        const QChar delimiter = talvor::csv::sniff_delimiter(text);
        talvor::csv::parse(text, delimiter);
        qint64 fields = 0;
        talvor::csv::parse_each(text, u';', 64, [&fields](QStringList& record) {
            fields += record.size();
            return true;
        });
    } catch (const std::exception&) {
        // A refusal with a sentence is an answer; only crashes and undefined behaviour are findings.
    }
    return 0;
}
