#include "ui/pages/cashier/cart_table_model.h"

#include "utils/money.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {

CartTableModel::CartTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void CartTableModel::set_items(const CartItems& items) {
    QStringList keys;
    keys.reserve(static_cast<int>(items.size()));
    for (const CartItem& item : items)
        keys << item.cart_key();
    const bool same_prefix = keys.size() >= keys_.size() && keys.mid(0, keys_.size()) == keys_;
    if (!same_prefix) {
        beginResetModel();
        items_ = items;
        keys_ = keys;
        endResetModel();
        return;
    }
    const int old_count = static_cast<int>(keys_.size());
    if (keys.size() > old_count) {
        beginInsertRows({}, old_count, static_cast<int>(keys.size()) - 1);
        items_ = items;
        keys_ = keys;
        endInsertRows();
    } else {
        items_ = items;
    }
    if (old_count > 0) emit dataChanged(index(0, 0), index(old_count - 1, kColumnCount - 1));
}

const CartItem* CartTableModel::item_at(int row) const {
    if (row < 0 || row >= static_cast<int>(items_.size())) return nullptr;
    return &items_[static_cast<std::size_t>(row)];
}

QString CartTableModel::helper_text(const CartItem& item) {
    QStringList parts{item.is_pack_line() ? u"PACK"_s : u"BASE"_s, item.sale_unit};
    if (item.promo_name && item.unit_promo_discount > 0) parts << u"Promo "_s + *item.promo_name;
    return parts.join(u"  ·  "_s);
}

QString CartTableModel::price_tooltip(const CartItem& item) {
    if (!item.promo_name || item.unit_promo_discount <= 0) return {};
    return u"Sebelum promo %1 · Potongan %2"_s.arg(rupiah(item.effective_unit_price_before_promo),
                                                   rupiah(item.unit_promo_discount));
}

int CartTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

int CartTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant CartTableModel::data(const QModelIndex& index, int role) const {
    const CartItem* item = item_at(index.row());
    if (!item) return {};
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
            // The name and quantity cells are drawn by their widgets.
            case kProduct:
            case kQty:
                return {};
            case kPrice:
                return rupiah(item->price_after_promotion());
            case kSubtotal:
                return rupiah(checked_mul(item->price_after_promotion(), item->qty));
            case kUnit:
                return item->sale_unit;
            default:
                return {};
        }
    }
    if (role == Qt::AccessibleTextRole && index.column() == kProduct) return item->name;
    if (role == Qt::AccessibleTextRole && index.column() == kQty) return QString::number(item->qty);
    if (role == Qt::ToolTipRole) {
        if (index.column() == kProduct) return item->name + u"\n"_s + helper_text(*item);
        if (index.column() == kPrice) return price_tooltip(*item);
    }
    if (role == Qt::TextAlignmentRole && index.column() >= kPrice)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant CartTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const QStringList headers{u"Produk"_s, u"Qty"_s, u"Harga"_s, u"Subtotal"_s, u"Satuan"_s};
    return headers.value(section);
}

}  // namespace talvor::ui
