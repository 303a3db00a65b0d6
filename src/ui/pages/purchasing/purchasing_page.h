/*
 * Declares the purchasing page, which shows suppliers, purchase orders, goods receipts and
 * supplier payables in tabs of one QTabWidget. Each tab keeps a RecordTableModel that the load_*
 * methods refill from a service, and the public accessors expose those widgets and shown records.
 * Selection changes drive update_* helpers that show or hide the action buttons. Every service
 * call goes through guarded, so a thrown std::exception becomes a reported failure. After a
 * successful write, announce notifies other pages through the ChangeAnnouncer.
 */
#pragma once

#include "ui/utils/report_failure.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTabWidget>
#include <QTableView>
#include <optional>
#include <vector>

#include "services/purchasing_service.h"
#include "services/supplier_ledger_service.h"
#include "ui/base_page.h"
#include "ui/page_factory.h"
#include "ui/pages/purchasing/goods_receipt_dialog.h"
#include "ui/utils/change_announcer.h"
#include "ui/widgets/base_button.h"
#include "ui/widgets/detail_drawer.h"
#include "ui/widgets/record_table_model.h"

namespace talvor::ui {

// "Pembelian": suppliers, purchase orders and goods receipts, one tab each, with a drawer for a PO's
// detail and a dialog for every document written. After a change it announces purchasing data, and
// inventory data as well after a receipt.
class PurchasingPage : public BasePage {
    Q_OBJECT

  public:
    // Title shared by the payables tab's failure reports and warnings.
    static const QString kPayablesTitle;

    explicit PurchasingPage(const PageContext& context, QWidget* parent = nullptr);

    void load_page_data() override;
    void reload(PageData data) override;
    void clear_sensitive_state() override;

    QTabWidget* tabs() const { return tabs_; }
    QTableView* supplier_table() const { return supplier_table_; }
    QTableView* order_table() const { return order_table_; }
    QTableView* receivable_table() const { return receivable_table_; }
    QTableView* history_table() const { return history_table_; }
    QLineEdit* supplier_search() const { return supplier_search_; }
    QLineEdit* order_search() const { return order_search_; }
    QComboBox* order_status_combo() const { return order_status_; }
    QLabel* order_chip() const { return order_chip_; }
    DetailDrawer* drawer() const { return drawer_; }
    // Returns the rows the table currently shows, after filtering, and not the full list the
    // service returned.
    const std::vector<PurchaseOrder>& shown_orders() const { return order_model_->records(); }
    const std::vector<Supplier>& shown_suppliers() const { return supplier_model_->records(); }
    const std::vector<PurchaseOrder>& receivable_orders() const { return receivable_model_->records(); }
    const std::vector<PurchaseReceipt>& shown_receipts() const { return history_model_->records(); }
    QTableView* invoice_table() const { return invoice_table_; }
    // Holds only invoices that passed the search text; the unfiltered list is loaded_invoices_.
    const std::vector<SupplierInvoice>& shown_invoices() const { return invoice_model_->records(); }
    QLabel* payables_cards() const { return payables_cards_; }

    // Refreshes the data of every tab; the per-tab loaders below can also be run on their own.
    void reload_all();
    void load_suppliers();
    void load_orders();
    void load_receipts();
    // Returns without touching the tab unless can_see_payables_ is set.
    void load_payables();

    // Actions on the selection, as the buttons run them.
    void add_supplier();
    void edit_supplier();
    void deactivate_supplier();
    void create_order();
    void edit_order();
    void mark_ordered();
    void cancel_order();
    void show_order_detail();
    // Opens the receipt dialog for the selected PO (of the PO tab or the receipt tab).
    void receive_selected();
    void create_invoice();
    void pay_selected_invoice();
    // Selects `po_id` in the tables that list it.
    void select_order(std::int64_t po_id);

    // The "Terima Barang" dialog while it is open (tests drive it).
    GoodsReceiptDialog* open_receipt_dialog() const { return receipt_dialog_; }

  private:
    QWidget* build_supplier_tab();
    QWidget* build_order_tab();
    QWidget* build_receipt_tab();
    QWidget* build_payables_tab();
    void update_invoice_selection();
    // Returns a value rather than a pointer into the model, so it stays valid after the model is
    // refilled; it is empty when no row is current.
    std::optional<Supplier> selected_supplier() const;
    std::optional<PurchaseOrder> selected_order() const;
    std::optional<PurchaseOrder> selected_receivable() const;
    void update_supplier_selection();
    void update_order_selection();
    void update_receipt_buttons();
    void update_chip();
    void apply_period();
    void receive_order(std::int64_t po_id);
    // The flag chooses whether inventory data is announced along with purchasing data; the
    // payables actions pass false.
    void announce(bool inventory);
    template <class Action>
    void guarded(const QString& title, const QString& context, Action&& action);

    UserRef session_;
    SupplierService supplier_service_;
    PurchaseOrderService order_service_;
    PurchaseReceiptService receipt_service_;
    SupplierPayableService payable_service_;
    // Permission flags, all false until the page sets them; can_see_payables_ gates load_payables.
    bool allowed_ = false;
    bool can_receive_ = false;
    bool can_see_payables_ = false;
    ChangeAnnouncer announcer_;
    // The last list of orders loaded from the service, kept apart from order_model_, which holds
    // only the rows shown.
    std::vector<PurchaseOrder> loaded_orders_;

    QPointer<QTabWidget> tabs_;
    QPointer<QLineEdit> supplier_search_;
    QPointer<QComboBox> supplier_status_;
    QPointer<QTableView> supplier_table_;
    // The models are plain pointers while widgets are held by QPointer; each model is created with
    // the page as its parent.
    RecordTableModel<Supplier>* supplier_model_ = nullptr;
    QPointer<BaseButton> supplier_edit_button_;
    QPointer<BaseButton> supplier_deactivate_button_;
    QPointer<QLabel> supplier_detail_;

    QPointer<QLineEdit> order_search_;
    QPointer<QComboBox> order_status_;
    QPointer<QComboBox> order_period_;
    QPointer<BaseButton> advanced_button_;
    QPointer<QWidget> advanced_panel_;
    QPointer<QComboBox> order_supplier_;
    QPointer<QCheckBox> date_check_;
    QPointer<QDateEdit> date_from_;
    QPointer<QDateEdit> date_until_;
    QPointer<QLabel> order_chip_;
    QPointer<QTableView> order_table_;
    RecordTableModel<PurchaseOrder>* order_model_ = nullptr;
    QPointer<QLabel> order_empty_;
    QPointer<QWidget> order_bar_;
    QPointer<QLabel> order_bar_label_;
    QPointer<BaseButton> order_edit_button_;
    QPointer<BaseButton> order_mark_button_;
    QPointer<BaseButton> order_receive_button_;
    QPointer<BaseButton> order_cancel_button_;
    QPointer<DetailDrawer> drawer_;

    QPointer<QTabWidget> receipt_tabs_;
    QPointer<BaseButton> receive_button_;
    QPointer<QTableView> receivable_table_;
    RecordTableModel<PurchaseOrder>* receivable_model_ = nullptr;
    QPointer<QLabel> receivable_empty_;
    QPointer<QTableView> history_table_;
    RecordTableModel<PurchaseReceipt>* history_model_ = nullptr;
    QPointer<GoodsReceiptDialog> receipt_dialog_;

    QPointer<QLabel> payables_cards_;
    QPointer<QLineEdit> invoice_search_;
    QPointer<QComboBox> invoice_status_;
    QPointer<QTableView> invoice_table_;
    RecordTableModel<SupplierInvoice>* invoice_model_ = nullptr;
    // The invoices from the last successful service call, already filtered by status; the search
    // text is applied to this list on the client side.
    std::vector<SupplierInvoice> loaded_invoices_;
    QPointer<QLabel> invoice_empty_;
    QPointer<QWidget> invoice_bar_;
    QPointer<QLabel> invoice_bar_label_;
    QPointer<BaseButton> invoice_pay_button_;
};

// Runs a service call of the page; a failure is reported, never left to the event loop.
template <class Action>
inline void PurchasingPage::guarded(const QString& title, const QString& context, Action&& action) {
    try {
        action();
    } catch (const std::exception& error) {
        report_failure(this, {title, context}, error);
    }
}

}  // namespace talvor::ui
