#pragma once

#include "models/product.h"
#include "services/product_service.h"
#include "ui/widgets/base_dialog.h"

class QKeyEvent;
class QLabel;
class QPlainTextEdit;

namespace talvor::ui {

class BaseButton;

// Asks for the reason a product stops being sold, naming the product and the stock it keeps. Tab
// leaves the reason box for the buttons and Ctrl+Enter confirms; a blank reason keeps the dialog open
// with the message under the box.
class ProductDeactivateDialog : public BaseDialog {
    Q_OBJECT

  public:
    static inline const QString kTitle = QStringLiteral("Nonaktifkan Produk");

    // The service belongs to the page that opens the dialog and must outlive it.
    ProductDeactivateDialog(const ProductService& service, const Product& product, QWidget* parent = nullptr);

    QPlainTextEdit* reason_edit() const { return reason_; }

  signals:
    void product_deactivated(qint64 product_id);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Ctrl+Enter from the buttons.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void confirm_deactivation();

    const ProductService& service_;
    std::int64_t product_id_ = 0;
    QPlainTextEdit* reason_ = nullptr;
    QLabel* error_ = nullptr;
    BaseButton* confirm_button_ = nullptr;
};

}  // namespace talvor::ui
