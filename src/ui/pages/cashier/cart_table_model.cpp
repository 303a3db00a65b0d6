/*
 * Keeps the cart lines with their keys and turns each new list into the smallest set of model
 * signals. set_items finds the common leading and trailing lines by key. A block added in between
 * becomes inserted rows and a block removed becomes removed rows. When something is both removed
 * and added, the whole model resets. Kept rows whose content reads differently are then reported
 * through dataChanged, in runs of neighbouring rows. data serves text only for the price, subtotal
 * and unit columns. The product and quantity cells are drawn by the panel's widgets, so the model
 * gives them only accessible text and tooltips.
 */
#include "ui/pages/cashier/cart_table_model.h"

#include "utils/money.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {

CartTableModel::CartTableModel(QObject* parent) : QAbstractTableModel(parent) {}

namespace {

// Everything a row shows, in its cells or in the panel's widgets for it (the "+" limit reads the stock).
bool row_differs(const CartItem& a, const CartItem& b) {
    // Covers every field the panel or the model shows, including stock, which decides the "+"
    // limit. A field left out of this test would change in the cart without the row being redrawn.
    return a.name != b.name || a.sale_unit != b.sale_unit || a.unit_multiplier != b.unit_multiplier ||
           a.qty != b.qty || a.qty_base != b.qty_base || a.stock != b.stock || a.price != b.price ||
           a.price_after_promo != b.price_after_promo || a.promo_name != b.promo_name ||
           a.unit_promo_discount != b.unit_promo_discount ||
           a.effective_unit_price_before_promo != b.effective_unit_price_before_promo;
}

}  // namespace

// Keys are computed first because the diff works on keys alone; contents are compared afterwards,
// row by row.
void CartTableModel::set_items(const CartItems& items) {
    QStringList keys;
    keys.reserve(static_cast<int>(items.size()));
    for (const CartItem& item : items)
        keys << item.cart_key();
    const auto old_count = static_cast<int>(keys_.size());
    const auto new_count = static_cast<int>(keys.size());
    // The lines before `first` and after `first + removed` are the old ones in the old order.
    int first = 0;
    // Length of the common prefix. For old [A,B,C] and new [A,C], first is 1.
    while (first < old_count && first < new_count && keys_[first] == keys[first])
        ++first;
    // The common suffix is limited to the lines after the prefix, so the two never overlap. In the
    // example it is 1 (C), which gives removed = 3-1-1 = 1 (B) and added = 0.
    int kept_tail = 0;
    while (kept_tail < old_count - first && kept_tail < new_count - first &&
           keys_[old_count - 1 - kept_tail] == keys[new_count - 1 - kept_tail])
        ++kept_tail;
    const int removed = old_count - first - kept_tail;
    const int added = new_count - first - kept_tail;
    // A copy of the old lines, because items_ is replaced before the contents are compared.
    const CartItems old = items_;
    // For example, old [A,B] and new [B,A] give first 0, tail 0, removed 2 and added 2, so the
    // model resets.
    if (removed > 0 && added > 0) {
        // A changed order or a replaced line: the widgets are rebuilt.
        beginResetModel();
        items_ = items;
        keys_ = keys;
        endResetModel();
        return;
    }
    // items_ and keys_ change between the begin and end calls, as Qt's model contract requires.
    if (removed > 0) {
        beginRemoveRows({}, first, first + removed - 1);
        items_ = items;
        keys_ = keys;
        endRemoveRows();
    } else if (added > 0) {
        beginInsertRows({}, first, first + added - 1);
        items_ = items;
        keys_ = keys;
        endInsertRows();
    } else {
        // With nothing added or removed, the prefix and suffix cover both lists, so the keys are
        // the same and keys_ stays as it is.
        items_ = items;
    }
    // Rows that were already shown and now read differently, in runs of neighbours.
    const auto old_row = [&](int row) { return row < first ? row : row + removed - added; };
    int run_start = -1;
    // The loop runs one step past the last row. That extra step never counts as changed, so a run
    // that reaches the end is still emitted.
    for (int row = 0; row <= new_count; ++row) {
        // Inserted rows are skipped because rowsInserted already builds them.
        const bool fresh = row >= first && row < first + added;
        const bool changed =
            row < new_count && !fresh &&
            row_differs(old[static_cast<std::size_t>(old_row(row))], items_[static_cast<std::size_t>(row)]);
        if (changed && run_start < 0) run_start = row;
        if (!changed && run_start >= 0) {
            // A run covers all columns, because the panel refreshes whole rows.
            emit dataChanged(index(run_start, 0), index(row - 1, kColumnCount - 1));
            run_start = -1;
        }
    }
}

// Out-of-range rows, including -1, give null instead of failing.
const CartItem* CartTableModel::item_at(int row) const {
    if (row < 0 || row >= static_cast<int>(items_.size())) return nullptr;
    return &items_[static_cast<std::size_t>(row)];
}

// The parts are joined with a spaced dot. Without a qualifying promo, the text is just the sale
// unit.
QString CartTableModel::helper_text(const CartItem& item) {
    // The unit as the shop names it ("dus", "pcs"); the internal unit key means nothing to a cashier.
    QStringList parts{item.sale_unit};
    if (item.promo_name && item.unit_promo_discount > 0) parts << u"Promo "_s + *item.promo_name;
    return parts.join(u"  ·  "_s);
}

// An empty string means no tooltip at all for a price that has no promo.
QString CartTableModel::price_tooltip(const CartItem& item) {
    if (!item.promo_name || item.unit_promo_discount <= 0) return {};
    return u"Sebelum promo %1 · Potongan %2"_s.arg(rupiah(item.effective_unit_price_before_promo),
                                                   rupiah(item.unit_promo_discount));
}

// A flat table: no child index has rows.
int CartTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

int CartTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

// Returns an empty variant for a row without an item, before any role is checked.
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
                // The subtotal is the unit price after promotion times the quantity in sale units.
                // For example, 27650 x 10 shows as rupiah of 276500.
                return rupiah(checked_mul(item->price_after_promotion(), item->qty));
            case kUnit:
                return item->sale_unit;
            default:
                return {};
        }
    }
    // The widget cells show no display text, so their accessible text carries the name and the
    // quantity.
    if (role == Qt::AccessibleTextRole && index.column() == kProduct) return item->name;
    if (role == Qt::AccessibleTextRole && index.column() == kQty) return QString::number(item->qty);
    if (role == Qt::ToolTipRole) {
        if (index.column() == kProduct) return item->name + u"\n"_s + helper_text(*item);
        if (index.column() == kPrice) return price_tooltip(*item);
    }
    // Matches columns from kPrice on: price, subtotal and the hidden unit column.
    if (role == Qt::TextAlignmentRole && index.column() >= kPrice)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant CartTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // The list follows the Column order; QStringList::value gives an empty string for a section
    // outside it.
    static const QStringList headers{u"Produk"_s, u"Qty"_s, u"Harga"_s, u"Subtotal"_s, u"Satuan"_s};
    return headers.value(section);
}

}  // namespace talvor::ui
