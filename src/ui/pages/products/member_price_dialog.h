#pragma once

#include <QString>
#include <optional>

#include "models/product.h"
#include "models/product_member_price_model.h"
#include "ui/widgets/base_dialog.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace talvor {
class ProductMemberPriceService;
}

namespace talvor::ui {

class BaseButton;

// Sets, changes or deactivates the member price of one product, per sale unit.
class MemberPriceDialog : public BaseDialog {
    Q_OBJECT

  public:
    // The service belongs to the page that opens the editor and must outlive it.
    MemberPriceDialog(const ProductMemberPriceService& service, Product product, QWidget* parent = nullptr);

    // The unit key now chosen.
    QString unit_key() const;

  signals:
    void rules_changed();

  private:
    void load_unit();
    void update_saving();
    void save();
    void deactivate();

    const ProductMemberPriceService& service_;
    Product product_;
    std::optional<MemberPriceRule> rule_;
    QComboBox* unit_combo_ = nullptr;
    QLabel* regular_label_ = nullptr;
    QLineEdit* price_edit_ = nullptr;
    QLabel* saving_label_ = nullptr;
    QLabel* status_label_ = nullptr;
    BaseButton* deactivate_button_ = nullptr;
    BaseButton* save_button_ = nullptr;
};

}  // namespace talvor::ui
