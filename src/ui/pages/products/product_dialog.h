#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "access/user_session.h"
#include "models/product.h"
#include "services/product_service.h"
#include "ui/widgets/base_dialog.h"
#include "utils/money.h"

class QCheckBox;
class QComboBox;
class QFormLayout;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QWidget;

namespace talvor::ui {

class BaseButton;
class RupiahLineEdit;

// The product form: a new product with its opening stock, or an edit of a product's metadata. Stock
// never changes here after creation; that goes through the stock page.
class ProductDialog : public BaseDialog {
    Q_OBJECT

  public:
    // Without a product the form creates one. The service belongs to the page that opens the form
    // and must outlive it.
    explicit ProductDialog(const ProductService& service, std::optional<Product> product = std::nullopt,
                           QWidget* parent = nullptr);

    bool is_edit() const { return product_.has_value(); }
    // Offered while typing the category.
    void set_categories(const QStringList& categories);
    // The record the service returned after a successful save.
    const std::optional<Product>& saved_product() const { return saved_; }

    // Purchase price × (100 + markup) ÷ 100, halves up; 0 when it does not fit.
    static Rupiah suggested_price(Rupiah purchase_price, int markup_percent);

  signals:
    void product_saved(qint64 product_id);

  private:
    struct Field {
        QWidget* input = nullptr;
        QLabel* error = nullptr;
    };

    void build_identity();
    void build_prices();
    void build_stock();
    void build_pack();
    void build_footer();
    void fill_from(const Product& product);
    Field add_field(QFormLayout* form, const QString& label, QWidget* input, const QString& error_name);

    void update_price_mode();
    void update_markup_preview();
    void update_pack_equivalent();
    QString base_unit_text() const;

    void clear_errors();
    void mark(const Field& field, const QString& message);
    // Says the limit under a field whose keystroke was refused for size.
    void watch_limit(const Field& field, const QString& limit);
    // False (with the message under the barcode) when another product has the typed barcode.
    bool barcode_is_free(const QString& barcode);
    bool validate();
    ProductFields collect() const;
    void save();

    const ProductService& service_;
    std::optional<Product> product_;
    std::optional<Product> saved_;
    QString request_key_;
    // What the cost fields showed for the stored product; while they still show it, saving keeps the
    // stored (possibly fractional) cost.
    Rupiah shown_purchase_ = 0;
    Rupiah shown_pack_purchase_ = 0;
    bool saving_ = false;

    Field barcode_;
    Field name_;
    QLineEdit* category_edit_ = nullptr;
    Field purchase_;
    Field price_;
    QComboBox* price_mode_ = nullptr;
    QFormLayout* price_form_ = nullptr;
    QWidget* markup_row_ = nullptr;
    QSpinBox* markup_spin_ = nullptr;
    QLabel* markup_preview_ = nullptr;
    QPushButton* use_suggestion_ = nullptr;
    QSpinBox* opening_stock_ = nullptr;
    QSpinBox* minimum_stock_ = nullptr;
    Field markup_;
    Field opening_stock_field_;
    Field minimum_stock_field_;
    std::vector<QFormLayout*> forms_;
    Field base_unit_;
    QCheckBox* pack_check_ = nullptr;
    QFrame* pack_section_ = nullptr;
    Field pack_unit_;
    Field pack_qty_;
    Field pack_purchase_;
    QLabel* pack_equivalent_ = nullptr;
    QPushButton* use_equivalent_ = nullptr;
    Field pack_price_;
    BaseButton* save_button_ = nullptr;
};

}  // namespace talvor::ui
