#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "models/product.h"

namespace talvor {

// What an export of the whole catalogue reads: the database file, opened read-only by the export
// itself so that it can run off the interface thread, and whether the costs may be shown.
struct ProductExportSource {
    QString database_path;
    bool with_costs = false;
};

// The catalogue as one XLSX sheet "Products".
class ExportExcel {
  public:
    // Called as rows are written with the steps done and the total: one step per product and a last one
    // for saving the file, so `done` reaches `total` only once the file is written.
    using Progress = std::function<void(int done, int total)>;

    static inline const QString kSheetName = QStringLiteral("Products");

    // Writes the products in the given order; throws OSError when the file cannot be written. Cost
    // columns stay empty for a record without costs.
    static void export_products(const std::vector<Product>& products, const QString& filename,
                                const Progress& progress = {});
    // Every product, newest first, streamed from a read-only connection of its own to the file: neither
    // the catalogue nor the sheet is held in memory. For any thread.
    static void export_catalogue(const ProductExportSource& source, const QString& filename,
                                 const Progress& progress = {});
};

}  // namespace talvor
