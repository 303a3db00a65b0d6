/*
 * Writes demo products as an import CSV. There are two layouts: a full layout with every product
 * field, or a three-column price list of barcode, name and selling price. Both start with a header
 * row of Indonesian column names. The full layout converts fractional amounts to whole numbers,
 * and it leaves the pack columns empty for articles sold loose. csv::write_file writes the
 * finished rows to `path`.
 */
#include "demo_seed/demo_import_file.h"

#include <QStringList>
#include <cmath>

#include "utils/csv.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::demo_seed {
namespace {

// Import reads "." as a thousands separator, so amounts go out as whole numbers.
QString whole(double value) {
    // Rounds to the nearest whole number, with halves away from zero, so no decimal point reaches
    // the file.
    return QString::number(static_cast<qint64>(std::llround(value)));
}

QStringList full_row(const DemoProduct& product) {
    const ProductFields& f = product.fields;
    const bool pack = !f.pack_unit.isEmpty();
    // For pack articles the generator sets only the pack purchase price, so the unit cost is
    // derived from it. For example, 28_100 / 12 = 2_341.67, which is written as 2_342.
    const double unit_cost = pack ? f.purchase_price_pack / static_cast<double>(f.pack_qty) : f.cost_price;
    return {f.barcode,
            f.name,
            f.category,
            whole(unit_cost),
            QString::number(f.price),
            QString::number(product.opening_stock),
            whole(f.minimum_stock),
            f.base_unit,
            f.pack_unit,
            pack ? QString::number(f.pack_qty) : QString(),
            pack ? whole(f.purchase_price_pack) : QString(),
            pack && f.sell_price_pack > 0 ? QString::number(f.sell_price_pack) : QString()};
}

}  // namespace

void write_import_csv(const QString& path, const std::vector<DemoProduct>& products, ImportColumns columns) {
    std::vector<QStringList> records;
    // One record for the header plus one per product.
    records.reserve(products.size() + 1);
    if (columns == ImportColumns::Full) {
        records.push_back({u"Barcode"_s, u"Nama Produk"_s, u"Kategori"_s, u"Harga Beli"_s, u"Harga Jual"_s,
                           u"Stok"_s, u"Stok Minimum"_s, u"Satuan Dasar"_s, u"Satuan Besar"_s, u"Isi"_s,
                           u"Harga Beli Satuan Besar"_s, u"Harga Jual Satuan Besar"_s});
        for (const DemoProduct& product : products)
            records.push_back(full_row(product));
    } else {
        records.push_back({u"Barcode"_s, u"Nama Produk"_s, u"Harga Jual"_s});
        for (const DemoProduct& product : products) {
            records.push_back(
                {product.fields.barcode, product.fields.name, QString::number(product.fields.price)});
        }
    }
    csv::write_file(path, records);
}

}  // namespace talvor::demo_seed
