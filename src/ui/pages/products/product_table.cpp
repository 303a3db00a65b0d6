#include "ui/pages/products/product_table.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QSignalBlocker>
#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

constexpr int kNameMinimumWidth = 240;
constexpr int kHeaderAllowance = 28;
// Cell padding of the table style (10 px each side) plus the focus frame.
constexpr int kCellAllowance = 24;
// Column widths are measured on at most this many rows, so fitting never walks 100,000 records.
constexpr int kMeasuredRows = 1000;

}  // namespace

ProductTable::ProductTable(QWidget* parent) : LoadedRecordsTable(kNameMinimumWidth, parent) {
    setObjectName(u"productTable"_s);
    model_ = new ProductTableModel(this);
    attach(model_);
    QHeaderView* header = horizontalHeader();
    header->setMinimumSectionSize(40);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setContextMenuPolicy(Qt::CustomContextMenu);
    header->setSortIndicator(0, Qt::DescendingOrder);
    setSortingEnabled(true);

    connect(this, &LoadedRecordsTable::record_activated, this, &ProductTable::product_activated);
    set_view(ProductView::Operational, false);
    apply_theme(get_current_theme_mode());
}

void ProductTable::set_products(std::vector<Product> products) {
    keeping_selection([&] { model_->set_products(std::move(products)); });
    fit_columns();
}

void ProductTable::set_products(std::vector<Product> products, const ProductFilter& filter) {
    keeping_selection([&] { model_->set_products(std::move(products), filter); });
    fit_columns();
}

void ProductTable::set_filter(const ProductFilter& filter) {
    keeping_selection([&] { model_->set_filter(filter); });
    // New results open at their top, not where the old list was scrolled; a product still selected
    // stays in view. The scroll range follows the new rows only once their layout is done.
    executeDelayedItemsLayout();
    scrollToTop();
    if (const std::optional<int> row = selected_row()) show_row(*row);
}

void ProductTable::set_view(ProductView view, bool costs_visible) {
    keeping_selection([&] {
        model_->set_columns(product_view_columns(view, costs_visible));
        // The model already opens the view newest first; the indicator's sort request would only
        // repeat that work.
        const QSignalBlocker quiet(horizontalHeader());
        horizontalHeader()->setSortIndicator(0, Qt::DescendingOrder);
    });
    // The indicator must show the reset order even with the header's signals held back.
    horizontalHeader()->viewport()->update();
    fit_columns();
}

QStringList ProductTable::visible_headers() const {
    QStringList headers;
    for (int column = 0; column < model_->columnCount(); ++column) {
        if (!isColumnHidden(column)) headers.append(model_->headerData(column, Qt::Horizontal).toString());
    }
    return headers;
}

QString ProductTable::cell_text(int row, ProductColumn column) const {
    const int index = model_->column_of(column);
    if (index < 0) return {};
    return model_->data(model_->index(row, index)).toString();
}

const Product* ProductTable::selected_product() const {
    const std::optional<int> row = selected_row();
    return row ? model_->product_at(*row) : nullptr;
}

void ProductTable::fit_columns() {
    // The style sheet sets the fonts and paddings; measure with them.
    ensurePolished();
    QHeaderView* header = horizontalHeader();
    header->ensurePolished();
    QFont header_font = header->font();
    header_font.setBold(true);
    const QFontMetrics header_metrics(header_font);
    const QFontMetrics cell_metrics(font());
    const int measured = std::min(model_->rowCount(), kMeasuredRows);
    for (int column = 0; column < model_->columnCount(); ++column) {
        const ProductColumn kind = model_->columns()[std::size_t(column)];
        setColumnHidden(column, kind == ProductColumn::Id);
        if (kind == ProductColumn::Id || kind == ProductColumn::Name) continue;
        // Text widths pick the widest cell cheaply; the delegate then sizes that one cell with the
        // style's padding.
        int widest_row = -1;
        int widest = -1;
        for (int row = 0; row < measured; ++row) {
            const int advance =
                cell_metrics.horizontalAdvance(model_->data(model_->index(row, column)).toString());
            if (advance > widest) {
                widest = advance;
                widest_row = row;
            }
        }
        int width = header_metrics.horizontalAdvance(product_column_title(kind)) + kHeaderAllowance;
        if (widest_row >= 0) {
            const int cell = sizeHintForIndex(model_->index(widest_row, column)).width();
            width = std::max(width, std::max(cell, widest + kCellAllowance));
        }
        header->resizeSection(column, width);
    }
    stretch_name_column();
}

}  // namespace talvor::ui
