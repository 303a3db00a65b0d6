#pragma once

#include <QAbstractTableModel>
#include <QStringList>

#include "models/cart_item.h"

namespace talvor::ui {

// The cart's lines for the cashier's table. A refresh reports only what changed: added lines as inserted
// rows, removed lines as removed rows, a line that reads differently as that row's change; the rows kept
// keep their cells' widgets. Only a changed order resets the table.
class CartTableModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    enum Column { kProduct = 0, kQty, kPrice, kSubtotal, kUnit, kColumnCount };

    explicit CartTableModel(QObject* parent = nullptr);

    void set_items(const CartItems& items);
    const CartItems& items() const { return items_; }
    const CartItem* item_at(int row) const;

    // "PACK  ·  dus  ·  Promo Hemat" below the name.
    static QString helper_text(const CartItem& item);
    static QString price_tooltip(const CartItem& item);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  private:
    CartItems items_;
    QStringList keys_;
};

}  // namespace talvor::ui
