/*
 * Declares the two modal editors the purchasing page opens: one for a supplier record and one for
 * a draft purchase order with its lines. Each takes its service by reference and an optional
 * record, where empty means creating and filled means editing. The caller runs exec() and then
 * reads saved(), which stays empty unless a save went through. The accessors hand out the input
 * widgets so other code can reach them directly. The busy_ flag and save button have the shape
 * that purchasing_form::run_busy expects.
 */
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTableWidget>
#include <optional>
#include <vector>

#include "models/product.h"
#include "models/purchasing.h"
#include "ui/widgets/base_button.h"
#include "ui/widgets/base_dialog.h"
#include "ui/widgets/rupiah_line_edit.h"

namespace talvor {

class SupplierService;
class PurchaseOrderService;

namespace ui {

// "Tambah Supplier" / "Edit Supplier". The code is typed only when adding; empty means the next free code.
class SupplierDialog : public BaseDialog {
    Q_OBJECT

  public:
    static inline const QString kErrorTitle = QStringLiteral("Supplier");

    // An empty supplier opens the dialog in add mode, where the code field is editable; a filled
    // one edits that record.
    SupplierDialog(const SupplierService& service, const std::optional<Supplier>& supplier,
                   QWidget* parent = nullptr);

    // Empty until submit() stores a saved record; the page checks both the Accepted result and
    // this value before it announces a change.
    const std::optional<Supplier>& saved() const { return saved_; }
    QLineEdit* code_edit() const { return code_edit_; }
    QLineEdit* name_edit() const { return name_edit_; }
    QLineEdit* phone_edit() const { return phone_edit_; }
    void submit();

  private:
    // Held by reference, so the service must outlive the dialog.
    const SupplierService& service_;
    // The record being edited; empty when adding.
    std::optional<Supplier> editing_;
    std::optional<Supplier> saved_;
    bool busy_ = false;
    // QPointer members read as null once their widget is destroyed, instead of dangling.
    QPointer<QLineEdit> code_edit_;
    QPointer<QLineEdit> name_edit_;
    QPointer<QLineEdit> phone_edit_;
    QPointer<QLineEdit> address_edit_;
    QPointer<QLineEdit> notes_edit_;
    QPointer<BaseButton> save_button_;
};

// "Buat Pesanan Pembelian" / "Edit Pesanan Pembelian": supplier, dates, notes and the lines, each added
// from the add row (product, unit, quantity, price). Saving writes a draft.
class PurchaseOrderDialog : public BaseDialog {
    Q_OBJECT

  public:
    static inline const QString kErrorTitle = QStringLiteral("Pesanan Pembelian");

    // An empty editing order means a new draft; suppliers and products feed the supplier and
    // add-row choices.
    PurchaseOrderDialog(const PurchaseOrderService& service, const std::vector<Supplier>& suppliers,
                        const std::vector<Product>& products, const std::optional<PurchaseOrder>& editing,
                        QWidget* parent = nullptr);

    const std::optional<PurchaseOrder>& saved() const { return saved_; }
    QComboBox* supplier_combo() const { return supplier_combo_; }
    QComboBox* product_combo() const { return product_combo_; }
    QComboBox* unit_combo() const { return unit_combo_; }
    QLineEdit* qty_edit() const { return qty_edit_; }
    RupiahLineEdit* price_edit() const { return price_edit_; }
    QTableWidget* line_table() const { return line_table_; }
    QLabel* total_label() const { return total_label_; }

    // Adds the add row's line; false (after saying why) when it cannot.
    bool add_line();
    void remove_line();
    void submit();

  private:
    // One pending order line as built from the add row, before it is saved.
    struct Line {
        std::int64_t product_id = 0;
        QString product_name;
        QString unit;  // the product's unit name
        // Defaults to 1; set when a line is added.
        std::int64_t conversion = 1;
        std::int64_t qty = 0;
        Rupiah price = 0;
    };
    void fill_units();
    void show_lines();

    const PurchaseOrderService& service_;
    std::vector<Product> products_;
    std::optional<PurchaseOrder> editing_;
    std::optional<PurchaseOrder> saved_;
    // Pending lines in the order they were added; remove_line() and add_line() change this list.
    std::vector<Line> lines_;
    bool busy_ = false;
    QPointer<QComboBox> supplier_combo_;
    QPointer<QDateEdit> order_date_;
    QPointer<QCheckBox> expected_check_;
    QPointer<QDateEdit> expected_date_;
    QPointer<QLineEdit> notes_edit_;
    QPointer<QComboBox> product_combo_;
    QPointer<QComboBox> unit_combo_;
    QPointer<QLineEdit> qty_edit_;
    QPointer<RupiahLineEdit> price_edit_;
    QPointer<QTableWidget> line_table_;
    QPointer<QLabel> total_label_;
    QPointer<BaseButton> save_button_;
};

}  // namespace ui
}  // namespace talvor
