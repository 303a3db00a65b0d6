/*
 * Produces an endless, reproducible stream of distinct demo minimarket articles from one seeded
 * random source. The constructor draws a distinct four-digit company code for each brand and
 * caches the category weights. next() picks a category by weight and then a kind. It retries
 * brand, size, variant and line until the composed name is new, then fills the barcode, prices,
 * stock and an occasional deactivation reason. Every choice is a draw from random_, so the order
 * of draws inside next() fixes the stream: adding, removing or reordering a draw changes every
 * later article for the same seed. skip and articles_after depend on this to continue a stream
 * where an earlier run stopped.
 */
#include "demo_seed/catalogue_generator.h"

#include <stdexcept>

#include "demo_seed/catalogue_words.h"
#include "demo_seed/ean13.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::demo_seed {
namespace {

// The prefix fills the top three of the twelve digits passed to make_ean13. Multiplying by 10^9
// leaves four digits for the company code and five for the item number.
constexpr std::uint64_t kIndonesiaPrefix = 899;
// Coprime with 100,000, so stepping by it visits every item number of a company once.
constexpr std::int64_t kItemStride = 7919;
// The name loop gives up after this many failed retries. Counting attempt 0, it composes 25 names
// before falling back to the series suffix.
constexpr int kNameAttempts = 24;

// To the nearest multiple of `step`, halves up.
Rupiah round_to(Rupiah value, Rupiah step) {
    // Integer arithmetic. With step 500, 12_250 becomes (12_250 + 250) / 500 * 500 = 12_500, and
    // 12_240 becomes 12_490 / 500 * 500 = 12_000.
    return (value + step / 2) / step * step;
}

// Shelf prices end in 00 below Rp10.000 and in 500 above.
Rupiah shelf_round(Rupiah value) {
    // 9_960 rounds by 100 to 10_000. 10_240 rounds by 500 to 10_000.
    return round_to(value, value < 10'000 ? 100 : 500);
}

// Joins the words with single spaces. Empty words, such as the empty product lines, are skipped,
// so they leave no doubled or trailing spaces.
QString compose_name(std::initializer_list<QStringView> words) {
    QString name;
    for (const QStringView word : words) {
        if (word.isEmpty()) continue;
        if (!name.isEmpty()) name.append(u' ');
        name.append(word);
    }
    return name;
}

}  // namespace

// Redraws until the code is unused, so no two brands share a company code. Only 9000 codes exist,
// so this loop cannot finish for more brands than that.
CatalogueGenerator::CatalogueGenerator(std::uint64_t seed) : random_(seed) {
    QSet<int> taken;
    for (std::size_t i = 0; i < brand_names().size(); ++i) {
        int code = 0;
        do {
            code = static_cast<int>(random_.between(1000, 9999));
        } while (taken.contains(code));
        taken.insert(code);
        company_codes_.push_back(code);
    }
    // One item counter per brand, indexed like company_codes_. next_barcode advances it.
    brand_items_.assign(brand_names().size(), 0);
    for (const CategoryWords& category : catalogue_categories())
        category_weights_.push_back(category.weight);
}

DemoProduct CatalogueGenerator::next() {
    // weighted returns an index into category_weights_. The constructor filled that vector in the
    // same order as catalogue_categories(), so the index selects the matching category.
    const CategoryWords& category = catalogue_categories()[random_.weighted(category_weights_)];
    const KindWords& kind = random_.pick(std::span<const KindWords>(category.kinds));
    const std::vector<QStringView>& brands = brand_names();

    QString name;
    std::size_t brand = 0;
    std::size_t size_index = 0;
    // Each attempt draws brand, size, variant and line afresh. The brand and size chosen in the
    // last attempt also decide the barcode and the price.
    for (int attempt = 0;; ++attempt) {
        brand = static_cast<std::size_t>(random_.below(brands.size()));
        size_index = static_cast<std::size_t>(random_.below(kind.sizes.size()));
        const QStringView variant = random_.pick(std::span<const QStringView>(category.variants));
        const QStringView line = random_.pick(std::span<const QStringView>(product_lines()));
        name = compose_name({kind.name, brands[brand], variant, line, kind.sizes[size_index]});
        if (!names_.contains(name)) break;
        // Reached only after the check above has failed, so the suffix is used only when a run of
        // freshly drawn names all repeat.
        if (attempt == kNameAttempts) {
            // Only a catalogue far beyond a real shop exhausts the word lists; no composed name
            // contains "Seri", so the number keeps this one distinct.
            name += u" Seri %1"_s.arg(generated_ + 1);
            break;
        }
    }
    // Stored here so that every later call, including calls made through skip, rejects this name.
    names_.insert(name);

    DemoProduct product;
    ProductFields& fields = product.fields;
    fields.name = name;
    fields.category = category.name.toString();
    fields.base_unit = kind.base_unit.toString();
    // chance takes a per-mille rate, as no_barcode_per_mille shows. A brand's item counter
    // advances only for articles that get a barcode.
    if (!random_.chance(category.no_barcode_per_mille)) fields.barcode = next_barcode(brand);

    const Rupiah smallest = random_.between(kind.low_price, kind.high_price);
    // Each size step adds 80% of the smallest price. For example, smallest 3_200 at size_index 1
    // gives 3_200 * 18 / 10 = 5_760, which shelf_round makes 5_800.
    const Rupiah shelf_price = shelf_round(smallest * (10 + 8 * static_cast<Rupiah>(size_index)) / 10);
    // Kinds with a pack unit are still sold loose 15% of the time.
    const bool pack = !kind.pack_unit.isEmpty() && !random_.chance(150);
    if (pack) {
        fields.pack_unit = kind.pack_unit.toString();
        fields.pack_qty = random_.pick(std::span<const int>(kind.pack_sizes));
    }
    set_prices(product, shelf_price, pack);
    set_stock(product);
    // About one article in a hundred is marked for later deactivation.
    if (random_.chance(10)) {
        product.deactivation_reason =
            random_.pick(std::span<const QStringView>(deactivation_reasons())).toString();
    }
    // Counts the articles drawn so far. The "Seri" suffix uses it.
    ++generated_;
    return product;
}

// Makes the same draws as next, so the generator ends up at exactly the state it would reach after
// producing `count` articles. The cost grows linearly with `count`.
void CatalogueGenerator::skip(std::int64_t count) {
    for (std::int64_t i = 0; i < count; ++i)
        next();
}

// A fresh generator on the same seed replays the first `skip` articles, including their names and
// item counters. This keeps the new articles' names and barcodes distinct from those already
// seeded.
std::vector<DemoProduct> articles_after(std::uint64_t seed, std::int64_t skip, std::int64_t count) {
    CatalogueGenerator generator(seed);
    generator.skip(skip);
    std::vector<DemoProduct> articles;
    articles.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i)
        articles.push_back(generator.next());
    return articles;
}

QString CatalogueGenerator::next_barcode(std::size_t brand) {
    // Post-increment: the first barcode of a brand uses item 0. The check below throws once
    // 100_000 items have been numbered.
    const std::int64_t item = brand_items_[brand]++;
    if (item >= kMaxItemsPerBrand) throw std::length_error("demo catalogue: a brand ran out of item numbers");
    // Because the stride is coprime with 100_000, items 0 to 99_999 map to distinct numbers. For
    // company 1234, item 0 gives 1234, item 1 gives 7919 + 1234 = 9153, and larger values wrap
    // modulo 100_000.
    const std::int64_t item_number = (item * kItemStride + company_codes_[brand]) % kMaxItemsPerBrand;
    // For company 1234 and item number 9153, this gives 899_000_000_000 + 123_400_000 + 9153 =
    // 899_123_409_153.
    const std::uint64_t number = kIndonesiaPrefix * 1'000'000'000ULL +
                                 static_cast<std::uint64_t>(company_codes_[brand]) * 100'000ULL +
                                 static_cast<std::uint64_t>(item_number);
    return make_ean13(number);
}

void CatalogueGenerator::set_prices(DemoProduct& product, Rupiah shelf_price, bool pack) {
    ProductFields& fields = product.fields;
    fields.price = shelf_price;
    // One article in a hundred is priced at or under cost: the "Margin Bermasalah" filter needs some.
    const Rupiah cost_percent = random_.chance(10) ? random_.between(100, 104) : random_.between(75, 92);
    // Integer division truncates. 5_800 at 83% gives 4_814.
    const Rupiah unit_cost = shelf_price * cost_percent / 100;
    if (!pack) {
        fields.cost_price = static_cast<double>(unit_cost);
        return;
    }
    // Suppliers quote the pack; the base price keeps the fraction of the division.
    const Rupiah pack_cost = std::max<Rupiah>(100, round_to(unit_cost * fields.pack_qty, 100));
    fields.purchase_price_pack = static_cast<double>(pack_cost);
    // About 40% of pack articles get a wholesale pack price at 94 to 98 percent of the shelf
    // total, rounded to 500. It never goes below the pack cost.
    if (random_.chance(400)) {
        const Rupiah wholesale = shelf_price * fields.pack_qty * random_.between(94, 98) / 100;
        fields.sell_price_pack = std::max(pack_cost, round_to(wholesale, 500));
    }
}

void CatalogueGenerator::set_stock(DemoProduct& product) {
    // Loose articles count as packs of one.
    const std::int64_t pack_qty = product.fields.pack_unit.isEmpty() ? 1 : product.fields.pack_qty;
    if (random_.chance(50)) {
        product.opening_stock = 0;
    } else if (pack_qty > 1) {
        // Whole packs plus an opened pack of 1 to pack_qty - 1 units. With a pack of 12, stock is
        // 0 to 144 plus 1 to 11, so it is never a whole number of packs.
        product.opening_stock = random_.between(0, 12) * pack_qty + random_.between(1, pack_qty - 1);
    } else {
        product.opening_stock = random_.between(1, 150);
    }
    // About 60% of articles get a minimum stock: half a pack (at least 2) for pack articles,
    // otherwise 3 to 24.
    if (random_.chance(600)) {
        product.fields.minimum_stock = static_cast<double>(
            pack_qty > 1 ? std::max<std::int64_t>(pack_qty / 2, 2) : random_.between(3, 24));
    }
}

}  // namespace talvor::demo_seed
