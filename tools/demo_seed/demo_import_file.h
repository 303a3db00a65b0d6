#pragma once

#include <QString>
#include <vector>

#include "demo_seed/catalogue_generator.h"

namespace talvor::demo_seed {

enum class ImportColumns {
    // Every column of the product form, opening stock included: a new supplier's catalogue.
    Full,
    // Barcode, name and selling price only: a price list that updates products already in the shop.
    PriceList,
};

// An "Impor Produk" CSV file (UTF-8 with a byte-order mark, Indonesian headers, whole numbers
// written without separators).
void write_import_csv(const QString& path, const std::vector<DemoProduct>& products,
                      ImportColumns columns = ImportColumns::Full);

}  // namespace talvor::demo_seed
