#pragma once

#include <QFrame>
#include <QString>

#include "models/cart_item.h"

class QLabel;
class QLineEdit;
class QTableView;

namespace talvor::ui {

class CartTableModel;

// The cart's table with its per-line controls ("-", the quantity, "+", remove) and a notice line. It
// shows lines and reports what the cashier asked for; the page changes the cart.
class CartPanel : public QFrame {
    Q_OBJECT

  public:
    explicit CartPanel(QWidget* parent = nullptr);

    void show_items(const CartItems& items);
    void set_notice(const QString& text);
    QString notice() const;
    // The cart key of the selected line; empty without a selection.
    QString selected_key() const;
    void set_compact(bool compact);
    // Selects the line with `cart_key` and scrolls it into view: the line just scanned or changed.
    void mark_line(const QString& cart_key);
    // The row of the line with `cart_key`; -1 when it is not shown.
    int row_of(const QString& cart_key) const;
    // The quantity field of `row`; null for a row that is not shown.
    QLineEdit* quantity_edit(int row) const;

    QTableView* table() const { return table_; }
    CartTableModel* model() const { return model_; }
    QLabel* empty_label() const { return empty_label_; }
    QLabel* notice_label() const { return notice_label_; }

  signals:
    void increase_requested(const QString& cart_key);
    void decrease_requested(const QString& cart_key);
    void remove_requested(const QString& cart_key);
    // Delete pressed on the table; empty key without a selected line.
    void delete_pressed(const QString& cart_key);
    void quantity_edited(const QString& cart_key, const QString& text);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void update_row_widgets(int row);

    QLabel* empty_label_ = nullptr;
    QLabel* notice_label_ = nullptr;
    QTableView* table_ = nullptr;
    CartTableModel* model_ = nullptr;
};

}  // namespace talvor::ui
