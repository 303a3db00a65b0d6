#pragma once

#include <QFrame>
#include <QListWidget>
#include <QPointer>
#include <vector>

#include "database/models/product_model.h"

class QLineEdit;

namespace talvor::ui {

class Debouncer;

// The product search of the cashier page: the field that takes scans and typed searches, and the
// floating result list under it over the products loaded for the session.
class ProductPanel : public QFrame {
    Q_OBJECT

  public:
    static constexpr int kRowHeight = 56;
    static constexpr int kSearchDelayMs = 150;

    explicit ProductPanel(QWidget* parent = nullptr);
    ~ProductPanel() override;

    void set_products(std::vector<Product> products);
    const std::vector<Product>& products() const { return products_; }
    // Loaded products whose barcode, name or category holds `text`, ignoring case.
    std::vector<const Product*> local_matches(const QString& text) const;
    // Shows exactly these products with the first selected.
    void show_results(const std::vector<Product>& products);
    void hide_results();
    bool results_visible() const;
    void focus_search(bool select_all = true);
    void reset_search();
    void set_compact(bool compact);
    // Removes the application-wide filter that hides the list on a click outside.
    void release_filter();

    QLineEdit* search_edit() const { return search_; }
    QListWidget* result_list() const { return results_; }

  signals:
    void scan_submitted(const QString& text);
    void product_chosen(const talvor::Product& product);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void run_local_search();
    void place_results();
    void choose_row(int row);
    void fill(const std::vector<const Product*>& products);

    std::vector<Product> products_;
    std::vector<Product> shown_;
    QLineEdit* search_ = nullptr;
    QPointer<QListWidget> results_;
    Debouncer* debounce_ = nullptr;
    bool filter_installed_ = false;
};

}  // namespace talvor::ui
