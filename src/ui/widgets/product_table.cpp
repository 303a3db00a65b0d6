#include "ui/widgets/product_table.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <algorithm>

#include "ui/widgets/list_view.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

constexpr int kRowHeight = 40;
constexpr int kNameMinimumWidth = 240;
constexpr int kHeaderAllowance = 28;
// Cell padding of the table style (10 px each side) plus the focus frame.
constexpr int kCellAllowance = 24;
// Column widths are measured on at most this many rows, so fitting never walks 100,000 records.
constexpr int kMeasuredRows = 1000;

}  // namespace

ProductTable::ProductTable(QWidget* parent) : QTableView(parent) {
    setObjectName(u"productTable"_s);
    model_ = new ProductTableModel(this);
    setModel(model_);

    QHeaderView* header = horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(40);
    header->setDefaultAlignment(Qt::AlignCenter);
    header->setHighlightSections(false);
    header->setSortIndicatorShown(true);
    configure_list_view(*this, kRowHeight);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setContextMenuPolicy(Qt::CustomContextMenu);
    header->setSortIndicator(0, Qt::DescendingOrder);
    setSortingEnabled(true);

    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!holding_selection_) emit selection_changed();
    });
    connect(this, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (const Product* product = model_->product_at(index.row())) emit product_activated(product->id);
    });
    // A reset drops the selection without a selectionChanged signal.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        if (!holding_selection_) emit selection_changed();
    });
    set_view(ProductView::Operational, false);
    apply_theme(get_current_theme_mode());
}

template <class Change>
void ProductTable::keeping_selection(Change&& change) {
    const std::optional<std::int64_t> selected = selected_id();
    {
        const QScopedValueRollback hold(holding_selection_, true);
        change();
        if (selected) select_product(*selected);
    }
    emit selection_changed();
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
    if (selectionModel()) {
        const QModelIndexList rows = selectionModel()->selectedRows();
        if (!rows.isEmpty()) show_row(rows.front().row());
    }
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

std::optional<std::int64_t> ProductTable::selected_id() const {
    if (const Product* product = selected_product()) return product->id;
    return std::nullopt;
}

const Product* ProductTable::selected_product() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    if (rows.isEmpty()) return nullptr;
    return model_->product_at(rows.first().row());
}

bool ProductTable::select_product(std::int64_t product_id) {
    const std::optional<int> row = model_->row_of(product_id);
    if (!row) {
        clearSelection();
        return false;
    }
    selectRow(*row);
    show_row(*row);
    return true;
}

void ProductTable::show_row(int row) {
    // The view does not scroll to a cell of a hidden column, and the id column is hidden.
    for (int column = 0; column < model_->columnCount(); ++column) {
        if (!isColumnHidden(column)) {
            scrollTo(model_->index(row, column), QAbstractItemView::EnsureVisible);
            return;
        }
    }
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

void ProductTable::stretch_name_column() {
    const int name = model_->column_of(ProductColumn::Name);
    if (name < 0) return;
    int others = 0;
    for (int column = 0; column < model_->columnCount(); ++column) {
        if (column != name && !isColumnHidden(column)) others += columnWidth(column);
    }
    horizontalHeader()->resizeSection(name, std::max(kNameMinimumWidth, viewport()->width() - others));
}

void ProductTable::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    stretch_name_column();
}

void ProductTable::keyPressEvent(QKeyEvent* event) {
    if (select_row_on_first_arrow(*this, *event, selected_product() != nullptr)) {
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (const Product* product = selected_product()) {
            emit product_activated(product->id);
            event->accept();
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

void ProductTable::apply_theme(const QString& theme_mode) {
    apply_list_view_theme(*this, theme_mode);
}

}  // namespace talvor::ui
