/*
 * Shows the shop's catalogue in a ProductTable with a search field, status, category and condition
 * filters, three summary cards and a selection bar, and opens the dialogs that create, edit,
 * restock, deactivate, reactivate or price a product. Permission flags are read once in the
 * constructor, before any widget is built, and decide which controls are shown. Loading runs
 * load_page_data or reload, then reload_products: it fetches every product from the service, fills
 * the cards and the category list, and hands the rows and current_filter() to the table. The
 * filter chip and the empty panel are refreshed after that. Each dialog that changes data ends in
 * announce_change, and the page then reselects the affected product by id. The state that these
 * paths share is catalogue_size_, categories_ and the transfer_running_/reload_pending_ pair.
 */
#include "ui/pages/products/product_page.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "access/permission_service.h"
#include "ui/dialogs/add_stock_dialog.h"
#include "ui/pages/products/member_price_dialog.h"
#include "ui/pages/products/product_deactivate_dialog.h"
#include "ui/pages/products/product_dialog.h"
#include "ui/pages/products/promotion_dialog.h"
#include "ui/styles/icons.h"
#include "ui/utils/debouncer.h"
#include "ui/utils/dialog_seam.h"
#include "ui/utils/report_failure.h"
#include "ui/widgets/base_button.h"
#include "ui/widgets/detail_drawer.h"
#include "ui/widgets/search_bar.h"
#include "ui/widgets/summary_card.h"
#include "utils/errors.h"
#include "utils/logging.h"
#include "utils/units.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

// Minimum height that combo() gives every combo box it builds.
constexpr int kControlHeight = 42;
// How long the save notice stays up; a second save restarts the single-shot timer, so the 4000 ms
// count starts over.
constexpr int kSavedNoticeMs = 4000;

// Shared by the confirmation prompt and the failure report in reactivate_selected, so both carry
// the same title.
const QString kReactivateTitle = u"Aktifkan Kembali"_s;

// In the status, category and condition lists, item 0 is the "all" choice, which current_filter
// and update_filter_chip read as no filter. AdjustToContents lets the width follow the longest
// item.
QComboBox* combo(const QString& object_name, const QStringList& items, QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setObjectName(object_name);
    box->addItems(items);
    box->setMinimumHeight(kControlHeight);
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return box;
}

// Plain text, so a caption is never read as rich text.
QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setProperty("muted", true);
    return label;
}

}  // namespace

// Every service is built from the same session. Order matters here: the permission flags must be
// set before the build_* calls, which use them to hide controls.
ProductPage::ProductPage(const PageContext& context, QWidget* parent)
    : BasePage(parent),
      session_(context.session),
      service_(context.session),
      inventory_(context.session),
      member_prices_(context.session),
      promotions_(context.session) {
    setObjectName(u"productPage"_s);
    // Held in flags for the page's lifetime; both the visibility choices and the slot guards below
    // read these flags.
    can_manage_ = PermissionService::has_permission(session_, u"product.manage");
    can_deactivate_ = PermissionService::has_permission(session_, u"product.deactivate");
    can_reactivate_ = PermissionService::has_permission(session_, u"product.reactivate");
    costs_visible_ = PermissionService::has_permission(session_, u"inventory_cost.view");

    // Must exist before build_search_row connects textChanged to it; when it fires, it runs
    // apply_filters.
    search_debouncer_ = new Debouncer(this, [this] { apply_filters(); });
    build_search_row();
    build_toolbar();
    build_filter_panel();
    build_cards();
    build_progress_row();
    build_selection_bar();
    build_list();

    // The final three updates set the starting state: the chip is hidden, the selection buttons
    // are disabled and the empty panel matches a catalogue size of zero.
    drawer_.create(u"Detail Produk"_s, u"productDetailDrawer"_s, this);
    update_filter_chip();
    update_selection();
    update_empty_state();
}

// The drawer is shown for this page through show_for(this), so it is hidden along with the page
// rather than left open.
void ProductPage::hideEvent(QHideEvent* event) {
    drawer_.hide();
    BasePage::hideEvent(event);
}

void ProductPage::build_search_row() {
    auto* row = new QHBoxLayout();
    row->setSpacing(10);
    search_edit_ = make_search_field(u"Cari nama atau scan barcode…"_s, this);
    search_edit_->setObjectName(u"productSearchEdit"_s);
    row->addWidget(search_edit_, 1);
    // A short confirmation after a save; the form has closed by then.
    saved_notice_ = new QLabel(this);
    saved_notice_->setObjectName(u"productSavedNotice"_s);
    saved_notice_->setTextFormat(Qt::PlainText);
    // Colours come from the theme at build time; the stylesheet is not rebuilt afterwards.
    const ThemeTokens& t = get_theme();
    saved_notice_->setStyleSheet(
        u"QLabel { background: %1; color: %2; border: 1px solid %2; border-radius: 12px;"
        " padding: 4px 12px; font-weight: 600; }"_s.arg(t.selection, t.success));
    saved_notice_->hide();
    saved_notice_timer_ = new QTimer(this);
    saved_notice_timer_->setSingleShot(true);
    saved_notice_timer_->setInterval(kSavedNoticeMs);
    connect(saved_notice_timer_, &QTimer::timeout, saved_notice_, &QWidget::hide);
    row->addWidget(saved_notice_);
    add_button_ = named_button(u"Tambah Produk"_s, u"primary"_s, u"productAddButton"_s, this, u"add"_s);
    // Hidden without product.manage; open_add_dialog checks the same flag again.
    add_button_->setVisible(can_manage_);
    row->addWidget(add_button_);
    page_layout()->addLayout(row);

    // Typing schedules a delayed filter through the debouncer, but the chip updates at once, so it
    // shows "search active" before the table catches up.
    connect(search_edit_, &QLineEdit::textChanged, this, [this] {
        search_debouncer_->trigger();
        update_filter_chip();
    });
    // A scanner ends its burst with Enter: search at once.
    connect(search_edit_, &QLineEdit::returnPressed, this, [this] { apply_filters(); });
    connect(add_button_, &QPushButton::clicked, this, &ProductPage::open_add_dialog);
}

void ProductPage::build_toolbar() {
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    // current_filter and the view lambda cast the item index straight to ProductStatusFilter and
    // ProductView. Each item's position must therefore match its enum value.
    status_combo_ = combo(u"productStatusCombo"_s, {u"Semua produk"_s, u"Aktif"_s, u"Nonaktif"_s}, this);
    view_combo_ = combo(u"productViewCombo"_s, {u"Operasional"_s, u"Harga"_s, u"Stok"_s}, this);
    filter_button_ =
        named_button(u"Filter Lanjutan"_s, u"secondary"_s, u"productFilterButton"_s, this, u"filter"_s);
    // The button is checkable: its checked state opens and closes the filter panel, and the
    // toggled handler also swaps its label.
    filter_button_->setCheckable(true);
    filter_chip_ = new QLabel(this);
    filter_chip_->setObjectName(u"productFilterChip"_s);
    filter_chip_->setTextFormat(Qt::PlainText);
    const ThemeTokens& t = get_theme();
    filter_chip_->setStyleSheet(
        u"QLabel { background: %1; color: %2; border: 1px solid %2; border-radius: 12px;"
        " padding: 4px 12px; font-size: 12px; font-weight: 600; }"_s.arg(t.info_bg, t.info));
    more_button_ = named_button(u"Lainnya"_s, u"secondary"_s, u"productMoreButton"_s, this, u"expand"_s);
    auto* more_menu = new QMenu(more_button_);
    import_action_ = more_menu->addAction(u"Impor Produk"_s);
    import_action_->setObjectName(u"productImportAction"_s);
    export_action_ = more_menu->addAction(u"Ekspor Produk"_s);
    export_action_->setObjectName(u"productExportAction"_s);
    more_button_->setMenu(more_menu);
    // Import and export sit in this menu, and the whole menu is only visible to managers.
    more_button_->setVisible(can_manage_);

    row->addWidget(caption(u"Status"_s, this));
    row->addWidget(status_combo_);
    row->addSpacing(8);
    row->addWidget(caption(u"Tampilan"_s, this));
    row->addWidget(view_combo_);
    row->addSpacing(8);
    row->addWidget(filter_button_);
    row->addWidget(filter_chip_);
    row->addStretch(1);
    row->addWidget(more_button_);
    page_layout()->addLayout(row);

    // A status change filters immediately, without the debouncer delay.
    connect(status_combo_, &QComboBox::currentIndexChanged, this, [this] { apply_filters(); });
    // costs_visible_ is passed along, so a cost column in the chosen view depends on the
    // inventory_cost.view permission.
    connect(view_combo_, &QComboBox::currentIndexChanged, this,
            [this](int index) { table_->set_view(static_cast<ProductView>(index), costs_visible_); });
    connect(filter_button_, &QPushButton::toggled, this, [this](bool open) {
        filter_panel_->setVisible(open);
        filter_button_->setText(open ? u"Tutup Filter"_s : u"Filter Lanjutan"_s);
    });
    connect(import_action_, &QAction::triggered, this, &ProductPage::start_import);
    connect(export_action_, &QAction::triggered, this, &ProductPage::start_export);
}

// The panel starts hidden, but its category and condition choices still apply while it is closed;
// the chip keeps showing them.
void ProductPage::build_filter_panel() {
    filter_panel_ = new QFrame(this);
    filter_panel_->setObjectName(u"Card"_s);
    auto* row = new QHBoxLayout(filter_panel_);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(8);
    // Holds only the "all" item until update_categories refills it after each load.
    category_combo_ = combo(u"productCategoryCombo"_s, {u"Semua kategori"_s}, filter_panel_);
    // current_filter casts the index to ProductCondition, so this order must follow that enum: 0
    // means no condition filter.
    condition_combo_ = combo(
        u"productConditionCombo"_s,
        {u"Semua status"_s, u"Margin Bermasalah"_s, u"Stok Menipis"_s, u"Produk Habis"_s}, filter_panel_);
    row->addWidget(caption(u"Kategori"_s, filter_panel_));
    row->addWidget(category_combo_);
    row->addSpacing(12);
    row->addWidget(caption(u"Kondisi"_s, filter_panel_));
    row->addWidget(condition_combo_);
    row->addStretch(1);
    filter_panel_->hide();
    page_layout()->addWidget(filter_panel_);

    connect(category_combo_, &QComboBox::currentIndexChanged, this, [this] { apply_filters(); });
    connect(condition_combo_, &QComboBox::currentIndexChanged, this, [this] { apply_filters(); });
}

void ProductPage::build_cards() {
    auto* row = new QHBoxLayout();
    row->setSpacing(12);
    total_card_ = new SummaryCard(u"Total Produk"_s, u"0"_s, this);
    total_card_->setObjectName(u"productTotalCard"_s);
    low_stock_card_ = new SummaryCard(u"Stok Menipis"_s, u"0"_s, this);
    low_stock_card_->setObjectName(u"productLowStockCard"_s);
    out_of_stock_card_ = new SummaryCard(u"Produk Habis"_s, u"0"_s, this);
    out_of_stock_card_->setObjectName(u"productOutOfStockCard"_s);
    for (SummaryCard* card : {total_card_, low_stock_card_, out_of_stock_card_})
        row->addWidget(card, 1);
    page_layout()->addLayout(row);
}

// Hidden at start; its object name ties it to import and export transfers.
void ProductPage::build_progress_row() {
    progress_row_ = new QFrame(this);
    progress_row_->setObjectName(u"productTransferRow"_s);
    progress_row_->setStyleSheet(u"QFrame#productTransferRow { background: transparent; }"_s);
    auto* row = new QHBoxLayout(progress_row_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    progress_label_ = new QLabel(progress_row_);
    progress_label_->setTextFormat(Qt::PlainText);
    progress_label_->setProperty("muted", true);
    progress_bar_ = new QProgressBar(progress_row_);
    progress_bar_->setObjectName(u"productTransferProgress"_s);
    progress_bar_->setMaximumHeight(18);
    row->addWidget(progress_label_);
    row->addWidget(progress_bar_, 1);
    progress_row_->hide();
    page_layout()->addWidget(progress_row_);

    export_poll_ = new QTimer(this);
    // A 100 ms interval; the timer is not started here.
    export_poll_->setInterval(100);
}

// Every button here is enabled or disabled by update_selection according to whether a product is
// selected.
void ProductPage::build_selection_bar() {
    const SelectionBar selection = make_selection_bar(u"productSelectionLabel"_s, this);
    QFrame* bar = selection.frame;
    selection_label_ = selection.label;
    detail_button_ = named_button(u"Detail"_s, u"secondary"_s, u"productDetailButton"_s, bar);
    edit_button_ = named_button(u"Edit"_s, u"secondary"_s, u"productEditButton"_s, bar);
    // Edit and stock-in visibility is fixed here by permission. Deactivate and reactivate
    // visibility is set again on each selection change.
    edit_button_->setVisible(can_manage_);
    stock_in_button_ = named_button(u"Tambah Stok"_s, u"secondary"_s, u"productStockInButton"_s, bar);
    stock_in_button_->setVisible(can_manage_);
    deactivate_button_ =
        named_button(u"Nonaktifkan"_s, u"danger"_s, u"productDeactivateButton"_s, bar, u"warning"_s);
    reactivate_button_ =
        named_button(u"Aktifkan Kembali"_s, u"info"_s, u"productReactivateButton"_s, bar, u"refresh"_s);
    actions_button_ =
        named_button(u"Aksi Lain"_s, u"secondary"_s, u"productActionsButton"_s, bar, u"expand"_s);
    auto* actions_menu = new QMenu(actions_button_);
    copy_barcode_action_ = actions_menu->addAction(u"Salin Barcode"_s);
    copy_barcode_action_->setObjectName(u"productCopyBarcodeAction"_s);
    member_price_action_ = actions_menu->addAction(u"Atur Harga Member"_s);
    member_price_action_->setObjectName(u"productMemberPriceAction"_s);
    // The member price and promotion actions are shown only with their own permissions.
    // open_rule_dialog treats an action's visibility as its permission check.
    member_price_action_->setVisible(PermissionService::has_permission(session_, u"member_price.manage"));
    promotion_action_ = actions_menu->addAction(u"Promo Produk"_s);
    promotion_action_->setObjectName(u"productPromotionAction"_s);
    promotion_action_->setVisible(PermissionService::has_permission(session_, u"promotion.manage"));
    actions_button_->setMenu(actions_menu);

    // The casts give the braced list a single element type so it can be iterated.
    for (QPushButton* each :
         {static_cast<QPushButton*>(detail_button_), static_cast<QPushButton*>(edit_button_),
          static_cast<QPushButton*>(stock_in_button_), static_cast<QPushButton*>(deactivate_button_),
          static_cast<QPushButton*>(reactivate_button_), actions_button_})
        selection.row->addWidget(each);
    page_layout()->addWidget(bar);

    connect(detail_button_, &QPushButton::clicked, this, &ProductPage::show_detail);
    connect(edit_button_, &QPushButton::clicked, this, &ProductPage::open_edit_dialog);
    connect(deactivate_button_, &QPushButton::clicked, this, &ProductPage::deactivate_selected);
    connect(reactivate_button_, &QPushButton::clicked, this, &ProductPage::reactivate_selected);
    connect(copy_barcode_action_, &QAction::triggered, this, &ProductPage::copy_barcode);
    connect(stock_in_button_, &QPushButton::clicked, this, &ProductPage::open_stock_in_dialog);
    connect(member_price_action_, &QAction::triggered, this, &ProductPage::open_member_price_dialog);
    connect(promotion_action_, &QAction::triggered, this, &ProductPage::open_promotion_dialog);
}

// The table and the empty panel share one stack; update_empty_state chooses which one is shown.
void ProductPage::build_list() {
    list_stack_ = new QStackedWidget(this);
    table_ = new ProductTable(list_stack_);
    // Nothing to list: an empty shop is invited to fill its catalogue; an empty result names the filters.
    empty_panel_ = new QWidget(list_stack_);
    empty_panel_->setObjectName(u"productEmptyPanel"_s);
    auto* empty_layout = new QVBoxLayout(empty_panel_);
    empty_layout->addStretch(1);
    empty_label_ = new QLabel(empty_panel_);
    empty_label_->setObjectName(u"productEmptyLabel"_s);
    empty_label_->setTextFormat(Qt::PlainText);
    empty_label_->setAlignment(Qt::AlignCenter);
    empty_label_->setWordWrap(true);
    empty_label_->setProperty("muted", true);
    empty_layout->addWidget(empty_label_);
    auto* empty_actions = new QHBoxLayout();
    empty_actions->addStretch(1);
    empty_add_button_ =
        named_button(u"Tambah Produk"_s, u"primary"_s, u"productEmptyAddButton"_s, empty_panel_, u"add"_s);
    empty_import_button_ = named_button(u"Impor Produk"_s, u"secondary"_s, u"productEmptyImportButton"_s,
                                        empty_panel_, u"import"_s);
    empty_actions->addWidget(empty_add_button_);
    empty_actions->addWidget(empty_import_button_);
    empty_actions->addStretch(1);
    empty_layout->addLayout(empty_actions);
    empty_layout->addStretch(2);
    list_stack_->addWidget(table_);
    list_stack_->addWidget(empty_panel_);
    page_layout()->addWidget(list_stack_, 1);

    connect(empty_add_button_, &QPushButton::clicked, this, &ProductPage::open_add_dialog);
    connect(empty_import_button_, &QPushButton::clicked, this, &ProductPage::start_import);
    connect(table_, &ProductTable::selection_changed, this, &ProductPage::update_selection);
    // Activating a row opens the editor for managers and the read-only detail drawer for everyone
    // else.
    connect(table_, &ProductTable::product_activated, this, [this] {
        if (can_manage_) {
            open_edit_dialog();
        } else {
            show_detail();
        }
    });
    connect(table_, &QWidget::customContextMenuRequested, this, &ProductPage::show_context_menu);
}

// --- loading and filters -----------------------------------------------------------------------------

void ProductPage::load_page_data() {
    reload_products();
}

// Only product-list reloads apply here. The announcer is told a reload arrived before the list is
// fetched.
void ProductPage::reload(PageData data) {
    if (data != PageData::ProductList) return;
    announcer_.note_reload();
    reload_products();
}

// The pending debounced search is cancelled, so a queued apply_filters cannot run after the clear.
// catalogue_size_ goes to 0 and the table is emptied; the combo choices are kept.
void ProductPage::clear_sensitive_state() {
    search_debouncer_->cancel();
    drawer_.hide();
    saved_notice_->hide();
    search_edit_->clear();
    catalogue_size_ = 0;
    table_->set_products({});
}

void ProductPage::reload_products() {
    // Rows written by a running import would be read half way; the import reloads when it ends.
    if (transfer_running_) {
        reload_pending_ = true;
        return;
    }
    // Cleared before fetching, so a reload deferred during an import runs only once.
    reload_pending_ = false;
    try {
        std::vector<Product> products = service_.get_all();
        // The cards, catalogue_size_ and the category list all come from this one pass over the
        // fetched products.
        const ProductOverview overview = overview_of(products);
        catalogue_size_ = overview.total_products;
        update_categories(overview.categories);
        total_card_->set_value(number(overview.total_products));
        low_stock_card_->set_value(number(overview.low_stock));
        out_of_stock_card_->set_value(number(overview.out_of_stock));
        // A category that no longer exists falls back to every category. The table announces the
        // restored selection itself.
        table_->set_products(std::move(products), current_filter());
    } catch (...) {
        report_failure(this, {u"Produk"_s, u"product_page_load"_s,
                              u"Data produk tidak dapat dimuat. Muat ulang data dan coba kembali."_s});
        update_selection();
    }
    // Runs on success and on failure alike, so the chip and the empty panel always follow the
    // attempt.
    update_filter_chip();
    update_empty_state();
}

// After a change the main window reloads every product list, this page included; without a window
// (or before it is connected) the page reloads itself.
void ProductPage::announce_change() {
    // The first callback emits to the window and the second reloads directly; the announcer
    // decides which one runs.
    announcer_.announce([this] { emit data_changed(DataKind::Product); }, [this] { reload_products(); });
}

// Builds the filter from the live widgets. max(0, …) maps a -1 index from an empty combo to the
// first enum value. Example: status index 2 casts to ProductStatusFilter value 2.
ProductFilter ProductPage::current_filter() const {
    ProductFilter filter;
    filter.search = search_edit_->text().trimmed();
    if (category_combo_->currentIndex() > 0) filter.category = category_combo_->currentText();
    filter.status = static_cast<ProductStatusFilter>(std::max(0, status_combo_->currentIndex()));
    filter.condition = static_cast<ProductCondition>(std::max(0, condition_combo_->currentIndex()));
    return filter;
}

// Cancelling first stops a pending debounced run from filtering a second time, for example after
// Enter from a scanner.
void ProductPage::apply_filters() {
    search_debouncer_->cancel();
    table_->set_filter(current_filter());
    update_filter_chip();
    update_empty_state();
}

// The chosen category is kept by its text. If it disappeared, findText returns -1 and max turns
// that into 0, "all". The signal blocker stops clear() and the refill from firing apply_filters
// mid-reload.
void ProductPage::update_categories(const QStringList& categories) {
    const QString chosen = category_combo_->currentIndex() > 0 ? category_combo_->currentText() : QString();
    categories_ = categories;
    const QSignalBlocker blocker(category_combo_);
    category_combo_->clear();
    category_combo_->addItem(u"Semua kategori"_s);
    category_combo_->addItems(categories);
    const int index = chosen.isEmpty() ? 0 : category_combo_->findText(chosen, Qt::MatchExactly);
    category_combo_->setCurrentIndex(std::max(0, index));
}

// Joins each active choice with " · " and hides the chip when nothing is active. Example: status
// Aktif plus a typed search gives "Aktif · Pencarian aktif".
void ProductPage::update_filter_chip() {
    QStringList choices;
    if (status_combo_->currentIndex() > 0) choices.append(status_combo_->currentText());
    if (category_combo_->currentIndex() > 0) choices.append(category_combo_->currentText());
    if (condition_combo_->currentIndex() > 0) choices.append(condition_combo_->currentText());
    if (!search_edit_->text().trimmed().isEmpty()) choices.append(u"Pencarian aktif"_s);
    filter_chip_->setText(choices.join(u" · "_s));
    filter_chip_->setVisible(!choices.isEmpty());
}

// A new shop is judged by catalogue_size_ from the last load, not by the visible row count.
// Example: with 12 products and a filter that matches none, the filter message shows and both
// empty-panel buttons are hidden.
void ProductPage::update_empty_state() {
    if (table_->row_count() > 0) {
        list_stack_->setCurrentWidget(table_);
        return;
    }
    const bool new_shop = catalogue_size_ == 0;
    if (!new_shop) {
        empty_label_->setText(u"Belum ada produk yang sesuai. Ubah pencarian atau filter."_s);
    } else if (can_manage_) {
        empty_label_->setText(
            u"Belum ada produk. Tambahkan produk pertama, atau impor daftar produk dari file CSV/XLSX."_s);
    } else {
        empty_label_->setText(u"Belum ada produk."_s);
    }
    empty_add_button_->setVisible(new_shop && can_manage_);
    empty_import_button_->setVisible(new_shop && can_manage_);
    list_stack_->setCurrentWidget(empty_panel_);
}

// With no selection, "active" counts as true, so deactivate stays visible but disabled for users
// who may deactivate. An open drawer is redrawn so it follows the selection.
void ProductPage::update_selection() {
    const Product* product = table_->selected_product();
    set_selection_text(selection_label_, product ? product->name : u"Produk dipilih"_s, product == nullptr);
    for (QWidget* control :
         {static_cast<QWidget*>(detail_button_), static_cast<QWidget*>(edit_button_),
          static_cast<QWidget*>(stock_in_button_), static_cast<QWidget*>(deactivate_button_),
          static_cast<QWidget*>(reactivate_button_), static_cast<QWidget*>(actions_button_)})
        control->setEnabled(product != nullptr);
    const bool active = !product || product->is_active;
    deactivate_button_->setVisible(can_deactivate_ && active);
    reactivate_button_->setVisible(can_reactivate_ && !active);
    if (product && drawer_ && drawer_->isVisible()) show_detail();
}

// A missing or empty barcode or category shows a placeholder. The purchase price row needs
// inventory_cost.view. The pack price shows "-" unless it is above zero.
void ProductPage::show_detail() {
    const Product* product = table_->selected_product();
    if (!product || !drawer_) return;
    DetailDrawer::Rows rows = {
        {u"Nama"_s, product->name},
        {u"Barcode"_s, product->barcode.value_or(QString()).isEmpty() ? u"Belum ada"_s : *product->barcode},
        {u"Kategori"_s, product->category.value_or(QString()).isEmpty() ? u"-"_s : *product->category},
        {u"Satuan dasar"_s, product->base_unit},
        {u"Satuan pack"_s, product->pack_unit.isEmpty() ? u"-"_s : product->pack_unit},
        {u"Isi pack"_s, QString::number(product->pack_qty) + u' ' + product->base_unit},
        {u"Stok"_s, product_text::stock(*product)},
        {u"Stok minimum"_s, format_quantity(product->minimum_stock)},
    };
    if (costs_visible_) rows.emplace_back(u"Harga beli"_s, product_text::exact_price(product->unit_cost()));
    rows.emplace_back(u"Harga jual"_s, rupiah(product->price));
    rows.emplace_back(u"Harga pack"_s,
                      product->sell_price_pack > 0 ? rupiah(product->sell_price_pack) : u"-"_s);
    rows.emplace_back(u"Status"_s, product_text::status(*product));
    drawer_->set_rows(rows);
    if (!drawer_->isVisible()) drawer_->show_for(this);
}

// Right-clicking selects the row first, because every menu slot acts on
// table_->selected_product(). exec() blocks until the menu closes.
void ProductPage::show_context_menu(const QPoint& position) {
    const QModelIndex index = table_->indexAt(position);
    if (!index.isValid()) return;
    table_->selectRow(index.row());
    const Product* product = table_->selected_product();
    if (!product) return;
    QMenu menu(this);
    connect(menu.addAction(u"Detail Produk"_s), &QAction::triggered, this, &ProductPage::show_detail);
    if (can_manage_)
        connect(menu.addAction(u"Edit Produk"_s), &QAction::triggered, this, &ProductPage::open_edit_dialog);
    connect(menu.addAction(u"Salin Barcode"_s), &QAction::triggered, this, &ProductPage::copy_barcode);
    // The product's state and the permissions pick at most one of the two entries, deactivate or
    // reactivate.
    if (product->is_active && can_deactivate_) {
        connect(menu.addAction(u"Nonaktifkan Produk"_s), &QAction::triggered, this,
                &ProductPage::deactivate_selected);
    } else if (!product->is_active && can_reactivate_) {
        connect(menu.addAction(u"Aktifkan Kembali"_s), &QAction::triggered, this,
                &ProductPage::reactivate_selected);
    }
    menu.exec(table_->viewport()->mapToGlobal(position));
}

// --- product changes ---------------------------------------------------------------------------------

void ProductPage::open_add_dialog() {
    // Checked again because the empty panel's add button also calls this slot.
    if (!can_manage_) return;
    open_product_dialog(std::nullopt);
}

void ProductPage::open_edit_dialog() {
    const Product* product = table_->selected_product();
    if (!can_manage_ || !product) return;
    open_product_dialog(*product);
}

// The dialog deletes itself on close. product_saved is emitted by the dialog itself, so the
// captured pointer is still valid when the lambda runs. select_product runs after announce_change,
// so the row can be found when the reload happens at once.
void ProductPage::open_product_dialog(const std::optional<Product>& product) {
    auto* dialog = new ProductDialog(service_, product, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->set_categories(categories_);
    connect(dialog, &ProductDialog::product_saved, this, [this, dialog](qint64 product_id) {
        announce_change();
        table_->select_product(product_id);
        // An empty saved_product leaves the name blank in the notice.
        const QString name = dialog->saved_product() ? dialog->saved_product()->name : QString();
        saved_notice_->setText(u"Produk tersimpan: %1"_s.arg(name));
        saved_notice_->show();
        saved_notice_timer_->start();
    });
    dialog->open();
}

// The action's visibility was set from the member price or promotion permission, so a hidden
// action blocks the dialog even if this slot is reached some other way.
template <class Dialog, class Service>
void ProductPage::open_rule_dialog(const Service& service, const QAction* action) {
    const Product* product = table_->selected_product();
    if (!product || !action->isVisible()) return;
    auto* dialog = new Dialog(service, *product, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void ProductPage::open_stock_in_dialog() {
    const Product* product = table_->selected_product();
    if (!product || !can_manage_) return;
    auto* dialog = new AddStockDialog(inventory_, *product, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // A stock change reaches both the inventory lists and the product list, since stock shows in
    // this table.
    connect(dialog, &AddStockDialog::stock_added, this, [this](qint64 product_id) {
        emit data_changed(DataKind::Inventory);
        announce_change();
        table_->select_product(product_id);
    });
    dialog->open();
}

void ProductPage::open_member_price_dialog() {
    open_rule_dialog<MemberPriceDialog>(member_prices_, member_price_action_);
}

void ProductPage::open_promotion_dialog() {
    open_rule_dialog<PromotionDialog>(promotions_, promotion_action_);
}

// A missing or empty barcode only brings a warning, and the clipboard is left untouched.
void ProductPage::copy_barcode() {
    const Product* product = table_->selected_product();
    if (!product) return;
    const QString barcode = product->barcode.value_or(QString());
    if (barcode.isEmpty()) {
        warning(this, u"Barcode"_s, u"Produk ini belum memiliki barcode."_s);
        return;
    }
    QGuiApplication::clipboard()->setText(barcode);
    information(this, u"Barcode"_s, u"Barcode berhasil disalin."_s);
}

void ProductPage::deactivate_selected() {
    const Product* product = table_->selected_product();
    // Deactivating only applies to active products. The dialog makes the service call and emits
    // product_deactivated once it is done.
    if (!product || !product->is_active) return;
    auto* dialog = new ProductDeactivateDialog(service_, *product, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &ProductDeactivateDialog::product_deactivated, this, [this](qint64 product_id) {
        announce_change();
        table_->select_product(product_id);
    });
    dialog->open();
}

void ProductPage::reactivate_selected() {
    const Product* product = table_->selected_product();
    if (!product || product->is_active) return;
    // The product pointer is read only before the prompt; every later step uses this copied id.
    const std::int64_t product_id = product->id;
    if (!confirm(this, kReactivateTitle, u"Aktifkan kembali %1?"_s.arg(product->name))) return;
    try {
        service_.reactivate(product_id);
    } catch (...) {
        report_failure(this, {kReactivateTitle, u"product_reactivate"_s,
                              u"Produk tidak dapat diaktifkan kembali. Muat ulang data dan coba kembali."_s});
        return;
    }
    announce_change();
    table_->select_product(product_id);
}

}  // namespace talvor::ui
