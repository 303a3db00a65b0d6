/*
 * Runs the stock page: a current-stock table with search and a low/empty filter, an optional
 * stock-in tab, recent movements and a stock-count panel, each shaped by the session's
 * permissions. reload_lists loads products and the latest movements. reload_products re-reads
 * products through the service, filters them here and reselects the earlier product by id. A saved
 * stock-in or a posted count both go through after_stock_change, which reloads the lists and emits
 * an Inventory change. Without stock_count.view the tabs are disabled and nothing loads.
 */
#include "ui/pages/inventory/inventory_page.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "access/permission_service.h"
#include "ui/dialogs/add_stock_dialog.h"
#include "ui/pages/inventory/inventory_parts.h"
#include "ui/pages/inventory/stock_count_panel.h"
#include "ui/utils/debouncer.h"
#include "ui/utils/dialog_seam.h"
#include "ui/utils/report_failure.h"
#include "ui/widgets/base_button.h"
#include "ui/widgets/detail_drawer.h"
#include "utils/labels.h"
#include "utils/money.h"
#include "utils/time_utils.h"
#include "utils/units.h"

using namespace Qt::Literals::StringLiterals;
using talvor::ui::inventory::plain_label;
using talvor::ui::inventory::record_table;
using talvor::ui::inventory::set_column_widths;

namespace talvor::ui {
namespace {

constexpr int kFeedbackMs = 3500;
// At most 50 recent movements are fetched. The detail drawer searches only these, so an older
// movement never appears there.
constexpr int kMovementLimit = 50;
// The most movements the drawer lists for one product.
constexpr int kDrawerMovements = 5;
const QString kStockInTitle = u"Stok Masuk"_s;
const QString kTitle = u"Stok"_s;
// Index of the Harga Beli column in stock_columns (Produk 0, Stok 1, Satuan Dasar 2, Minimum 3,
// Harga Beli 4); it must change if those columns are reordered.
constexpr int kCostColumn = 4;  // "Harga Beli" of the stock table

QString stock_text(const Product& product) {
    return format_stock(QVariant::fromValue(product.stock), product.base_unit, product.pack_unit,
                        QVariant::fromValue(product.pack_qty));
}

QString cost_text(const Product& product) {
    return rupiah(product.whole_unit_cost());
}

// Adds a plus sign only to positive values; negatives keep format_quantity's own sign and zero
// gets none. Example: 3 gives +3.
QString signed_quantity(double value) {
    const QString text = format_quantity(value);
    return value > 0 ? u"+"_s + text : text;
}

// The column order here fixes kCostColumn; each cell's text comes from its lambda.
std::vector<RecordColumn<Product>> stock_columns() {
    return {
        {u"Produk"_s, [](const Product& product) { return product.name; }},
        {u"Stok"_s, [](const Product& product) { return stock_text(product); }, true},
        {u"Satuan Dasar"_s, [](const Product& product) { return product.base_unit; }},
        {u"Minimum"_s, [](const Product& product) { return format_quantity(product.minimum_stock); }, true},
        {u"Harga Beli"_s, [](const Product& product) { return cost_text(product); }, true},
        {u"Status Stok"_s, [](const Product& product) { return stock_status_text(product); }},
    };
}

std::vector<RecordColumn<InventoryMovement>> movement_columns() {
    return {
        {u"Tanggal"_s, [](const InventoryMovement& row) { return format_local_datetime(row.created_at); }},
        {u"Produk"_s, [](const InventoryMovement& row) { return row.product_name; }},
        {u"Tipe"_s, [](const InventoryMovement& row) { return inventory_movement_label(row.movement_type); }},
        {u"Jumlah"_s,
         [](const InventoryMovement& row) { return format_quantity(row.qty_display) + u" "_s + row.unit; }, true},
        {u"Jumlah Dasar"_s, [](const InventoryMovement& row) { return format_quantity(row.qty_base); }, true},
        {u"Biaya / Satuan Dasar"_s,
         [](const InventoryMovement& row) {
             // A recorded cost snapshot is shown first. Otherwise the purchase price is rounded
             // half up, and a missing price or a failed rounding shows 0.
             if (row.unit_cost_snapshot) return rupiah(*row.unit_cost_snapshot);
             return rupiah(round_real(row.purchase_price.value_or(0), RoundingMode::HalfUp).value_or(0));
         },
         true},
        {u"Nilai Stok"_s,
         [](const InventoryMovement& row) {
             // A row without an inventory value shows a dash, not zero.
             if (!row.inventory_value) return u"-"_s;
             return rupiah(round_real(*row.inventory_value, RoundingMode::HalfUp).value_or(0));
         },
         true},
        {u"Supplier"_s,
         [](const InventoryMovement& row) { return row.supplier.trimmed().isEmpty() ? u"-"_s : row.supplier; }},
        {u"Keterangan Data"_s,
         [](const InventoryMovement& row) {
             // Only a RETURN_IN without a cost snapshot is marked as old data; every other row
             // reads Lengkap, including other types without a snapshot.
             return row.movement_type == u"RETURN_IN"_s && !row.unit_cost_snapshot ? u"Data Lama"_s
                                                                                   : u"Lengkap"_s;
         }},
    };
}

}  // namespace

// Low keeps products that still have stock at or below their minimum: stock 3 with minimum 5 is
// kept, while stock 0 belongs under Empty instead. All keeps everything.
bool stock_filter_keeps(StockFilter filter, const Product& product) {
    switch (filter) {
        case StockFilter::Low:
            return product.stock > 0 && static_cast<double>(product.stock) <= product.minimum_stock;
        case StockFilter::Empty:
            return product.stock <= 0;
        case StockFilter::All:
            break;
    }
    return true;
}

// Uses the same thresholds as stock_filter_keeps, so a row listed under Stok Rendah reads Menipis
// and one listed under Habis reads Habis.
QString stock_status_text(const Product& product) {
    if (product.stock <= 0) return u"Habis"_s;
    if (static_cast<double>(product.stock) <= product.minimum_stock) return u"Menipis"_s;
    return u"Aman"_s;
}

InventoryPage::InventoryPage(const PageContext& context, QWidget* parent)
    : BasePage(parent),
      session_(context.session),
      inventory_(context.session),
      products_(context.session),
      counts_(context.session),
      allowed_(PermissionService::has_permission(context.session, u"stock_count.view")),
      costs_visible_(PermissionService::has_permission(context.session, u"inventory_cost.view")),
      can_stock_in_(PermissionService::has_permission(context.session, u"inventory.manage")) {
    setObjectName(u"inventoryPage"_s);
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(u"inventoryTabs"_s);
    tabs_->addTab(build_stock_tab(), u"Stok Saat Ini"_s);
    // Without inventory.manage the stock-in tab is never built and its widget pointers stay null,
    // which set_stock_in_product checks for.
    if (can_stock_in_) tabs_->addTab(build_stock_in_tab(), u"Barang Masuk"_s);
    tabs_->addTab(build_movement_tab(), u"Pergerakan Stok"_s);
    count_panel_ = new StockCountPanel(counts_, inventory_, products_, tabs_);
    tabs_->addTab(count_panel_, u"Stok Opname"_s);
    // A posted stock count takes the same reload-and-announce path as a saved stock-in.
    connect(count_panel_, &StockCountPanel::posted, this, &InventoryPage::after_stock_change);
    page_layout()->addWidget(tabs_, 1);

    feedback_label_ = plain_label(QString(), this, u"inventoryFeedbackLabel"_s);
    feedback_label_->hide();
    page_layout()->addWidget(feedback_label_);
    feedback_timer_ = new QTimer(this);
    feedback_timer_->setSingleShot(true);
    connect(feedback_timer_, &QTimer::timeout, feedback_label_, &QWidget::hide);

    // Without view permission every tab is still built, but they are disabled and nothing loads;
    // reload and load_page_data also return early.
    if (!allowed_) {
        tabs_->setEnabled(false);
        return;
    }
    // The lists load here so the tables are filled on first show; reload_lists sets loaded_, which
    // stops load_page_data from repeating the load.
    reload_lists();
}

QWidget* InventoryPage::build_stock_tab() {
    auto* tab = new QWidget(this);
    auto* layout = new QVBoxLayout(tab);
    auto* bar = new QHBoxLayout;
    stock_search_ = new QLineEdit(tab);
    stock_search_->setObjectName(u"inventorySearchEdit"_s);
    stock_search_->setPlaceholderText(u"Scan barcode atau cari nama produk..."_s);
    filter_combo_ = new QComboBox(tab);
    filter_combo_->setObjectName(u"inventoryFilterCombo"_s);
    filter_combo_->addItems({u"Semua stok"_s, u"Stok Rendah"_s, u"Habis"_s});
    auto* find_button = new BaseButton(u"Cari"_s, u"primary"_s, {}, tab);
    find_button->setObjectName(u"inventoryFindButton"_s);
    auto* reload_button = new BaseButton(u"Muat Ulang"_s, u"secondary"_s, {}, tab);
    reload_button->setObjectName(u"inventoryReloadButton"_s);
    bar->addWidget(stock_search_, 1);
    bar->addWidget(filter_combo_);
    bar->addWidget(find_button);
    bar->addWidget(reload_button);
    layout->addLayout(bar);

    stock_model_ = new RecordTableModel<Product>(stock_columns(), this);
    stock_table_ = record_table(stock_model_, tab, u"inventoryStockTable"_s);
    // Five widths are given for six columns; the last column, Status Stok, gets no width here.
    set_column_widths(stock_table_, {300, 200, 110, 90, 110});
    stock_table_->setColumnHidden(kCostColumn, !costs_visible_);
    layout->addWidget(stock_table_, 1);

    selection_bar_ = new QWidget(tab);
    auto* selection = new QHBoxLayout(selection_bar_);
    selection->setContentsMargins(0, 0, 0, 0);
    selection_label_ = plain_label(QString(), selection_bar_, u"inventorySelectionLabel"_s);
    auto* detail_button = new BaseButton(u"Lihat Detail"_s, u"secondary"_s, {}, selection_bar_);
    detail_button->setObjectName(u"inventoryDetailButton"_s);
    selection->addWidget(selection_label_, 1);
    selection->addWidget(detail_button);
    selection_bar_->hide();
    layout->addWidget(selection_bar_);
    drawer_ = new DetailDrawer(u"Detail Stok"_s, this);
    drawer_->hide();

    // Typing reloads the list after the debouncer's delay. Enter and Cari instead locate one
    // product at once.
    search_debouncer_ = new Debouncer(this, [this] { reload_products(); });
    connect(stock_search_, &QLineEdit::textChanged, search_debouncer_, &Debouncer::trigger);
    connect(stock_search_, &QLineEdit::returnPressed, this, &InventoryPage::find_stock_product);
    connect(find_button, &QPushButton::clicked, this, &InventoryPage::find_stock_product);
    connect(reload_button, &QPushButton::clicked, this, &InventoryPage::reload_lists);
    // Changing the filter reloads immediately, applied to the current search text.
    connect(filter_combo_, &QComboBox::currentIndexChanged, this, &InventoryPage::reload_products);
    connect(stock_table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &InventoryPage::update_selection_bar);
    connect(stock_table_, &QTableView::doubleClicked, this, &InventoryPage::show_detail);
    connect(detail_button, &QPushButton::clicked, this, &InventoryPage::show_detail);
    return tab;
}

QWidget* InventoryPage::build_stock_in_tab() {
    auto* tab = new QWidget(this);
    auto* layout = new QVBoxLayout(tab);
    auto* bar = new QHBoxLayout;
    stock_in_search_ = new QLineEdit(tab);
    stock_in_search_->setObjectName(u"inventoryStockInSearch"_s);
    stock_in_search_->setPlaceholderText(u"Scan barcode / cari produk"_s);
    auto* pick = new BaseButton(u"Pilih Produk"_s, u"secondary"_s, {}, tab);
    pick->setObjectName(u"inventoryStockInPick"_s);
    bar->addWidget(stock_in_search_, 1);
    bar->addWidget(pick);
    layout->addLayout(bar);
    stock_in_name_ = plain_label(u"Produk belum dipilih"_s, tab, u"inventoryStockInName"_s);
    stock_in_stock_ = plain_label(u"Stok: -"_s, tab, u"inventoryStockInStock"_s);
    layout->addWidget(stock_in_name_);
    layout->addWidget(stock_in_stock_);
    stock_in_button_ = new BaseButton(u"Tambah Stok"_s, u"primary"_s, {}, tab);
    stock_in_button_->setObjectName(u"inventoryStockInButton"_s);
    stock_in_button_->setEnabled(false);
    layout->addWidget(stock_in_button_, 0, Qt::AlignLeft);
    layout->addStretch(1);
    connect(stock_in_search_, &QLineEdit::returnPressed, this, &InventoryPage::find_stock_in_product);
    connect(pick, &QPushButton::clicked, this, &InventoryPage::find_stock_in_product);
    connect(stock_in_button_, &QPushButton::clicked, this, &InventoryPage::open_stock_in);
    return tab;
}

QWidget* InventoryPage::build_movement_tab() {
    auto* tab = new QWidget(this);
    auto* layout = new QVBoxLayout(tab);
    movement_model_ = new RecordTableModel<InventoryMovement>(movement_columns(), this);
    movement_table_ = record_table(movement_model_, tab, u"inventoryMovementTable"_s);
    // Columns 5 and 6 are the cost and stock-value columns of movement_columns, hidden without
    // cost permission.
    set_column_widths(movement_table_, {170, 240, 150, 110, 110, 150, 120, 110});
    movement_table_->setColumnHidden(5, !costs_visible_);
    movement_table_->setColumnHidden(6, !costs_visible_);
    layout->addWidget(movement_table_, 1);
    return tab;
}

void InventoryPage::load_page_data() {
    // The lists were loaded when the page was built; later changes arrive through reload().
    if (allowed_ && !loaded_) reload_lists();
}

// A product-list notice refreshes only the products; a stock-history notice refreshes both
// products and movements.
void InventoryPage::reload(PageData data) {
    if (!allowed_) return;
    if (data == PageData::ProductList) reload_products();
    if (data == PageData::StockHistory) reload_lists();
}

// Clears the count panel, closes the drawer and forgets the chosen stock-in product; the loaded
// stock lists stay as they are.
void InventoryPage::clear_sensitive_state() {
    if (count_panel_) count_panel_->clear();
    if (drawer_) drawer_->hide();
    set_stock_in_product(std::nullopt);
}

void InventoryPage::reload_lists() {
    if (!allowed_) return;
    reload_products();
    reload_movements();
    loaded_ = true;
}

void InventoryPage::reload_products() {
    if (!allowed_) return;
    // The selected product's id is captured before the model is replaced, since the reset drops
    // the view's selection.
    const std::optional<std::int64_t> selected = [this]() -> std::optional<std::int64_t> {
        const QModelIndexList rows = stock_table_->selectionModel()->selectedRows();
        if (rows.isEmpty()) return std::nullopt;
        const Product* product = stock_model_->record_at(rows.first().row());
        return product ? std::optional(product->id) : std::nullopt;
    }();
    try {
        const QString keyword = stock_search_->text().trimmed();
        // An empty keyword loads every product; otherwise the service's search result is used. The
        // stock filter is then applied here, on the fetched list.
        std::vector<Product> products = keyword.isEmpty() ? products_.get_all() : products_.search(keyword);
        // The combo index is cast straight to StockFilter, so the combo items must keep the enum's
        // order. -1, meaning no current item, is clamped to 0.
        const auto filter = static_cast<StockFilter>(std::max(filter_combo_->currentIndex(), 0));
        if (filter != StockFilter::All)
            std::erase_if(products, [filter](const Product& product) { return !stock_filter_keeps(filter, product); });
        stock_model_->set_records(std::move(products));
    } catch (const std::exception& error) {
        report_failure(this, {kTitle, u"load stock list"_s}, error);
        // On failure the old rows stay and the earlier selection is not restored.
        return;
    }
    // The product is reselected by id if it survived the reload and the filter; if not, nothing is
    // selected and the selection bar hides.
    if (selected) {
        const auto& records = stock_model_->records();
        for (std::size_t row = 0; row < records.size(); ++row) {
            if (records[row].id == *selected) stock_table_->selectRow(static_cast<int>(row));
        }
    }
    update_selection_bar();
}

void InventoryPage::reload_movements() {
    try {
        movement_model_->set_records(inventory_.get_recent_movements(kMovementLimit));
    } catch (const std::exception& error) {
        report_failure(this, {kTitle, u"load stock movements"_s}, error);
    }
}

void InventoryPage::find_stock_product() {
    if (!allowed_) return;
    // A scanner ends its code with Enter before the typed search has run.
    if (search_debouncer_->is_pending()) {
        search_debouncer_->cancel();
        reload_products();
    }
    try {
        // The lookup uses the raw field text, not the trimmed keyword that reload_products sends.
        const std::optional<Product> product = inventory_.find_product(stock_search_->text());
        if (!product) {
            warning(this, kStockInTitle, u"Produk tidak ditemukan."_s);
            return;
        }
        // The row is selected and scrolled to only if the found product is in the current filtered
        // list; a product hidden by the filter is found but not shown.
        const auto& records = stock_model_->records();
        for (std::size_t row = 0; row < records.size(); ++row) {
            if (records[row].id == product->id) {
                stock_table_->selectRow(static_cast<int>(row));
                stock_table_->scrollTo(stock_model_->index(static_cast<int>(row), 0));
            }
        }
        // With stock-in permission, the found product also becomes the stock-in product, ready for
        // Tambah Stok.
        if (can_stock_in_) set_stock_in_product(product);
    } catch (const std::exception& error) {
        report_failure(this, {kStockInTitle, u"find stock product"_s}, error);
    }
}

void InventoryPage::update_selection_bar() {
    const QModelIndexList rows = stock_table_->selectionModel()->selectedRows();
    const Product* product = rows.isEmpty() ? nullptr : stock_model_->record_at(rows.first().row());
    // The selection bar shows only while a product row is selected.
    selection_bar_->setVisible(product != nullptr);
    if (!product) return;
    selection_label_->setText(product->name + u" · "_s + stock_text(*product) + u" · "_s +
                              stock_status_text(*product));
}

void InventoryPage::show_detail() {
    const QModelIndexList rows = stock_table_->selectionModel()->selectedRows();
    const Product* product = rows.isEmpty() ? nullptr : stock_model_->record_at(rows.first().row());
    if (!product) return;
    QStringList recent;
    // Walks the movement rows already loaded, in their listed order, and keeps the first five that
    // belong to this product.
    for (const InventoryMovement& movement : movement_model_->records()) {
        if (movement.product_id != product->id) continue;
        // Sales and stock-outs are forced negative whatever sign qty_base carries; other types
        // keep their stored sign. Example: a SALE_OUT with qty_base 2 reads -2, while another type
        // with 5 reads +5.
        const double signed_base =
            movement.movement_type == u"SALE_OUT"_s || movement.movement_type == u"OUT"_s ? -std::abs(movement.qty_base)
                                                                                          : movement.qty_base;
        recent << format_local_datetime(movement.created_at) + u" · "_s +
                      inventory_movement_label(movement.movement_type) + u" · "_s + signed_quantity(signed_base) +
                      u" "_s + product->base_unit;
        if (recent.size() == kDrawerMovements) break;
    }
    DetailDrawer::Rows detail{
        {u"Produk"_s, product->name},
        {u"Barcode"_s, product->barcode.value_or(u"-"_s)},
        {u"Status produk"_s, product->is_active ? u"Aktif"_s : u"Nonaktif"_s},
        {u"Status stok"_s, stock_status_text(*product)},
        {u"Stok saat ini"_s, stock_text(*product)},
        {u"Minimum"_s, format_quantity(product->minimum_stock) + u" "_s + product->base_unit},
        {u"Satuan dasar"_s, product->base_unit},
        {u"Satuan pack"_s, product->pack_unit.trimmed().isEmpty() ? u"-"_s : product->pack_unit},
    };
    // The cost row appears only with cost permission, and it comes before the pack size.
    if (costs_visible_) detail.emplace_back(u"Harga beli dasar"_s, cost_text(*product));
    detail.emplace_back(u"Isi pack"_s, QString::number(product->pack_qty));
    detail.emplace_back(u"Pergerakan terbaru"_s,
                        recent.isEmpty() ? u"Belum ada pergerakan terbaru."_s : recent.join(u'\n'));
    drawer_->set_rows(detail);
    drawer_->show_for(this);
}

// The product is stored even when the stock-in tab was never built; its labels and button are
// touched only when they exist.
void InventoryPage::set_stock_in_product(const std::optional<Product>& product) {
    stock_in_product_ = product;
    if (!stock_in_name_) return;
    stock_in_name_->setText(product ? product->name : u"Produk belum dipilih"_s);
    stock_in_stock_->setText(product ? u"Stok: "_s + stock_text(*product) : u"Stok: -"_s);
    // Tambah Stok is enabled only while a product is chosen.
    stock_in_button_->setEnabled(product.has_value());
}

void InventoryPage::find_stock_in_product() {
    try {
        const std::optional<Product> product = inventory_.find_product(stock_in_search_->text());
        if (!product) {
            warning(this, kStockInTitle, u"Produk tidak ditemukan."_s);
            return;
        }
        set_stock_in_product(product);
        // Focus moves to Tambah Stok, ready for the next step after a scan.
        stock_in_button_->setFocus();
    } catch (const std::exception& error) {
        report_failure(this, {kStockInTitle, u"find stock-in product"_s}, error);
    }
}

void InventoryPage::open_stock_in() {
    // The permission is checked again here, besides the chosen product, before any dialog opens.
    if (!stock_in_product_ || !can_stock_in_) {
        warning(this, kStockInTitle, u"Cari produk terlebih dahulu."_s);
        return;
    }
    // The dialog takes the chosen product and deletes itself when closed. open() returns at once,
    // so the result arrives through stock_added.
    auto* dialog = new AddStockDialog(inventory_, *stock_in_product_, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // After a saved stock-in, both searches and the chosen product are cleared, a timed message
    // shows and the lists reload. Clearing stock_search_ also fires textChanged, which triggers
    // the search debouncer.
    connect(dialog, &AddStockDialog::stock_added, this, [this] {
        stock_in_search_->clear();
        stock_search_->clear();
        set_stock_in_product(std::nullopt);
        feedback_label_->setText(u"Stok masuk berhasil disimpan."_s);
        feedback_label_->show();
        feedback_timer_->start(kFeedbackMs);
        after_stock_change();
    });
    dialog->open();
}

// Shared by stock-in and posted stock counts: it reloads products and movements here, then tells
// other pages that inventory changed.
void InventoryPage::after_stock_change() {
    reload_lists();
    emit data_changed(DataKind::Inventory);
}

}  // namespace talvor::ui
