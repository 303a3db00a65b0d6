#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "models/product.h"
#include "models/product_promotion_model.h"
#include "ui/widgets/base_dialog.h"

class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace talvor {
class ProductPromotionService;
}

namespace talvor::ui {

class BaseButton;
class WheelSafeSpinBox;

// Creates, edits, deactivates and reactivates the automatic promotions of one product.
class PromotionDialog : public BaseDialog {
    Q_OBJECT

  public:
    // The service belongs to the page that opens the editor and must outlive it.
    PromotionDialog(const ProductPromotionService& service, Product product, QWidget* parent = nullptr);

    // The rule now chosen; absent for "Promo baru".
    std::optional<std::int64_t> selected_rule_id() const;

  signals:
    void rules_changed();

  private:
    void reload_rules(std::optional<std::int64_t> select = std::nullopt);
    void choose_rule();
    void fill_new();
    void fill_from(const PromotionRule& rule);
    void update_mode();
    void update_preview();
    QString unit_key() const;
    QString mode() const;
    void save();
    void deactivate();

    const ProductPromotionService& service_;
    Product product_;
    std::vector<PromotionRule> rules_;
    QComboBox* rule_combo_ = nullptr;
    QLineEdit* code_edit_ = nullptr;
    QLineEdit* name_edit_ = nullptr;
    QPlainTextEdit* description_edit_ = nullptr;
    QComboBox* unit_combo_ = nullptr;
    QComboBox* scope_combo_ = nullptr;
    QComboBox* mode_combo_ = nullptr;
    QLineEdit* value_edit_ = nullptr;
    WheelSafeSpinBox* minimum_spin_ = nullptr;
    QDateTimeEdit* starts_edit_ = nullptr;
    QDateTimeEdit* ends_edit_ = nullptr;
    WheelSafeSpinBox* priority_spin_ = nullptr;
    QLabel* preview_label_ = nullptr;
    BaseButton* deactivate_button_ = nullptr;
    BaseButton* save_button_ = nullptr;
};

}  // namespace talvor::ui
