#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "database/models/product_model.h"

namespace talvor {

// The catalogue as one XLSX sheet "Products".
class ExportExcel {
  public:
    // Called after every product row with the rows written and the total.
    using Progress = std::function<void(int done, int total)>;

    static inline const QString kSheetName = QStringLiteral("Products");

    // Writes the products in the given order; throws OSError when the file cannot be written. Cost
    // columns stay empty for a record without costs.
    static void export_products(const std::vector<Product>& products, const QString& filename,
                                const Progress& progress = {});
};

}  // namespace talvor
