#pragma once

#include <QString>

#include "models/product.h"
#include "ui/widgets/base_dialog.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace talvor {
class InventoryService;
}

namespace talvor::ui {

class BaseButton;
class RupiahLineEdit;
class WheelSafeSpinBox;

// "Tambah Stok" for one product from the product screen: a manual stock-in by base unit or by pack.
// One request key per opened dialog, so a double click or a retry books the stock once.
class AddStockDialog : public BaseDialog {
    Q_OBJECT

  public:
    // The service belongs to the page that opens the dialog and must outlive it.
    AddStockDialog(const InventoryService& service, Product product, QWidget* parent = nullptr);

    const QString& request_key() const { return request_key_; }

  signals:
    void stock_added(qint64 product_id);

  private:
    bool pack_chosen() const;
    void update_unit();
    // The whole-rupiah cost of one base unit the typed price gives.
    Rupiah typed_base_cost() const;
    // True unless the typed price puts the base cost below a third or above three times the current
    // one and the user does not confirm it.
    bool cost_change_confirmed();
    void save();

    const InventoryService& service_;
    Product product_;
    QString request_key_;
    WheelSafeSpinBox* qty_spin_ = nullptr;
    QComboBox* unit_combo_ = nullptr;
    QLabel* qty_base_label_ = nullptr;
    QLabel* price_label_ = nullptr;
    RupiahLineEdit* price_edit_ = nullptr;
    QLabel* base_cost_label_ = nullptr;
    QLineEdit* supplier_edit_ = nullptr;
    QLineEdit* reason_edit_ = nullptr;
    BaseButton* save_button_ = nullptr;
};

}  // namespace talvor::ui
