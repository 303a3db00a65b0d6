#pragma once

#include <QSet>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "models/product.h"
#include "demo_seed/seed_random.h"

namespace talvor::demo_seed {

// One article of the demo shop as the product form would enter it.
struct DemoProduct {
    ProductFields fields;
    std::int64_t opening_stock = 0;
    // Present for the few articles the owner later takes off the shelf.
    std::optional<QString> deactivation_reason;
};

// An endless, reproducible stream of distinct minimarket articles: the n-th article depends only on
// the seed and n. Barcodes are EAN-13 codes under the Indonesian prefix 899, one made-up company
// number per brand and a per-brand item number, so no two articles of one stream share a code.
class CatalogueGenerator {
  public:
    static constexpr std::int64_t kMaxItemsPerBrand = 100'000;

    explicit CatalogueGenerator(std::uint64_t seed);

    DemoProduct next();
    // Draws and drops `count` articles, so the stream continues where a seeded shop ended.
    void skip(std::int64_t count);

  private:
    QString next_barcode(std::size_t brand);
    void set_prices(DemoProduct& product, Rupiah shelf_price, bool pack);
    void set_stock(DemoProduct& product);

    SeedRandom random_;
    std::vector<int> company_codes_;         // per brand, four digits
    std::vector<std::int64_t> brand_items_;  // items numbered so far, per brand
    std::vector<int> category_weights_;
    QSet<QString> names_;
    std::int64_t generated_ = 0;
};

// The `count` articles of `seed`'s stream that follow its first `skip`: new to a shop seeded with
// `skip` products.
std::vector<DemoProduct> articles_after(std::uint64_t seed, std::int64_t skip, std::int64_t count);

}  // namespace talvor::demo_seed
