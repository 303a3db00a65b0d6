/*
 * Holds the loaded products, narrows them by a filter and orders them by one column, building each
 * cell's text, colour and tool tip only when a view asks for it. records_ keeps the products in
 * load order, and refilter rebuilds visible_, a list of indices into records_, from filter_.
 * sort_visible then orders those indices by sort_column_ and sort_order_. A change of records,
 * filter or columns runs inside beginResetModel/endResetModel, while sort wraps its change in
 * reorder_rows. data and headerData turn a view column index into a ProductColumn through
 * columns_, so a column kind looks the same wherever a view places it.
 */
#include "ui/pages/products/product_table_model.h"

#include <QColor>
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "ui/styles/theme.h"
#include "ui/utils/plain_tooltip.h"
#include "ui/widgets/list_view.h"
#include "ui/widgets/status_badge.h"
#include "utils/money.h"
#include "utils/units.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

// Lowers only 'A' to 'Z' by adding 32 to the code unit. Every other code unit is left as it is,
// accented letters included, so 'É' never matches 'é'.
char16_t ascii_fold(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}

// A search text prepared once and tried on many texts: a substring in which ASCII letters match in
// either case and every other character, "%" and "_" included, only itself.
class SearchMatcher {
  public:
    // Folds the keyword once, so each call to matches only has to fold the text it searches. For
    // example, "AbC" is stored as "abc".
    explicit SearchMatcher(QStringView keyword) {
        folded_.reserve(std::size_t(keyword.size()));
        for (const QChar c : keyword)
            folded_.push_back(ascii_fold(c.unicode()));
    }

    // A plain sliding search: at each start i it compares folded code units until one differs. For
    // example, "aaaab" searched for "aab" fails at i=0 and at i=1 after two equal units each, then
    // matches at i=2. When the keyword is longer than the text the loop never runs and the result
    // is false. An empty keyword matches any text, empty text included.
    bool matches(QStringView text) const {
        // Compares raw UTF-16 code units, so a surrogate pair is matched one unit at a time.
        const auto* t = reinterpret_cast<const char16_t*>(text.utf16());
        const std::size_t n = std::size_t(text.size());
        const std::size_t m = folded_.size();
        if (m == 0) return true;
        for (std::size_t i = 0; i + m <= n; ++i) {
            std::size_t j = 0;
            while (j < m && ascii_fold(t[i + j]) == folded_[j])
                ++j;
            if (j == m) return true;
        }
        return false;
    }

  private:
    // The folded keyword; its length is the match length m.
    std::u16string folded_;
};

// Applies the filter's choice fields, without the search. A product passes only when it passes
// every field that is set.
bool passes_choices(const ProductFilter& filter, const Product& product) {
    // The category must be equal exactly, case included. When a category is chosen, a product with
    // no category never passes.
    if (!filter.category.isEmpty() && product.category.value_or(QString()) != filter.category) return false;
    if (filter.status == ProductStatusFilter::Active && !product.is_active) return false;
    if (filter.status == ProductStatusFilter::Inactive && product.is_active) return false;
    switch (filter.condition) {
        case ProductCondition::All:
            return true;
        case ProductCondition::MarginProblem:
            // The sell price at or below the unit cost counts as a problem, so a price of 5000
            // against a unit cost of 5000 is listed.
            return static_cast<double>(product.price) <= product.unit_cost();
        case ProductCondition::LowStock:
            return product.low_stock();
        case ProductCondition::OutOfStock:
            return product.out_of_stock();
    }
    // Reached only for a condition value outside the enumerators; such a product passes.
    return true;
}

// A missing barcode or category cannot match, so for such a product only its name is searched.
bool search_matches(const SearchMatcher& matcher, const Product& product) {
    return (product.barcode && matcher.matches(*product.barcode)) || matcher.matches(product.name) ||
           (product.category && matcher.matches(*product.category));
}

bool is_status_column(ProductColumn column) {
    return column == ProductColumn::StockStatus || column == ProductColumn::Status;
}

bool is_numeric_column(ProductColumn column) {
    switch (column) {
        case ProductColumn::Minimum:
        case ProductColumn::PurchasePrice:
        case ProductColumn::SellPrice:
        case ProductColumn::PackPrice:
        case ProductColumn::Margin:
            return true;
        default:
            return false;
    }
}

// Returned as an int so data and headerData can hand it to Qt as a QVariant, and headers line up
// with their cells.
int alignment_of(ProductColumn column) {
    if (is_status_column(column)) return int(Qt::AlignCenter);
    if (is_numeric_column(column)) return int(Qt::AlignRight | Qt::AlignVCenter);
    return int(Qt::AlignLeft | Qt::AlignVCenter);
}

int compare_text(const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive);
}

// Out of stock ranks 0, low stock 1, anything else 2, so an ascending sort puts the most urgent
// first. Out of stock is tested first, so a product that is both counts as out of stock.
int stock_status_rank(const Product& product) {
    if (product.out_of_stock()) return 0;
    return product.low_stock() ? 1 : 2;
}

// Per base unit and kept as a double, because unit_cost can carry a fraction.
double margin_of(const Product& product) {
    return static_cast<double>(product.price) - product.unit_cost();
}

QString stock_status_text(const Product& product) {
    if (product.out_of_stock()) return u"Habis"_s;
    return product.low_stock() ? u"Menipis"_s : u"Baik"_s;
}

// "12 pcs / dus"
QString pack_content_text(const Product& product) {
    // Without a pack unit the " / " part is left off, giving for example "12 pcs".
    QString text = QString::number(product.pack_qty) + u' ' + product.base_unit;
    if (!product.pack_unit.isEmpty()) text += u" / "_s + product.pack_unit;
    return text;
}

QString purchase_price_text(const Product& product) {
    // Truncates the cost toward zero before formatting, so a unit cost of 8.33 shows as rupiah(8).
    // The tool tip shows the exact value.
    return rupiah(static_cast<Rupiah>(std::trunc(product.unit_cost())));
}

// For example, price 12000 and unit cost 10000 give an amount of 2000 and a percent of 20.0, shown
// as rupiah(2000) followed by "20,0%". A cost of zero or below shows 0,0 instead of dividing by
// zero.
QString margin_text(const Product& product) {
    const double cost = product.unit_cost();
    const double amount = margin_of(product);
    const double percent = cost > 0 ? amount / cost * 100.0 : 0.0;
    QString percent_text = QString::number(percent, 'f', 1);
    // A tiny negative margin rounds to "-0.0". It is shown as zero, so no minus sign appears
    // beside an amount that reads as no loss.
    if (percent_text == u"-0.0"_s) percent_text = u"0.0"_s;
    percent_text.replace(u'.', u',');
    return rupiah(amount) + u" · "_s + percent_text + u'%';
}

using TextKey = QString (*)(const Product&);

// The text a column sorts by, for the columns that sort as text; null for the others.
TextKey text_sort_key(ProductColumn column) {
    // Returns captureless lambdas converted to function pointers, so sort_visible can test the
    // result for null and call it once per row.
    switch (column) {
        case ProductColumn::Barcode:
            // A missing barcode sorts as empty text.
            return [](const Product& p) { return p.barcode.value_or(QString()); };
        case ProductColumn::Name:
            return [](const Product& p) { return p.name; };
        case ProductColumn::BaseUnit:
            return [](const Product& p) { return p.base_unit; };
        default:
            return nullptr;
    }
}

// Three-way comparison for the columns that do not sort as text. The three text columns fall
// through to 0, because sort_visible routes them to sort_by_text and never here.
int compare_products(const Product& a, const Product& b, ProductColumn column) {
    switch (column) {
        case ProductColumn::Id:
            return three_way(a.id, b.id);
        case ProductColumn::Barcode:
        case ProductColumn::Name:
        case ProductColumn::BaseUnit:
            break;  // sorted by their folded texts (text_sort_key)
        case ProductColumn::Minimum:
            return three_way(a.minimum_stock, b.minimum_stock);
        case ProductColumn::PackContent:
            // Orders by quantity first, then by pack unit ignoring case, so "6 dus" comes before
            // "12 pcs".
            if (const int c = three_way(a.pack_qty, b.pack_qty)) return c;
            return compare_text(a.pack_unit, b.pack_unit);
        case ProductColumn::PurchasePrice:
            return three_way(a.unit_cost(), b.unit_cost());
        case ProductColumn::SellPrice:
            return three_way(a.price, b.price);
        case ProductColumn::PackPrice:
            return three_way(a.sell_price_pack, b.sell_price_pack);
        case ProductColumn::Margin:
            return three_way(margin_of(a), margin_of(b));
        case ProductColumn::Stock:
            return three_way(a.stock, b.stock);
        case ProductColumn::StockStatus:
            return three_way(stock_status_rank(a), stock_status_rank(b));
        case ProductColumn::Status:
            // false orders before true, so an ascending sort lists inactive products first.
            return three_way(a.is_active, b.is_active);
    }
    return 0;
}

}  // namespace

QString product_column_title(ProductColumn column) {
    switch (column) {
        case ProductColumn::Id:
            return u"ID"_s;
        case ProductColumn::Barcode:
            return u"Barcode"_s;
        case ProductColumn::Name:
            return u"Produk"_s;
        case ProductColumn::Minimum:
            return u"Minimum"_s;
        case ProductColumn::BaseUnit:
            return u"Satuan"_s;
        case ProductColumn::PackContent:
            return u"Isi Pack"_s;
        case ProductColumn::PurchasePrice:
            return u"Harga Beli"_s;
        case ProductColumn::SellPrice:
            return u"Harga Jual"_s;
        case ProductColumn::PackPrice:
            return u"Harga Pack"_s;
        case ProductColumn::Margin:
            return u"Margin"_s;
        case ProductColumn::Stock:
            return u"Stok"_s;
        case ProductColumn::StockStatus:
            return u"Status Stok"_s;
        case ProductColumn::Status:
            return u"Status"_s;
    }
    return {};
}

std::vector<ProductColumn> product_view_columns(ProductView view, bool costs_visible) {
    using C = ProductColumn;
    switch (view) {
        case ProductView::Operational:
            return {C::Id, C::Name, C::Barcode, C::BaseUnit, C::Stock, C::SellPrice, C::Status};
        case ProductView::Pricing:
            if (costs_visible)
                return {C::Id, C::Name, C::PurchasePrice, C::SellPrice, C::PackPrice, C::Margin, C::Status};
            return {C::Id, C::Name, C::SellPrice, C::PackPrice, C::Status};
        case ProductView::Stock:
            return {C::Id, C::Name, C::Stock, C::Minimum, C::BaseUnit, C::PackContent, C::StockStatus};
    }
    // Fallback for a view value outside the enumerators.
    return {C::Id, C::Name};
}

// Builds a new matcher on every call; refilter instead builds one matcher and reuses it across all
// records.
bool search_contains(QStringView text, QStringView keyword) {
    return SearchMatcher(keyword).matches(text);
}

namespace product_text {

QString stock(const Product& product) {
    return format_stock(QVariant::fromValue(product.stock), product.base_unit, product.pack_unit,
                        QVariant::fromValue(product.pack_qty));
}

QString status(const Product& product) {
    return product.is_active ? u"Aktif"_s : u"Nonaktif"_s;
}

QString exact_price(double value) {
    return u"Rp"_s + decimal_number(value, 2);
}

}  // namespace product_text

// --- model -------------------------------------------------------------------------------------------

ProductTableModel::ProductTableModel(QObject* parent) : LoadedRecordsModel(parent) {
    // Until set_columns is called, a new model shows the operational view without cost columns.
    columns_ = product_view_columns(ProductView::Operational, false);
}

// Keeps the current filter. refilter also reapplies the current sort, so the new rows come back in
// the same order rule.
void ProductTableModel::set_products(std::vector<Product> products) {
    beginResetModel();
    records_ = std::move(products);
    refilter();
    endResetModel();
}

void ProductTableModel::set_products(std::vector<Product> products, const ProductFilter& filter) {
    beginResetModel();
    records_ = std::move(products);
    // The filter is stored before refilter, so the new records are narrowed only once, under the
    // new filter.
    filter_ = filter;
    refilter();
    endResetModel();
}

void ProductTableModel::set_filter(const ProductFilter& filter) {
    beginResetModel();
    filter_ = filter;
    refilter();
    endResetModel();
}

void ProductTableModel::set_columns(std::vector<ProductColumn> columns) {
    beginResetModel();
    columns_ = std::move(columns);
    // Each view opens newest first.
    sort_column_ = ProductColumn::Id;
    sort_order_ = Qt::DescendingOrder;
    // This amounts to a return to load order: std::sort leaves visible_ in ascending index order
    // (newest first), and sort_visible returns early for Id descending.
    resort();
    endResetModel();
}

// A linear scan is enough, because every view lists seven columns or fewer.
int ProductTableModel::column_of(ProductColumn column) const {
    const auto found = std::find(columns_.begin(), columns_.end(), column);
    return found == columns_.end() ? -1 : int(found - columns_.begin());
}

// Before sorting, visible_ holds ascending indices into records_, which is load order. That is the
// order resort and sort_visible rely on.
void ProductTableModel::refilter() {
    visible_.clear();
    visible_.reserve(records_.size());
    std::optional<SearchMatcher> matcher;
    // The matcher exists only when a search is set, so an empty search skips every text test.
    if (!filter_.search.isEmpty()) matcher.emplace(filter_.search);
    for (std::size_t i = 0; i < records_.size(); ++i) {
        const Product& product = records_[i];
        // The cheap choice checks run before the text search.
        if (passes_choices(filter_, product) && (!matcher || search_matches(*matcher, product)))
            visible_.push_back(int(i));
    }
    sort_visible();
}

void ProductTableModel::resort() {
    // The rows are indices into the loaded records, so ascending indices are the load order. Sorting
    // starts again from it, so equal values stay newest first in both directions.
    std::sort(visible_.begin(), visible_.end());
    sort_visible();
}

void ProductTableModel::sort_visible() {
    // The records arrive newest first, which is already the default order.
    if (sort_column_ == ProductColumn::Id && sort_order_ == Qt::DescendingOrder) return;
    const ProductColumn column = sort_column_;
    const bool ascending = sort_order_ == Qt::AscendingOrder;
    // Text columns sort through a key taken per row. Every other column sorts through
    // compare_products.
    if (const auto text_key = text_sort_key(column)) {
        sort_by_text(visible_, ascending, [&](int index) { return text_key(records_[std::size_t(index)]); });
        return;
    }
    sort_by_comparison(visible_, ascending, [&](int a, int b) {
        return compare_products(records_[std::size_t(a)], records_[std::size_t(b)], column);
    });
}

// Turns the view's column index into its ProductColumn, so the sort follows the column kind. A
// negative index, or one past the last column, is ignored.
void ProductTableModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= columnCount()) return;
    reorder_rows([&] {
        sort_column_ = columns_[std::size_t(column)];
        sort_order_ = order;
        resort();
    });
}

// The table is flat: a valid parent has no rows or columns under it.
int ProductTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns_.size());
}

QString ProductTableModel::text(const Product& product, ProductColumn column) const {
    switch (column) {
        case ProductColumn::Id:
            return QString::number(product.id);
        case ProductColumn::Barcode:
            return product.barcode.value_or(QString());
        case ProductColumn::Name:
            return product.name;
        case ProductColumn::Minimum:
            return format_quantity(product.minimum_stock);
        case ProductColumn::BaseUnit:
            return product.base_unit;
        case ProductColumn::PackContent:
            return pack_content_text(product);
        case ProductColumn::PurchasePrice:
            return purchase_price_text(product);
        case ProductColumn::SellPrice:
            return rupiah(product.price);
        case ProductColumn::PackPrice:
            // No pack price of its own: "Rp0" would read as a pack given away.
            return product.sell_price_pack > 0 ? rupiah(product.sell_price_pack) : u"-"_s;
        case ProductColumn::Margin:
            return margin_text(product);
        case ProductColumn::Stock:
            return product_text::stock(product);
        case ProductColumn::StockStatus:
            return stock_status_text(product);
        case ProductColumn::Status:
            return product_text::status(product);
    }
    return {};
}

// Names and units are typed by users; plain_tooltip keeps them from being read as markup.
QString ProductTableModel::tooltip(const Product& product, ProductColumn column) const {
    switch (column) {
        case ProductColumn::Name:
            return product.name;
        case ProductColumn::PurchasePrice:
            // Shows the exact unit cost to two decimals, because the cell truncates it.
            return u"Harga beli dasar: %1 / %2"_s.arg(product_text::exact_price(product.unit_cost()),
                                                      product.base_unit);
        case ProductColumn::Margin:
            return u"Margin berdasarkan nilai harga yang sudah disediakan oleh data produk."_s;
        case ProductColumn::Stock:
            // For a low-stock product, a warning line is added under the stock text.
            return product.low_stock() ? product_text::stock(product) + u"\nStok hampir habis"_s
                                       : product_text::stock(product);
        case ProductColumn::StockStatus:
        case ProductColumn::Status:
            // The status columns repeat their own cell text after the prefix.
            return u"Status: "_s + text(product, column);
        default:
            return {};
    }
}

// Rows come from the filtered, sorted list through product_at. An invalid index, or a column past
// the current view, gives an empty QVariant.
QVariant ProductTableModel::data(const QModelIndex& index, int role) const {
    const Product* product = index.isValid() ? product_at(index.row()) : nullptr;
    if (!product || index.column() >= columnCount()) return {};
    const ProductColumn column = columns_[std::size_t(index.column())];
    switch (role) {
        case Qt::DisplayRole:
            return text(*product, column);
        case Qt::UserRole:
            // Gives the product id for any column, so a caller can find the product behind any
            // cell.
            return QVariant::fromValue<qint64>(product->id);
        case Qt::TextAlignmentRole:
            return alignment_of(column);
        case Qt::ForegroundRole:
            // A product no longer sold is dimmed; its status still says why in its own colour.
            if (is_status_column(column)) return status_text_color(text(*product, column));
            if (!product->is_active) return get_theme().color(u"disabled_text"_s);
            // The danger colour marks low stock only on active products, because inactive ones
            // already returned the dimmed colour.
            if (column == ProductColumn::Stock && product->low_stock()) return get_theme().color(u"danger"_s);
            return {};
        case Qt::ToolTipRole: {
            const QString tip = tooltip(*product, column);
            // Returns an empty QVariant, not an empty string, so no tip box appears.
            if (tip.isEmpty()) return {};
            return plain_tooltip(tip);
        }
        default:
            return {};
    }
}

QVariant ProductTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // The vertical header, and sections outside the current columns, have no title or alignment.
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
    if (role == Qt::DisplayRole) return product_column_title(columns_[std::size_t(section)]);
    // Each header sits over its cells.
    if (role == Qt::TextAlignmentRole) return alignment_of(columns_[std::size_t(section)]);
    return {};
}

}  // namespace talvor::ui
