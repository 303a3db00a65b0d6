#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>
#include <vector>

#include "models/stock_mutation_model.h"

namespace talvor {

// The rows of an import file, only the columns that the import reads: their header texts (trimmed) and,
// per data row, one value per kept column (QString, double, qlonglong, bool or null for an empty cell).
struct ImportTable {
    QStringList headers;
    std::vector<QVariantList> rows;
    // The file went on past the most rows one import takes; those rows were not read.
    bool stopped_at_limit = false;
};

struct ProductImportResult {
    int total = 0;
    int inserted = 0;
    int updated = 0;
    int opening_stock = 0;
    int stock_conflicts = 0;
    int invalid = 0;
    int skipped = 0;
    QStringList details;  // "Baris {n}: {message}", the first kMaxDetails of them
    int details_omitted = 0;
    bool stopped_at_limit = false;  // see ImportTable

    // "Impor selesai." with the counters and at most the first 10 details, as the product screen shows it.
    QString message() const;
};

// Called after each committed batch of rows with the rows done and the total; the last call has both equal.
using ImportProgress = std::function<void(int done, int total)>;

namespace product_import {

inline const QString kFormatMessage = QStringLiteral("Format file harus CSV atau XLSX.");
// Data rows one import takes: a large shop's whole catalogue, with room to spare.
inline constexpr int kMaxRows = 200'000;
// Detail lines kept; the rest are only counted.
inline constexpr int kMaxDetails = 200;

// CSV (UTF-8, byte-order mark skipped; a header line without commas but with semicolons is read as
// semicolon-separated) or XLSX/XLSM (the active sheet). Needs no database, so it may run off the
// interface thread. Throws ValueError for an unknown type or an unreadable file.
ImportTable read_import_file(const QString& filename);

// One data row as product fields; absent when the name is empty. Throws ValueError for a bad number.
std::optional<ProductImportRow> normalize_import_row(const QStringList& headers, const QVariantList& row);

// Each row lands atomically through StockMutationModel::import_product (a savepoint inside a batch
// that commits every few hundred rows); row errors are counted and reported. A row is counted only once
// its batch is committed: a batch that SQLite loses as a whole (a full disk, an I/O error) is retried
// row by row, and a row that still cannot be committed is reported with the error. A permission error
// stops the import after committing the rows before it.
ProductImportResult import_rows(const ImportTable& table, const StockMutationModel& mutations,
                                const UserRef& current_user, const ImportProgress& progress = {});

}  // namespace product_import
}  // namespace talvor
