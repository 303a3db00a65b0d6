/*
 * Product search box with a floating result list for the cashier page. Typing is debounced into
 * run_search, which calls the injected search function. A row chosen by click, activation or Enter
 * emits product_chosen; Enter with no highlighted row emits scan_submitted with the raw text. When
 * shown, the list is reparented onto the top-level window so it can overlap other widgets. One
 * event filter on the search field, the list and the whole application handles the keys and hides
 * the list on outside clicks or deactivation. shown_ keeps the products in row order, so a row
 * index maps straight to a product.
 */
#include "ui/pages/cashier/product_panel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/utils/debouncer.h"
#include "utils/money.h"
#include "utils/units.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

// Two lines per row: the name, then the price and the stock formatted with its base and pack
// units.
QString result_text(const Product& product) {
    return product.name + u"\n"_s + rupiah(product.price) + u" | Stok: "_s +
           format_stock(QVariant::fromValue<qint64>(product.stock), product.base_unit, product.pack_unit,
                        QVariant::fromValue<qint64>(product.pack_qty));
}

}  // namespace

ProductPanel::ProductPanel(Search search, QWidget* parent)
    : QFrame(parent), search_products_(std::move(search)) {
    setObjectName(u"cashierProductPanel"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    search_ = new QLineEdit(this);
    search_->setObjectName(u"cashierSearchEdit"_s);
    search_->setPlaceholderText(u"Scan barcode atau cari produk...  (F2)"_s);
    search_->setToolTip(u"F2 atau / untuk fokus pencarian. Panah bawah membuka hasil."_s);
    search_->setMinimumHeight(40);
    search_->installEventFilter(this);
    layout->addWidget(search_);

    results_ = new QListWidget(this);
    results_->setObjectName(u"cashierResultList"_s);
    results_->setUniformItemSizes(true);
    results_->installEventFilter(this);
    results_->hide();
    connect(results_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { choose_row(results_->row(item)); });
    connect(results_, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { choose_row(results_->row(item)); });

    debounce_ = new Debouncer(
        this, [this] { run_search(); }, kSearchDelayMs);
    // textEdited fires only for user edits, so the clear() in reset_search starts no search.
    connect(search_, &QLineEdit::textEdited, this, [this] { debounce_->trigger(); });
    // The app-wide filter lets clicks anywhere and application deactivation close the list.
    // filter_installed_ makes release_filter remove it only once.
    qApp->installEventFilter(this);
    filter_installed_ = true;
}

ProductPanel::~ProductPanel() {
    // Removed first, so application events stop reaching this panel while it is being destroyed.
    release_filter();
    // The list floats in the window while shown; it goes with the panel all the same.
    if (results_ && results_->parentWidget() != this) delete results_;
}

void ProductPanel::release_filter() {
    if (filter_installed_) qApp->removeEventFilter(this);
    filter_installed_ = false;
}

void ProductPanel::run_search() {
    const QString text = search_->text().trimmed();
    if (text.isEmpty()) {
        hide_results();
        return;
    }
    show_results(search_products_(text));
}

void ProductPanel::show_results(const std::vector<Product>& products, bool highlight_first) {
    // shown_ and the rows are rebuilt together so row i is product i. An empty result hides the
    // list instead of showing it empty.
    shown_ = products;
    results_->clear();
    for (const Product& product : shown_) {
        auto* item = new QListWidgetItem(result_text(product), results_);
        item->setSizeHint(QSize(0, kRowHeight));
    }
    if (shown_.empty()) {
        hide_results();
        return;
    }
    // With no current row, Enter in the search field falls through to scan_submitted.
    if (highlight_first)
        results_->setCurrentRow(0);
    else
        results_->setCurrentRow(-1);
    place_results();
    results_->show();
    results_->raise();
}

void ProductPanel::place_results() {
    QWidget* host = window();
    // Reparenting onto the window lets the list float over sibling panels. The filter is installed
    // again after the move.
    if (results_->parentWidget() != host) {
        results_->setParent(host);
        results_->installEventFilter(this);
    }
    const int rows = results_->count();
    const int width = std::max(320, search_->width());
    // The list is at least 320 wide, or the field's width if larger. Its height is rows times
    // kRowHeight plus 4, kept between 96 and 224, so longer results scroll.
    const int height = std::min(224, std::max(96, rows * kRowHeight + 4));
    const QPoint below = search_->mapTo(host, QPoint(0, search_->height()));
    results_->setGeometry(below.x(), below.y(), width, height);
}

void ProductPanel::hide_results() {
    if (results_) results_->hide();
}

bool ProductPanel::results_visible() const {
    return results_ && results_->isVisible();
}

void ProductPanel::focus_search(bool select_all) {
    search_->setFocus(Qt::ShortcutFocusReason);
    if (select_all) search_->selectAll();
}

void ProductPanel::reset_search() {
    // Cancelled first, so a pending search cannot reopen the list after the field is cleared.
    debounce_->cancel();
    search_->clear();
    hide_results();
    search_->setFocus();
}

void ProductPanel::set_compact(bool compact) {
    if (compact)
        layout()->setContentsMargins(6, 4, 6, 4);
    else
        layout()->setContentsMargins(8, 8, 8, 8);
}

void ProductPanel::choose_row(int row) {
    // Guards -1 from currentRow when Enter is pressed in the list with nothing selected.
    if (row < 0 || row >= static_cast<int>(shown_.size())) return;
    // Copied, so the emitted product stays valid even if a handler of product_chosen refills
    // shown_.
    const Product product = shown_.at(static_cast<std::size_t>(row));
    emit product_chosen(product);
}

// The list may be parented to the window, so hiding the panel alone would not hide it.
void ProductPanel::hideEvent(QHideEvent* event) {
    hide_results();
    QFrame::hideEvent(event);
}

bool ProductPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == search_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
            case Qt::Key_Down:
            case Qt::Key_Up: {
                // An arrow key on a closed list runs the search at once instead of moving.
                if (!results_visible()) {
                    run_search();
                    return true;
                }
                const int step = key->key() == Qt::Key_Down ? 1 : -1;
                // Up with no current row starts past the end, so it lands on the last row. For 5
                // rows: clamp(5 - 1, 0, 4) = 4. Down from -1 reaches row 0, and at either end the
                // row stays put.
                const int from =
                    results_->currentRow() < 0 && step < 0 ? results_->count() : results_->currentRow();
                results_->setCurrentRow(std::clamp(from + step, 0, results_->count() - 1));
                return true;
            }
            case Qt::Key_Escape:
                // With no list to close, Escape is passed on to other handlers.
                if (!results_visible()) return false;
                hide_results();
                return true;
            case Qt::Key_Tab:
            case Qt::Key_Backtab:
                hide_results();
                // Not consumed, so focus still moves.
                return false;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                if (results_visible() && results_->currentRow() >= 0) {
                    choose_row(results_->currentRow());
                    return true;
                }
                // Without a highlighted row, Enter submits the text as a scan and cancels the
                // pending search, so no delayed list pops up after it.
                debounce_->cancel();
                emit scan_submitted(search_->text());
                return true;
            default:
                return false;
        }
    }
    if (watched == results_ && event->type() == QEvent::KeyPress) {
        const int code = static_cast<QKeyEvent*>(event)->key();
        if (code == Qt::Key_Escape || code == Qt::Key_Tab || code == Qt::Key_Backtab) {
            hide_results();
            search_->setFocus();
            return true;
        }
        if (code == Qt::Key_Return || code == Qt::Key_Enter) {
            choose_row(results_->currentRow());
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonPress && results_visible() && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        // Clicks on the field, the list or any child of the list keep it open; a click anywhere
        // else closes it.
        if (widget != search_ && widget != results_ && !results_->isAncestorOf(widget)) hide_results();
    }
    if (event->type() == QEvent::ApplicationDeactivate) hide_results();
    // Nothing above stops outside clicks or deactivation; they always reach the base filter.
    return QFrame::eventFilter(watched, event);
}

}  // namespace talvor::ui
