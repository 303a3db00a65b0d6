/*
 * Shows the cart lines in a table backed by CartTableModel and gives each row two widget cells:
 * the name and helper line with a remove button, and "-", a quantity field and "+".
 * update_row_widgets creates these cells the first time a row is seen and refreshes them
 * afterwards. It runs only from the model's rowsInserted, modelReset and dataChanged signals, so
 * show_items just hands the lines to the model. Every cell stores its line's cart key in a
 * "cartKey" property that is read when a control fires. Rows that shift after a removal therefore
 * still report the right line. The panel only emits requests and never changes the cart; an event
 * filter on the table maps Delete and Enter onto those requests.
 */
#include "ui/pages/cashier/cart_panel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/pages/cashier/cart_table_model.h"
#include "ui/styles/theme.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

// Dense enough that a 1366x768 window shows a dozen lines; the name and its helper line still fit.
constexpr int kRowHeight = 36;

// Builds the 26x26 auto-raised buttons of a cell. NoFocus keeps a click from pulling the keyboard
// away from the table or the search. The object name is how update_row_widgets finds the button
// again with findChild.
QToolButton* cell_button(const QString& text, const QString& tooltip, QWidget* parent, const QString& name) {
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setToolTip(tooltip);
    button->setObjectName(name);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRaise(true);
    button->setFixedSize(26, 26);
    return button;
}

// A one-line label that never asks for more width than it gets: its text is cut with "…" and the whole
// text is its tool tip, so a long product name cannot push the cell's buttons aside.
class ElidedLabel : public QLabel {
  public:
    // Plain text, so a product name is shown as typed even if it contains markup characters.
    // Expanding lets the label take all the width the cell's layout leaves over.
    explicit ElidedLabel(QWidget* parent) : QLabel(parent) {
        setTextFormat(Qt::PlainText);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }

    // A zero width hint means the label never widens the cell; the layout decides its width and
    // elide fits the text to it. The height still comes from QLabel, so one line of text fits.
    QSize sizeHint() const override { return {0, QLabel::sizeHint().height()}; }
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

    // Returns early on unchanged text, so the many refreshes that change nothing skip the re-elide
    // and the tooltip reset.
    void set_full_text(const QString& text) {
        if (text == full_) return;
        full_ = text;
        setToolTip(text);
        elide();
    }
    const QString& full_text() const { return full_; }

  protected:
    // Elided text depends on the current width, so it is recomputed after every resize.
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        elide();
    }

  private:
    // Always works from full_, never from the shown text, so a label that grows again gets its cut
    // characters back.
    void elide() { setText(fontMetrics().elidedText(full_, Qt::ElideRight, std::max(0, width()))); }

    QString full_;
};

}  // namespace

// Builds the title, a notice line that stays hidden until set_notice gets text, the empty-cart
// label and the table. The empty label and the table both take stretch 1, but show_items keeps
// only one of them visible.
CartPanel::CartPanel(QWidget* parent) : QFrame(parent) {
    setObjectName(u"cashierCartPanel"_s);
    // The cells hold small controls; the theme's padding is for full-size fields.
    setStyleSheet(
        u"#cartTable QToolButton { padding: 0px; min-height: 0px; min-width: 0px; }"
        u"#cartTable QLineEdit { padding: 0px 2px; min-height: 0px; }"
        // The price columns are narrow; a pack's price such as "Rp276.500" must show whole.
        u"#cartTable::item { padding: 0px 4px; }"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    auto* title = new QLabel(u"Keranjang"_s, this);
    title->setStyleSheet(u"font-weight: 700; font-size: 15px;"_s);
    layout->addWidget(title);
    notice_label_ = new QLabel(this);
    notice_label_->setObjectName(u"cartNoticeLabel"_s);
    notice_label_->setTextFormat(Qt::PlainText);
    notice_label_->setProperty("muted", true);
    notice_label_->hide();
    layout->addWidget(notice_label_);
    empty_label_ = new QLabel(u"Tambahkan produk untuk memulai transaksi."_s, this);
    empty_label_->setObjectName(u"cartEmptyLabel"_s);
    empty_label_->setAlignment(Qt::AlignCenter);
    empty_label_->setProperty("muted", true);
    layout->addWidget(empty_label_, 1);

    // The model is a child of the panel and is deleted with it.
    model_ = new CartTableModel(this);
    table_ = new QTableView(this);
    table_->setObjectName(u"cartTable"_s);
    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Cells are never edited in place; the quantity is typed into the row's own QLineEdit widget.
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the table for the next field; arrows move between lines, Enter edits the quantity.
    table_->setTabKeyNavigation(false);
    // Rows keep the fixed kRowHeight, so the two-line product cell and the 26-pixel buttons always
    // fit.
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultSectionSize(kRowHeight);
    // The product column takes the leftover width and the others are fixed. The unit column is
    // hidden because the unit already appears in the helper line under the name.
    auto* header = table_->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setSectionResizeMode(CartTableModel::kProduct, QHeaderView::Stretch);
    table_->setColumnWidth(CartTableModel::kQty, 116);
    table_->setColumnWidth(CartTableModel::kPrice, 92);
    table_->setColumnWidth(CartTableModel::kSubtotal, 104);
    table_->setColumnHidden(CartTableModel::kUnit, true);
    // Lets eventFilter see focus and key events on the table before the view handles them.
    table_->installEventFilter(this);
    table_->hide();
    layout->addWidget(table_, 1);
    // Only the newly inserted rows get their widgets built.
    connect(model_, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
        for (int row = first; row <= last; ++row)
            update_row_widgets(row);
    });
    // After a reset every row goes through update_row_widgets, which creates the cells that are
    // missing and refreshes those that exist.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        for (int row = 0; row < model_->rowCount(); ++row)
            update_row_widgets(row);
    });
    // The model reports changed runs across all columns, so only the row range matters here.
    connect(model_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& top_left, const QModelIndex& bottom_right) {
                for (int row = top_left.row(); row <= bottom_right.row(); ++row)
                    update_row_widgets(row);
            });
    // A removed row takes its widgets along; the rows below keep theirs and still carry their keys.
}

// Does nothing for a key that has no row. The scroll targets the product column so the name of the
// line comes into view.
void CartPanel::mark_line(const QString& cart_key) {
    const int row = row_of(cart_key);
    if (row < 0) return;
    table_->selectRow(row);
    table_->scrollTo(model_->index(row, CartTableModel::kProduct));
}

// The table and the empty label swap on emptiness: an empty cart shows only the hint text.
void CartPanel::show_items(const CartItems& items) {
    // The model's signals build and refresh the widgets of exactly the rows that changed.
    model_->set_items(items);
    table_->setVisible(!items.empty());
    empty_label_->setVisible(items.empty());
}

// A row past the model's end has no item and gets no widgets. The key is read fresh on every
// refresh because the row a line sits in can change.
void CartPanel::update_row_widgets(int row) {
    const CartItem* item = model_->item_at(row);
    if (!item) return;
    const QString key = item->cart_key();
    const QModelIndex product_index = model_->index(row, CartTableModel::kProduct);
    const QModelIndex qty_index = model_->index(row, CartTableModel::kQty);

    // Built once per index. Later calls for the same index only update texts, style and enabled
    // state.
    auto* product_cell = table_->indexWidget(product_index);
    if (!product_cell) {
        product_cell = new QWidget;
        auto* cell = new QHBoxLayout(product_cell);
        cell->setContentsMargins(6, 2, 2, 2);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto* name = new ElidedLabel(product_cell);
        name->setObjectName(u"cartItemName"_s);
        auto* helper = new ElidedLabel(product_cell);
        helper->setObjectName(u"cartItemHelper"_s);
        texts->addWidget(name);
        texts->addWidget(helper);
        cell->addLayout(texts, 1);
        auto* remove = cell_button(u"✕"_s, u"Hapus item (Delete)"_s, product_cell, u"cartRemoveButton"_s);
        cell->addWidget(remove);
        connect(remove, &QToolButton::clicked, this, [this, product_cell] {
            emit remove_requested(product_cell->property("cartKey").toString());
        });
        table_->setIndexWidget(product_index, product_cell);
    }
    product_cell->setProperty("cartKey", key);
    // The tooltip shows the full name and the helper line, even when both labels are cut short.
    product_cell->setToolTip(model_->data(product_index, Qt::ToolTipRole).toString());
    // Both labels are found by the object names set above, and both were created as ElidedLabel.
    static_cast<ElidedLabel*>(product_cell->findChild<QLabel*>(u"cartItemName"_s))->set_full_text(item->name);
    auto* helper = static_cast<ElidedLabel*>(product_cell->findChild<QLabel*>(u"cartItemHelper"_s));
    helper->set_full_text(CartTableModel::helper_text(*item));
    // Same test helper_text uses for its "Promo" part: a promo name is present and the unit
    // discount is above zero. The helper line turns the theme's success colour exactly when it
    // carries that part.
    const bool promo = item->promo_name && item->unit_promo_discount > 0;
    // Setting a style sheet repolishes the label even when it is the same; most refreshes change nothing.
    const QString style =
        promo ? u"font-size: 11px; color: %1;"_s.arg(get_theme().success) : u"font-size: 11px;"_s;
    if (helper->styleSheet() != style) helper->setStyleSheet(style);

    auto* qty_cell = table_->indexWidget(qty_index);
    if (!qty_cell) {
        qty_cell = new QWidget;
        auto* cell = new QHBoxLayout(qty_cell);
        cell->setContentsMargins(2, 2, 2, 2);
        cell->setSpacing(2);
        auto* minus = cell_button(u"-"_s, u"Kurangi jumlah"_s, qty_cell, u"cartDecreaseButton"_s);
        auto* edit = new QLineEdit(qty_cell);
        edit->setObjectName(u"cartQtyEdit"_s);
        edit->setAlignment(Qt::AlignCenter);
        // A fixed 44x26 field is wide enough for a few digits and keeps the row's buttons at the
        // same place on every row.
        edit->setFixedSize(44, 26);
        auto* plus = cell_button(u"+"_s, u"Tambah jumlah"_s, qty_cell, u"cartIncreaseButton"_s);
        cell->addWidget(minus);
        cell->addWidget(edit);
        cell->addWidget(plus);
        // Like the remove button, the controls read the key when they fire, so the key stays right
        // after rows shift.
        const auto key_of = [qty_cell] { return qty_cell->property("cartKey").toString(); };
        connect(minus, &QToolButton::clicked, this, [this, key_of] { emit decrease_requested(key_of()); });
        connect(plus, &QToolButton::clicked, this, [this, key_of] { emit increase_requested(key_of()); });
        // editingFinished fires on Enter and again on focus loss. The isModified check, cleared
        // before the emit, lets only the first of these report the text.
        connect(edit, &QLineEdit::editingFinished, this, [this, edit, key_of] {
            if (!edit->isModified()) return;
            edit->setModified(false);
            const QString key = key_of();
            // Focus is read before the emit because the page's handler may open a warning, and
            // that would take the focus away.
            const bool keyboard = edit->hasFocus();
            emit quantity_edited(key, edit->text());
            // Back to the line: the text then shows what the cart took, also after a refusal.
            if (keyboard) table_->setFocus(Qt::OtherFocusReason);
            if (const int row = row_of(key); row >= 0) update_row_widgets(row);
        });
        table_->setIndexWidget(qty_index, qty_cell);
    }
    qty_cell->setProperty("cartKey", key);
    auto* edit = qty_cell->findChild<QLineEdit*>(u"cartQtyEdit"_s);
    // Text is never overwritten while the cashier is typing in the field.
    if (!edit->hasFocus()) edit->setText(QString::number(item->qty));
    auto* plus = qty_cell->findChild<QToolButton*>(u"cartIncreaseButton"_s);
    // The step "+" would add is one sale unit in base units. For example, qty_base 10 with a pack
    // multiplier of 12 and stock 20 gives 22 > 20, so "+" is disabled.
    const bool at_limit = item->qty_base + item->unit_multiplier > item->stock;
    plus->setEnabled(!at_limit);
    plus->setToolTip(at_limit ? u"Stok maksimum tercapai"_s : u"Tambah jumlah"_s);
}

// An empty text hides the notice line instead of leaving a blank row.
void CartPanel::set_notice(const QString& text) {
    notice_label_->setText(text);
    notice_label_->setVisible(!text.isEmpty());
}

// isVisibleTo(this) ignores whether the panel itself is shown, so this still answers while the
// page is hidden. A hidden notice reads as empty.
QString CartPanel::notice() const {
    return notice_label_->isVisibleTo(this) ? notice_label_->text() : QString();
}

// A linear scan. item_at is never null for rows below rowCount.
int CartPanel::row_of(const QString& cart_key) const {
    for (int row = 0; row < model_->rowCount(); ++row)
        if (model_->item_at(row)->cart_key() == cart_key) return row;
    return -1;
}

// For row -1 the index is invalid and has no widget, so the result is null, as it is for a row not
// yet built.
QLineEdit* CartPanel::quantity_edit(int row) const {
    QWidget* cell = table_->indexWidget(model_->index(row, CartTableModel::kQty));
    return cell ? cell->findChild<QLineEdit*>(u"cartQtyEdit"_s) : nullptr;
}

// Selection is single-row, so only the first selected row matters.
QString CartPanel::selected_key() const {
    const QModelIndexList rows = table_->selectionModel()->selectedRows();
    if (rows.isEmpty()) return {};
    const CartItem* item = model_->item_at(rows.first().row());
    return item ? item->cart_key() : QString();
}

// Only the outer margins change: 6 pixels compact, 8 otherwise.
void CartPanel::set_compact(bool compact) {
    const int margin = compact ? 6 : 8;
    layout()->setContentsMargins(margin, margin, margin, margin);
}

bool CartPanel::eventFilter(QObject* watched, QEvent* event) {
    // Tabbing into the table shows which line the keys will act on: the last one, most likely the
    // line the cashier just scanned and now corrects.
    if (watched == table_ && event->type() == QEvent::FocusIn && model_->rowCount() > 0 &&
        !table_->selectionModel()->hasSelection())
        table_->selectRow(model_->rowCount() - 1);
    // Only key presses on the table itself are handled; keys typed into a cell widget go to that
    // widget.
    if (watched == table_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Emits even with no selection, as an empty key, and the page turns that into a notice.
        // The key is consumed, so the view does nothing else with it.
        if (key == Qt::Key_Delete) {
            emit delete_pressed(selected_key());
            return true;
        }
        // Enter on a line puts the cursor into its quantity, the one field of a line that is typed.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // With no selected line the row is -1 and there is no field. Returning false then lets
            // the table handle Enter as usual.
            QLineEdit* edit = quantity_edit(row_of(selected_key()));
            if (!edit) return false;
            edit->setFocus(Qt::OtherFocusReason);
            edit->selectAll();
            return true;
        }
    }
    // Every other event goes through the normal QFrame handling.
    return QFrame::eventFilter(watched, event);
}

}  // namespace talvor::ui
