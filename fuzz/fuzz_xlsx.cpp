// The XLSX reader on any bytes written as a workbook file: the archive, its XML parts and every sheet.
#include <QTemporaryFile>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "utils/xlsx_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QTemporaryFile file;
    if (!file.open()) return 0;
    file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    file.flush();
    talvor::XlsxLimits limits;
    // Small bounds, so an input cannot spend the run inflating a legitimate-looking bomb.
    limits.max_entry_bytes = 4 * 1024 * 1024;
    limits.max_total_bytes = 8 * 1024 * 1024;
    limits.max_entries = 200;
    limits.max_rows = 5000;
    limits.max_columns = 200;
    try {
        const talvor::XlsxReader reader(file.fileName(), limits);
        for (int sheet = 0; sheet < reader.sheet_names().size(); ++sheet) reader.read_sheet(sheet, true);
    } catch (const std::exception&) {
    }
    return 0;
}
