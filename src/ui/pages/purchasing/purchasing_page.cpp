/*
 * Builds the purchasing page: a tab for suppliers and one for purchase orders, plus goods-receipt
 * and payables tabs only when the session holds those permissions. The constructor builds each tab
 * once and wires every filter, button and selection change to a load_* or action method. Each
 * load_* queries a service, refills a RecordTableModel, then re-derives the button states from the
 * current row. Actions open modal dialogs or call a service inside guarded(), and on success
 * announce() emits data_changed and reloads every list through reload_all(). Several methods find
 * the receipt tab at index 2.
 */
#include "ui/pages/purchasing/purchasing_page.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QShortcut>
#include <QVBoxLayout>

#include "access/permission_service.h"
#include "services/product_service.h"
#include "ui/pages/purchasing/goods_receipt_dialog.h"
#include "ui/pages/purchasing/payables_dialogs.h"
#include "ui/pages/purchasing/purchasing_dialogs.h"
#include "ui/pages/purchasing/purchasing_form.h"
#include "ui/utils/dialog_seam.h"
#include "ui/utils/report_failure.h"
#include "utils/money.h"
#include "utils/time_utils.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
using namespace purchasing_form;

namespace {

// Span of the "30 hari terakhir" period and the default start of the from-date: today minus 30
// days.
constexpr int kRecentDays = 30;
const QString kOrderTitle = u"Pesanan Pembelian"_s;
const QString kReceiptTitle = u"Penerimaan Barang"_s;

// Blank or whitespace-only text becomes "-"; other text is returned untrimmed.
QString or_dash(const QString& text) {
    return text.trimmed().isEmpty() ? u"-"_s : text;
}

// received/ordered · whole percent, rounded down.
QString progress_text(const PurchaseOrder& po) {
    // Integer division rounds down: 7 received of 12 ordered gives 700 / 12 = 58, shown as "7/12 ·
    // 58%". When nothing is ordered the percent is 0, which avoids dividing by zero.
    const std::int64_t percent =
        po.ordered_qty_total > 0 ? po.received_qty_total * 100 / po.ordered_qty_total : 0;
    return u"%1/%2 · %3%"_s.arg(po.received_qty_total).arg(po.ordered_qty_total).arg(percent);
}

// Column positions matter: build_supplier_tab hides column 6 (ID) by index, so inserting a column
// earlier shifts which one is hidden.
std::vector<RecordColumn<Supplier>> supplier_columns() {
    return {
        {u"Kode"_s, [](const Supplier& s) { return s.supplier_code; }},
        {u"Nama"_s, [](const Supplier& s) { return s.name; }},
        {u"Nomor HP"_s, [](const Supplier& s) { return or_dash(s.phone); }},
        {u"Alamat"_s, [](const Supplier& s) { return or_dash(s.address); }},
        {u"Status"_s, [](const Supplier& s) { return s.is_active ? u"Aktif"_s : u"Nonaktif"_s; }},
        {u"Diperbarui"_s, [](const Supplier& s) { return format_local_datetime(s.updated_at); }},
        {u"ID"_s, [](const Supplier& s) { return QString::number(s.id); }},
    };
}

// build_order_tab hides columns 6 (Dibuat) and 7 (ID) by index.
std::vector<RecordColumn<PurchaseOrder>> order_columns() {
    return {
        {u"Nomor PO"_s, [](const PurchaseOrder& po) { return po.po_number; }},
        {u"Tanggal"_s, [](const PurchaseOrder& po) { return format_local_date(po.order_date); }},
        {u"Supplier"_s, [](const PurchaseOrder& po) { return po.supplier_name; }},
        {u"Total"_s, [](const PurchaseOrder& po) { return rupiah(po.subtotal_snapshot); }, true},
        {u"Status"_s, [](const PurchaseOrder& po) { return purchase_order_status_label(po.status); }},
        {u"Progress Penerimaan"_s, [](const PurchaseOrder& po) { return progress_text(po); }},
        {u"Dibuat"_s, [](const PurchaseOrder& po) { return format_local_datetime(po.created_at); }},
        {u"ID"_s, [](const PurchaseOrder& po) { return QString::number(po.id); }},
    };
}

// build_receipt_tab hides columns 6 (Diterima) and 7 (ID) by index.
std::vector<RecordColumn<PurchaseOrder>> receivable_columns() {
    return {
        {u"Nomor PO"_s, [](const PurchaseOrder& po) { return po.po_number; }},
        {u"Supplier"_s, [](const PurchaseOrder& po) { return po.supplier_name; }},
        {u"Tanggal"_s, [](const PurchaseOrder& po) { return format_local_date(po.order_date); }},
        {u"Status"_s, [](const PurchaseOrder& po) { return purchase_order_status_label(po.status); }},
        {u"Progress"_s, [](const PurchaseOrder& po) { return progress_text(po); }},
        {u"Sisa"_s, [](const PurchaseOrder& po) { return QString::number(po.remaining_qty_total()); }, true},
        {u"Diterima"_s, [](const PurchaseOrder& po) { return QString::number(po.received_qty_total); }, true},
        {u"ID"_s, [](const PurchaseOrder& po) { return QString::number(po.id); }},
    };
}

// build_receipt_tab hides column 7 (ID) by index.
std::vector<RecordColumn<PurchaseReceipt>> history_columns() {
    return {
        {u"Nomor"_s, [](const PurchaseReceipt& r) { return r.receipt_number; }},
        {u"PO"_s, [](const PurchaseReceipt& r) { return r.po_number; }},
        {u"Supplier"_s, [](const PurchaseReceipt& r) { return r.supplier_name; }},
        {u"Waktu"_s, [](const PurchaseReceipt& r) { return format_local_datetime(r.received_at); }},
        {u"User"_s, [](const PurchaseReceipt& r) { return r.received_by_name; }},
        {u"Item"_s, [](const PurchaseReceipt& r) { return QString::number(r.item_count); }, true},
        {u"Nilai"_s, [](const PurchaseReceipt& r) { return rupiah(r.total_received_value); }, true},
        {u"ID"_s, [](const PurchaseReceipt& r) { return QString::number(r.id); }},
    };
}

}  // namespace

// The three permission flags are read once here and never re-read. can_receive_ and
// can_see_payables_ decide whether the receipt and payables tabs are built at all, so their
// members can stay null.
PurchasingPage::PurchasingPage(const PageContext& context, QWidget* parent)
    : BasePage(parent),
      session_(context.session),
      supplier_service_(context.session),
      order_service_(context.session),
      receipt_service_(context.session),
      payable_service_(context.session),
      allowed_(PermissionService::has_permission(context.session, u"purchasing.view")),
      can_receive_(PermissionService::has_permission(context.session, u"purchase_receipt.view")),
      can_see_payables_(PermissionService::has_permission(context.session, u"supplier_payable.view")) {
    setObjectName(u"purchasingPage"_s);
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(u"purchasingTabs"_s);
    // Tab indexes: Supplier is 0, Pesanan Pembelian is 1, and the receipt tab is 2 when it is
    // permitted. receive_selected compares against 2.
    tabs_->addTab(build_supplier_tab(), u"Supplier"_s);
    tabs_->addTab(build_order_tab(), u"Pesanan Pembelian"_s);
    if (can_receive_) tabs_->addTab(build_receipt_tab(), kReceiptTitle);
    if (can_see_payables_) tabs_->addTab(build_payables_tab(), kPayablesTitle);
    page_layout()->addWidget(tabs_, 1);
    // Alt+1, Alt+2, Alt+3 open the tabs from anywhere on the page, with the focus on the tab's first field.
    for (int index = 0; index < tabs_->count(); ++index) {
        // The key is Key_1 plus the tab index, so a fourth tab gets Alt+4; only tabs that were
        // actually added get a shortcut.
        auto* shortcut = new QShortcut(QKeySequence(Qt::ALT | static_cast<Qt::Key>(Qt::Key_1 + index)), this);
        // WindowShortcut makes the keys work wherever focus is in the window, not only inside the
        // page.
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, index] {
            tabs_->setCurrentIndex(index);
            QWidget* page = tabs_->widget(index);
            // Picks the tab by the parent of its first field. The search edits sit directly in
            // their tabs. The invoice table is null-checked because it exists only with payables.
            // Any other tab falls through to receivable_table_, whose parent is the inner ready
            // page, and the null check below covers a missing table.
            QWidget* first = page == supplier_search_->parentWidget()
                                 ? static_cast<QWidget*>(supplier_search_)
                             : page == order_search_->parentWidget() ? static_cast<QWidget*>(order_search_)
                             : invoice_table_ && page == invoice_table_->parentWidget()
                                 ? static_cast<QWidget*>(invoice_table_)
                                 : static_cast<QWidget*>(receivable_table_);
            if (first) first->setFocus();
        });
    }
    // Built before the permission check, so clear_sensitive_state can always hide it.
    drawer_ = new DetailDrawer(u"Detail Purchase Order"_s, this);
    drawer_->setObjectName(u"purchaseOrderDrawer"_s);
    drawer_->hide();
    // Without purchasing.view the tabs stay visible but disabled, and no data is loaded;
    // load_page_data and reload check allowed_ again.
    if (!allowed_) {
        tabs_->setEnabled(false);
        return;
    }
    reload_all();
}

QWidget* PurchasingPage::build_supplier_tab() {
    auto* tab = new QWidget(this);
    auto* layout = new QVBoxLayout(tab);
    auto* bar = new QHBoxLayout;
    supplier_search_ = new QLineEdit(tab);
    supplier_search_->setObjectName(u"supplierSearchEdit"_s);
    supplier_search_->setPlaceholderText(u"Cari kode, nama, atau nomor HP"_s);
    supplier_status_ = new QComboBox(tab);
    supplier_status_->setObjectName(u"supplierStatusCombo"_s);
    // The first item carries no data, so currentData() is invalid and load_suppliers applies no
    // status filter; Aktif carries true and Nonaktif carries false.
    supplier_status_->addItem(u"Semua status"_s);
    supplier_status_->addItem(u"Aktif"_s, true);
    supplier_status_->addItem(u"Nonaktif"_s, false);
    auto* add = button(u"Tambah Supplier"_s, u"supplierAddButton"_s, tab, u"primary"_s);
    supplier_edit_button_ = button(u"Edit"_s, u"supplierEditButton"_s, tab);
    supplier_deactivate_button_ = button(u"Nonaktifkan"_s, u"supplierDeactivateButton"_s, tab, u"danger"_s);
    bar->addWidget(supplier_search_, 1);
    bar->addWidget(supplier_status_);
    bar->addWidget(add);
    bar->addWidget(supplier_edit_button_);
    bar->addWidget(supplier_deactivate_button_);
    layout->addLayout(bar);
    supplier_model_ = new RecordTableModel<Supplier>(supplier_columns(), this);
    supplier_table_ = make_table(supplier_model_, tab, u"supplierTable"_s, 1);
    // Hides the ID column (index 6 of supplier_columns).
    supplier_table_->setColumnHidden(6, true);
    layout->addWidget(supplier_table_, 1);
    supplier_detail_ =
        plain(u"Pilih supplier untuk melihat detail ringkas."_s, tab, u"supplierDetailLabel"_s);
    layout->addWidget(supplier_detail_);

    // Each keystroke queries the service again; unlike orders, supplier search runs in the
    // service.
    connect(supplier_search_, &QLineEdit::textChanged, this, &PurchasingPage::load_suppliers);
    connect(supplier_status_, &QComboBox::currentIndexChanged, this, &PurchasingPage::load_suppliers);
    connect(add, &QPushButton::clicked, this, &PurchasingPage::add_supplier);
    connect(supplier_edit_button_, &QPushButton::clicked, this, &PurchasingPage::edit_supplier);
    connect(supplier_deactivate_button_, &QPushButton::clicked, this, &PurchasingPage::deactivate_supplier);
    // selectionModel() exists only after make_table has set the model, which is why this connect
    // comes after the table is made.
    connect(supplier_table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &PurchasingPage::update_supplier_selection);
    connect(supplier_table_, &QTableView::activated, this, &PurchasingPage::edit_supplier);
    return tab;
}

QWidget* PurchasingPage::build_order_tab() {
    auto* tab = new QWidget(this);
    auto* layout = new QVBoxLayout(tab);
    auto* bar = new QHBoxLayout;
    order_search_ = new QLineEdit(tab);
    order_search_->setObjectName(u"orderSearchEdit"_s);
    order_search_->setPlaceholderText(u"Cari nomor PO atau supplier…"_s);
    order_status_ = new QComboBox(tab);
    order_status_->setObjectName(u"orderStatusCombo"_s);
    // As with suppliers, an item without data means no filter; the status items carry the status
    // code as data and show its label.
    order_status_->addItem(u"Semua status"_s);
    for (const QString& code : {po_status::kDraft, po_status::kOrdered, po_status::kPartiallyReceived,
                                po_status::kReceived, po_status::kCancelled})
        order_status_->addItem(purchase_order_status_label(code), code);
    order_period_ = new QComboBox(tab);
    order_period_->setObjectName(u"orderPeriodCombo"_s);
    // apply_period reads these by position: 0 is all dates, 1 is the last 30 days, 2 is a custom
    // range.
    order_period_->addItems({u"Semua periode"_s, u"30 hari terakhir"_s, u"Rentang tanggal"_s});
    advanced_button_ = button(u"Filter Lanjutan"_s, u"orderAdvancedButton"_s, tab);
    auto* reload = button(u"Muat Ulang"_s, u"orderReloadButton"_s, tab);
    auto* create = button(u"Buat PO"_s, u"orderCreateButton"_s, tab, u"primary"_s);
    bar->addWidget(order_search_, 1);
    bar->addWidget(order_status_);
    bar->addWidget(order_period_);
    bar->addWidget(advanced_button_);
    bar->addWidget(reload);
    bar->addWidget(create);
    layout->addLayout(bar);

    advanced_panel_ = new QWidget(tab);
    auto* advanced = new QHBoxLayout(advanced_panel_);
    advanced->setContentsMargins(0, 0, 0, 0);
    order_supplier_ = new QComboBox(advanced_panel_);
    order_supplier_->setObjectName(u"orderSupplierCombo"_s);
    date_check_ = new QCheckBox(u"Filter tanggal"_s, advanced_panel_);
    date_check_->setObjectName(u"orderDateCheck"_s);
    const QDate today = local_date_of(utc_now());
    // The date range starts at the last 30 days but stays disabled until date_check_ is ticked.
    date_from_ = new QDateEdit(today.addDays(-kRecentDays), advanced_panel_);
    date_until_ = new QDateEdit(today, advanced_panel_);
    for (QDateEdit* edit : {date_from_.data(), date_until_.data()}) {
        edit->setDisplayFormat(u"yyyy-MM-dd"_s);
        edit->setCalendarPopup(true);
        edit->setEnabled(false);
    }
    advanced->addWidget(new QLabel(u"Supplier"_s, advanced_panel_));
    advanced->addWidget(order_supplier_, 1);
    advanced->addWidget(date_check_);
    advanced->addWidget(date_from_);
    advanced->addWidget(new QLabel(u"s.d."_s, advanced_panel_));
    advanced->addWidget(date_until_);
    advanced_panel_->hide();
    layout->addWidget(advanced_panel_);
    // Lists the active filters; update_chip fills it and hides it when there are none.
    order_chip_ = plain(QString(), tab, u"orderChipLabel"_s);
    layout->addWidget(order_chip_);

    order_model_ = new RecordTableModel<PurchaseOrder>(order_columns(), this);
    order_table_ = make_table(order_model_, tab, u"orderTable"_s, 2);
    order_table_->setColumnHidden(6, true);
    order_table_->setColumnHidden(7, true);
    layout->addWidget(order_table_, 1);
    order_empty_ = plain(u"Belum ada Purchase Order yang sesuai. Gunakan Buat PO untuk memulai."_s, tab,
                         u"orderEmptyLabel"_s);
    layout->addWidget(order_empty_);

    // Stays hidden until an order row is current; update_order_selection shows it and picks which
    // buttons appear.
    order_bar_ = new QWidget(tab);
    auto* selection = new QHBoxLayout(order_bar_);
    selection->setContentsMargins(0, 0, 0, 0);
    order_bar_label_ = plain(QString(), order_bar_, u"orderBarLabel"_s);
    auto* detail = button(u"Lihat Detail"_s, u"orderDetailButton"_s, order_bar_);
    order_edit_button_ = button(u"Edit Draft"_s, u"orderEditButton"_s, order_bar_);
    order_mark_button_ = button(u"Tandai Dipesan"_s, u"orderMarkButton"_s, order_bar_, u"primary"_s);
    order_receive_button_ = button(u"Terima Barang"_s, u"orderReceiveButton"_s, order_bar_, u"primary"_s);
    order_cancel_button_ = button(u"Batalkan"_s, u"orderCancelButton"_s, order_bar_, u"danger"_s);
    selection->addWidget(order_bar_label_, 1);
    for (BaseButton* b : {detail, order_edit_button_.data(), order_mark_button_.data(),
                          order_receive_button_.data(), order_cancel_button_.data()})
        selection->addWidget(b);
    order_bar_->hide();
    layout->addWidget(order_bar_);

    // update_chip is called here and again inside load_orders.
    connect(order_search_, &QLineEdit::textChanged, this, [this] {
        update_chip();
        load_orders();
    });
    connect(order_status_, &QComboBox::currentIndexChanged, this, &PurchasingPage::load_orders);
    connect(order_period_, &QComboBox::currentIndexChanged, this, &PurchasingPage::apply_period);
    connect(order_supplier_, &QComboBox::currentIndexChanged, this, &PurchasingPage::load_orders);
    // Enabling follows the checkbox, and the list reloads so the date filter takes effect at once.
    connect(date_check_, &QCheckBox::toggled, this, [this](bool on) {
        date_from_->setEnabled(on);
        date_until_->setEnabled(on);
        load_orders();
    });
    connect(date_from_, &QDateEdit::dateChanged, this, &PurchasingPage::load_orders);
    connect(date_until_, &QDateEdit::dateChanged, this, &PurchasingPage::load_orders);
    connect(advanced_button_, &QPushButton::clicked, this, [this] {
        advanced_panel_->setVisible(!advanced_panel_->isVisible());
        advanced_button_->setText(advanced_panel_->isVisible() ? u"Tutup Filter"_s : u"Filter Lanjutan"_s);
    });
    connect(reload, &QPushButton::clicked, this, &PurchasingPage::reload_all);
    connect(create, &QPushButton::clicked, this, &PurchasingPage::create_order);
    connect(detail, &QPushButton::clicked, this, &PurchasingPage::show_order_detail);
    connect(order_edit_button_, &QPushButton::clicked, this, &PurchasingPage::edit_order);
    connect(order_mark_button_, &QPushButton::clicked, this, &PurchasingPage::mark_ordered);
    connect(order_receive_button_, &QPushButton::clicked, this, &PurchasingPage::receive_selected);
    connect(order_cancel_button_, &QPushButton::clicked, this, &PurchasingPage::cancel_order);
    connect(order_table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &PurchasingPage::update_order_selection);
    connect(order_table_, &QTableView::activated, this, &PurchasingPage::show_order_detail);
    return tab;
}

// The receivable table sits on an inner ready page, while the history table is itself the second
// inner tab.
QWidget* PurchasingPage::build_receipt_tab() {
    auto* tab = new QWidget(this);
    auto* layout = new QVBoxLayout(tab);
    auto* bar = new QHBoxLayout;
    auto* reload = button(u"Muat Ulang"_s, u"receiptReloadButton"_s, tab);
    receive_button_ = button(u"Terima Barang"_s, u"receiptReceiveButton"_s, tab, u"primary"_s);
    bar->addStretch(1);
    bar->addWidget(reload);
    bar->addWidget(receive_button_);
    layout->addLayout(bar);
    receipt_tabs_ = new QTabWidget(tab);
    receipt_tabs_->setObjectName(u"receiptTabs"_s);

    auto* ready = new QWidget(receipt_tabs_);
    auto* ready_layout = new QVBoxLayout(ready);
    receivable_model_ = new RecordTableModel<PurchaseOrder>(receivable_columns(), this);
    receivable_table_ = make_table(receivable_model_, ready, u"receivableTable"_s, 1);
    receivable_table_->setColumnHidden(6, true);
    receivable_table_->setColumnHidden(7, true);
    ready_layout->addWidget(receivable_table_, 1);
    receivable_empty_ = plain(u"Tidak ada PO yang menunggu penerimaan."_s, ready, u"receivableEmptyLabel"_s);
    ready_layout->addWidget(receivable_empty_);
    receipt_tabs_->addTab(ready, u"Siap Diterima"_s);

    history_model_ = new RecordTableModel<PurchaseReceipt>(history_columns(), this);
    history_table_ = make_table(history_model_, receipt_tabs_, u"receiptHistoryTable"_s, 2);
    history_table_->setColumnHidden(7, true);
    receipt_tabs_->addTab(history_table_, u"Riwayat Penerimaan"_s);
    layout->addWidget(receipt_tabs_, 1);

    connect(reload, &QPushButton::clicked, this, &PurchasingPage::load_receipts);
    connect(receive_button_, &QPushButton::clicked, this, &PurchasingPage::receive_selected);
    // Both the inner tab switch and the row change re-check whether receiving is possible.
    connect(receipt_tabs_, &QTabWidget::currentChanged, this, &PurchasingPage::update_receipt_buttons);
    connect(receivable_table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &PurchasingPage::update_receipt_buttons);
    connect(receivable_table_, &QTableView::activated, this, &PurchasingPage::receive_selected);
    return tab;
}

void PurchasingPage::load_page_data() {
    if (allowed_) reload_all();
}

// note_reload is called for every notice. A reload happens only for Purchasing or ProductList
// data, and only with the view permission.
void PurchasingPage::reload(PageData data) {
    announcer_.note_reload();
    if (allowed_ && (data == PageData::Purchasing || data == PageData::ProductList)) reload_all();
}

// Empties every model and cached list. The receivable, history and invoice models are null-checked
// because they exist only with their permissions, while the supplier and order models always
// exist.
void PurchasingPage::clear_sensitive_state() {
    supplier_model_->set_records({});
    order_model_->set_records({});
    loaded_orders_.clear();
    if (receivable_model_) receivable_model_->set_records({});
    if (history_model_) history_model_->set_records({});
    if (invoice_model_) invoice_model_->set_records({});
    loaded_invoices_.clear();
    drawer_->hide();
}

void PurchasingPage::reload_all() {
    load_suppliers();
    // The supplier filter lists every supplier, inactive ones included.
    const QVariant chosen = order_supplier_->currentData();
    {
        // Blocking signals stops each clear and add from firing load_orders; the one load_orders
        // call below does the work.
        const QSignalBlocker blocker(order_supplier_);
        order_supplier_->clear();
        order_supplier_->addItem(u"Semua supplier"_s);
        // If loading fails, the combo keeps only "Semua supplier".
        guarded(kOrderTitle, u"purchasing_load"_s, [&] {
            for (const Supplier& supplier : supplier_service_.list_filtered())
                order_supplier_->addItem(supplier.name, QVariant::fromValue(supplier.id));
        });
        const int index = chosen.isValid() ? order_supplier_->findData(chosen) : 0;
        order_supplier_->setCurrentIndex(std::max(index, 0));
    }
    load_orders();
    load_receipts();
    load_payables();
}

void PurchasingPage::load_suppliers() {
    const QVariant active = supplier_status_->currentData();
    // An invalid status value (Semua status) becomes nullopt, meaning no status filter.
    guarded(u"Supplier"_s, u"supplier_load"_s, [&] {
        supplier_model_->set_records(supplier_service_.list_filtered(
            supplier_search_->text(),
            active.isValid() ? std::optional<bool>(active.toBool()) : std::nullopt));
    });
    // Refreshes the buttons and detail line after the model reset, which may have removed the
    // current row.
    update_supplier_selection();
}

void PurchasingPage::load_orders() {
    // The selected order is copied before the reset so it can be picked again by id afterwards.
    const std::optional<PurchaseOrder> was = selected_order();
    PurchaseOrderFilter filter;
    // Index 0 of both combos has no data, so an invalid value means that filter is left unset.
    if (order_status_->currentData().isValid()) filter.status = order_status_->currentData().toString();
    if (order_supplier_->currentData().isValid())
        filter.supplier_id = order_supplier_->currentData().toLongLong();
    if (date_check_->isChecked()) {
        // Dates go to the service as ISO strings, and only while the date check is on.
        filter.date_from = date_from_->date().toString(Qt::ISODate);
        filter.date_until = date_until_->date().toString(Qt::ISODate);
    }
    // On failure loaded_orders_ keeps its previous rows, and the search below still runs over
    // them.
    try {
        loaded_orders_ = order_service_.list_filtered(filter);
    } catch (const std::exception& error) {
        report_failure(this, {u"Filter PO"_s, u"purchase_order_load"_s}, error);
    }
    // The search narrows the loaded rows only.
    const QString needle = order_search_->text().trimmed();
    std::vector<PurchaseOrder> shown;
    for (const PurchaseOrder& po : loaded_orders_) {
        if (needle.isEmpty() || po.po_number.contains(needle, Qt::CaseInsensitive) ||
            po.supplier_name.contains(needle, Qt::CaseInsensitive))
            shown.push_back(po);
    }
    // The empty hint reflects the rows left after the search, not the service result.
    order_empty_->setVisible(shown.empty());
    order_model_->set_records(std::move(shown));
    update_chip();
    // select_order also picks the same PO in the receivable table when one is there.
    if (was) select_order(was->id);
    update_order_selection();
}

void PurchasingPage::load_receipts() {
    if (!can_receive_) return;
    guarded(kReceiptTitle, u"purchase_receipt_load"_s, [&] {
        receivable_model_->set_records(receipt_service_.list_receivable_orders());
        // History is asked for 100 entries.
        history_model_->set_records(receipt_service_.list_history(100));
    });
    receivable_empty_->setVisible(receivable_model_->records().empty());
    update_receipt_buttons();
}

void PurchasingPage::apply_period() {
    const int period = order_period_->currentIndex();
    const QSignalBlocker blocker(date_check_);
    if (period == 0) {
        date_check_->setChecked(false);
    } else if (period == 1) {
        const QDate today = local_date_of(utc_now());
        // Blocking both date fields stops two dateChanged reloads while the range is set.
        const QSignalBlocker from(date_from_);
        const QSignalBlocker until(date_until_);
        date_from_->setDate(today.addDays(-kRecentDays));
        date_until_->setDate(today);
        date_check_->setChecked(true);
    } else {
        date_check_->setChecked(true);
        advanced_panel_->show();
        advanced_button_->setText(u"Tutup Filter"_s);
    }
    date_from_->setEnabled(date_check_->isChecked());
    date_until_->setEnabled(date_check_->isChecked());
    load_orders();
}

// Index above 0 means a non-default choice. For example, search text plus a date range gives
// "Pencarian aktif · <from> – <until>".
void PurchasingPage::update_chip() {
    QStringList chips;
    if (!order_search_->text().trimmed().isEmpty()) chips << u"Pencarian aktif"_s;
    if (order_status_->currentIndex() > 0) chips << order_status_->currentText();
    if (order_supplier_->currentIndex() > 0) chips << order_supplier_->currentText();
    if (date_check_->isChecked())
        chips << date_from_->date().toString(Qt::ISODate) + u" – "_s +
                     date_until_->date().toString(Qt::ISODate);
    order_chip_->setText(chips.join(u" · "_s));
    order_chip_->setVisible(!chips.isEmpty());
}

// Returns a copy, so the value stays valid after a later set_records replaces the model's rows.
std::optional<Supplier> PurchasingPage::selected_supplier() const {
    const Supplier* found = current_record(supplier_table_.data(), supplier_model_);
    return found ? std::optional<Supplier>(*found) : std::nullopt;
}

std::optional<PurchaseOrder> PurchasingPage::selected_order() const {
    const PurchaseOrder* found = current_record(order_table_.data(), order_model_);
    return found ? std::optional<PurchaseOrder>(*found) : std::nullopt;
}

std::optional<PurchaseOrder> PurchasingPage::selected_receivable() const {
    const PurchaseOrder* found = current_record(receivable_table_.data(), receivable_model_);
    return found ? std::optional<PurchaseOrder>(*found) : std::nullopt;
}

void PurchasingPage::update_supplier_selection() {
    const std::optional<Supplier> supplier = selected_supplier();
    supplier_edit_button_->setEnabled(supplier.has_value());
    // Only an active supplier can be deactivated.
    supplier_deactivate_button_->setEnabled(supplier && supplier->is_active);
    if (!supplier) {
        supplier_detail_->setText(u"Pilih supplier untuk melihat detail ringkas."_s);
        return;
    }
    QStringList parts{supplier->supplier_code, supplier->name};
    // The payables summary is fetched again on each selection change. If it throws, the line keeps
    // only code and name, because all four parts are appended in the single statement after the
    // call.
    if (can_see_payables_) {
        guarded(kPayablesTitle, u"supplier_payable_load"_s, [&] {
            const SupplierPayablesSummary summary = payable_service_.summary(supplier->id);
            parts << u"Pembelian diterima "_s + rupiah(summary.total_received_purchases)
                  << u"Hutang aktif "_s + rupiah(summary.total_outstanding)
                  << u"Tagihan belum lunas "_s + QString::number(summary.active_invoice_count)
                  << u"Jatuh tempo dekat "_s + QString::number(summary.due_soon);
        });
    }
    supplier_detail_->setText(parts.join(u" · "_s));
}

void PurchasingPage::update_order_selection() {
    const std::optional<PurchaseOrder> po = selected_order();
    order_bar_->setVisible(po.has_value());
    if (!po) return;
    order_bar_label_->setText(po->po_number + u" · "_s + purchase_order_status_label(po->status));
    // Draft orders offer edit, mark and cancel. Receivable orders offer cancel, and receive only
    // with the receipt permission. Any other status shows just the label and the detail button.
    const bool draft = po->status == po_status::kDraft;
    order_edit_button_->setVisible(draft);
    order_mark_button_->setVisible(draft);
    order_receive_button_->setVisible(po->receivable() && can_receive_);
    order_cancel_button_->setVisible(draft || po->receivable());
}

void PurchasingPage::update_receipt_buttons() {
    // Null when the receipt tab was never built.
    if (!receive_button_) return;
    receive_button_->setVisible(receipt_tabs_->currentIndex() == 0 && selected_receivable().has_value());
}

void PurchasingPage::select_order(std::int64_t po_id) {
    // A linear scan by id in each table, skipping a null table or model. setCurrentIndex makes the
    // selection model emit currentRowChanged, so the button state follows.
    const auto select_in = [po_id](QTableView* table, RecordTableModel<PurchaseOrder>* model) {
        if (!table || !model) return;
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->record_at(row)->id == po_id) {
                table->setCurrentIndex(model->index(row, 0));
                table->selectRow(row);
                return;
            }
        }
    };
    select_in(order_table_.data(), order_model_);
    select_in(receivable_table_.data(), receivable_model_);
}

// The change is broadcast as Purchasing, and also as Inventory when stock moved; the second
// callback reloads this page.
void PurchasingPage::announce(bool inventory) {
    announcer_.announce(
        [&] {
            emit data_changed(DataKind::Purchasing);
            if (inventory) emit data_changed(DataKind::Inventory);
        },
        [this] { reload_all(); });
}

void PurchasingPage::add_supplier() {
    SupplierDialog dialog(supplier_service_, std::nullopt, this);
    // A dialog closed without a stored record changes nothing, so nothing is announced.
    if (dialog.exec() != QDialog::Accepted || !dialog.saved()) return;
    announce(false);
}

void PurchasingPage::edit_supplier() {
    const std::optional<Supplier> supplier = selected_supplier();
    if (!supplier) return;
    SupplierDialog dialog(supplier_service_, supplier, this);
    if (dialog.exec() != QDialog::Accepted || !dialog.saved()) return;
    announce(false);
}

void PurchasingPage::deactivate_supplier() {
    const std::optional<Supplier> supplier = selected_supplier();
    if (!supplier || !supplier->is_active) return;
    // Asks for confirmation before the service is called.
    if (!confirm(this, u"Nonaktifkan Supplier"_s, u"Supplier tetap terbaca pada data lama. Lanjutkan?"_s))
        return;
    bool done = false;
    // done becomes true only if deactivate returns; a throw is reported by guarded and nothing is
    // announced.
    guarded(u"Supplier"_s, u"supplier_deactivate"_s, [&] {
        supplier_service_.deactivate(supplier->id);
        done = true;
    });
    if (done) announce(false);
}

void PurchasingPage::create_order() {
    std::vector<Supplier> suppliers;
    std::vector<Product> products;
    bool ready = false;
    guarded(kOrderTitle, u"purchase_order_load"_s, [&] {
        // The true flag matches what the status combo passes for Aktif, so the dialog offers only
        // active suppliers.
        suppliers = supplier_service_.list_filtered({}, true);
        products = ProductService(session_).get_all(true);
        ready = true;
    });
    if (!ready) return;
    PurchaseOrderDialog dialog(order_service_, suppliers, products, std::nullopt, this);
    if (dialog.exec() != QDialog::Accepted || !dialog.saved()) return;
    // The new id is read before the reload so the fresh row can be selected once reload_all has
    // refilled the table.
    const std::int64_t id = dialog.saved()->id;
    announce(false);
    select_order(id);
}

void PurchasingPage::edit_order() {
    const std::optional<PurchaseOrder> po = selected_order();
    // Re-checks the draft status because the action can also be reached without the button.
    if (!po || po->status != po_status::kDraft) {
        warning(this, kOrderTitle, u"Pilih pesanan Draft untuk diedit."_s);
        return;
    }
    std::optional<PurchaseOrder> full;
    std::vector<Supplier> suppliers;
    std::vector<Product> products;
    guarded(kOrderTitle, u"purchase_order_load"_s, [&] {
        // get_by_id fetches the full order with its lines. If it fails or finds nothing, the
        // method stops after guarded has reported the error.
        full = order_service_.get_by_id(po->id);
        suppliers = supplier_service_.list_filtered({}, true);
        products = ProductService(session_).get_all(true);
    });
    if (!full) return;
    PurchaseOrderDialog dialog(order_service_, suppliers, products, full, this);
    if (dialog.exec() != QDialog::Accepted || !dialog.saved()) return;
    announce(false);
    select_order(full->id);
}

// No status check here; the button is shown only for drafts.
void PurchasingPage::mark_ordered() {
    const std::optional<PurchaseOrder> po = selected_order();
    if (!po) return;
    bool done = false;
    guarded(kOrderTitle, u"purchase_order_mark"_s, [&] {
        order_service_.mark_ordered(po->id);
        done = true;
    });
    if (!done) return;
    announce(false);
    select_order(po->id);
}

void PurchasingPage::cancel_order() {
    const std::optional<PurchaseOrder> po = selected_order();
    if (!po) return;
    // nullopt means the prompt was dismissed. Any text, including empty, is passed to the service
    // as typed.
    const std::optional<QString> reason =
        text_input(this, u"Batalkan PO"_s, u"Alasan pembatalan (wajib untuk PO Dipesan):"_s);
    if (!reason) return;
    bool done = false;
    guarded(kOrderTitle, u"purchase_order_cancel"_s, [&] {
        order_service_.cancel(po->id, *reason);
        done = true;
    });
    if (done) announce(false);
}

void PurchasingPage::show_order_detail() {
    const std::optional<PurchaseOrder> selected = selected_order();
    if (!selected) return;
    std::optional<PurchaseOrder> po;
    // Fetched again so the drawer shows current lines and status rather than the cached row.
    guarded(kOrderTitle, u"purchase_order_load"_s, [&] { po = order_service_.get_by_id(selected->id); });
    if (!po) return;
    DetailDrawer::Rows rows{
        {u"Nomor PO"_s, po->po_number},
        {u"Supplier"_s, po->supplier_code + u" · "_s + po->supplier_name},
        {u"Tanggal"_s, format_local_date(po->order_date)},
        {u"Perkiraan tiba"_s, po->expected_date.isEmpty() ? u"-"_s : format_local_date(po->expected_date)},
        {u"Status"_s, purchase_order_status_label(po->status)},
        {u"Total item"_s, QString::number(po->item_count)},
        {u"Total nilai"_s, rupiah(po->subtotal_snapshot)}};
    // Each order line becomes one row "Barang 1", "Barang 2", … in the order of po->lines.
    int position = 1;
    for (const PurchaseOrderLine& line : po->lines) {
        rows.emplace_back(
            u"Barang %1"_s.arg(position++),
            QStringList{line.product_name_snapshot, line.purchase_unit,
                        u"Dipesan "_s + QString::number(line.ordered_qty),
                        u"Diterima "_s + QString::number(line.received_qty),
                        u"Sisa "_s + QString::number(line.remaining_qty()), rupiah(line.subtotal_snapshot)}
                .join(u" · "_s));
    }
    // Status-history and cancellation rows appear only when their timestamps are non-empty.
    if (!po->ordered_at.isEmpty())
        rows.emplace_back(u"Riwayat status"_s, u"Dipesan "_s + format_local_datetime(po->ordered_at));
    if (!po->cancelled_at.isEmpty())
        rows.emplace_back(u"Pembatalan"_s, format_local_datetime(po->cancelled_at) + u" · "_s +
                                               or_dash(po->cancellation_reason));
    drawer_->set_rows(rows);
    drawer_->show_for(this);
}

void PurchasingPage::receive_selected() {
    std::optional<PurchaseOrder> po;
    // From the receipt tab the PO comes from the receivable table; from any other tab it comes
    // from the order table.
    if (tabs_->currentIndex() == 2)
        po = selected_receivable();
    else
        po = selected_order();
    if (!po) {
        warning(this, kReceiptTitle, u"Pilih PO yang akan diterima."_s);
        return;
    }
    if (!can_receive_) return;
    // Coming from the order tab, the page switches to the ready inner tab and highlights the same
    // PO before the dialog opens.
    if (tabs_->currentIndex() != 2) {
        tabs_->setCurrentIndex(2);
        receipt_tabs_->setCurrentIndex(0);
        select_order(po->id);
    }
    receive_order(po->id);
}

void PurchasingPage::receive_order(std::int64_t po_id) {
    std::optional<PurchaseOrder> po;
    // The receipt service fetches the order again and receivable() is checked again, so a PO whose
    // status changed since the table loaded is refused.
    guarded(kReceiptTitle, u"purchase_receipt_load"_s,
            [&] { po = receipt_service_.get_order_for_receipt(po_id); });
    if (!po || !po->receivable()) {
        warning(this, kReceiptTitle, u"PO tidak dapat diterima."_s);
        return;
    }
    GoodsReceiptDialog dialog(receipt_service_, *po, this);
    // Points at the stack dialog only while exec() runs, and is reset right after so it never
    // outlives the dialog.
    receipt_dialog_ = &dialog;
    const int result = dialog.exec();
    receipt_dialog_ = nullptr;
    if (result != QDialog::Accepted || !dialog.receipt()) return;
    // A receipt moves stock, so inventory is announced as well.
    announce(true);
}

}  // namespace talvor::ui
