#pragma once

#include <QWidget>

class QLineEdit;

namespace talvor::ui {

class BaseButton;

// A search field: the search icon at its start, 42 pixels tall, with a clear button.
QLineEdit* make_search_field(const QString& placeholder, QWidget* parent);

// The product list's search field and its action buttons.
class SearchBar : public QWidget {
    Q_OBJECT

  public:
    explicit SearchBar(QWidget* parent = nullptr);

    QLineEdit* search_input() const { return search_input_; }
    BaseButton* add_button() const { return add_button_; }
    BaseButton* detail_button() const { return detail_button_; }
    BaseButton* delete_button() const { return delete_button_; }
    BaseButton* stock_button() const { return stock_button_; }
    BaseButton* import_button() const { return import_button_; }
    BaseButton* export_button() const { return export_button_; }
    BaseButton* barcode_button() const { return barcode_button_; }

  private:
    QLineEdit* search_input_ = nullptr;
    BaseButton* add_button_ = nullptr;
    BaseButton* detail_button_ = nullptr;
    BaseButton* delete_button_ = nullptr;
    BaseButton* stock_button_ = nullptr;
    BaseButton* import_button_ = nullptr;
    BaseButton* export_button_ = nullptr;
    BaseButton* barcode_button_ = nullptr;
};

}  // namespace talvor::ui
