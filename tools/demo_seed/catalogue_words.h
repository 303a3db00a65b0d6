#pragma once

#include <QStringView>
#include <vector>

#include "utils/money.h"

namespace talvor::demo_seed {

// One kind of article ("Mi Goreng") with the sizes it comes in, the unit it is sold and counted in,
// its shelf price range and the pack the shop buys it in.
struct KindWords {
    QStringView name;
    QStringView base_unit;
    std::vector<QStringView> sizes;  // smallest first; each larger size costs more
    Rupiah low_price = 0;            // selling price range of the smallest size, whole rupiah
    Rupiah high_price = 0;
    QStringView pack_unit;        // empty: bought and sold loose
    std::vector<int> pack_sizes;  // base units per pack
};

struct CategoryWords {
    QStringView name;
    int weight = 1;                // relative share of the catalogue
    int no_barcode_per_mille = 0;  // goods from local suppliers often carry no code
    std::vector<QStringView> variants;
    std::vector<KindWords> kinds;
};

// Minimarket word lists. Brands are made up; a name is kind, brand, variant, line and size.
const std::vector<CategoryWords>& catalogue_categories();
const std::vector<QStringView>& brand_names();
// Product lines; the empty entries keep most names short.
const std::vector<QStringView>& product_lines();
const std::vector<QStringView>& deactivation_reasons();

}  // namespace talvor::demo_seed
