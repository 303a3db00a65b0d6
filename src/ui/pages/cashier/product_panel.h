#pragma once

#include <QFrame>
#include <QListWidget>
#include <QPointer>
#include <functional>
#include <vector>

#include "models/product.h"

class QLineEdit;

namespace talvor::ui {

class Debouncer;

// The product search of the cashier page: the field that takes scans and typed searches, and the
// floating result list under it. Typed text is looked up through `Search` after a short pause, so the
// page never holds the catalogue.
class ProductPanel : public QFrame {
    Q_OBJECT

  public:
    static constexpr int kRowHeight = 56;
    static constexpr int kSearchDelayMs = 150;
    // A list of more than this is scrolled by nobody; a longer text narrows it instead.
    static constexpr int kResultLimit = 50;

    // The products to offer for the typed text; an empty text never reaches it.
    using Search = std::function<std::vector<Product>(const QString& text)>;

    explicit ProductPanel(Search search, QWidget* parent = nullptr);
    ~ProductPanel() override;

    // Shows exactly these products; the first is marked only with `highlight_first` (a submitted text
    // that found several). Otherwise no row is marked until the cashier moves into the list, so Enter
    // submits the typed text.
    void show_results(const std::vector<Product>& products, bool highlight_first = false);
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
    void run_search();
    void place_results();
    void choose_row(int row);

    Search search_products_;
    std::vector<Product> shown_;
    QLineEdit* search_ = nullptr;
    QPointer<QListWidget> results_;
    Debouncer* debounce_ = nullptr;
    bool filter_installed_ = false;
};

}  // namespace talvor::ui
