/*
 * Checks that CartTableModel turns a new list from set_items into the smallest run of inserts,
 * removals and row changes, and falls back to a reset when lines are reordered or replaced. It
 * also checks that CartPanel's cell widgets follow their rows after a removal, and checks the unit
 * text under a line and the masked phone in member suggestions. Rows are matched by cart_key.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QtTest/QTest>

#include "support/cart_lines.h"
#include "support/ui_application.h"
#include "ui/pages/cashier/cart_panel.h"
#include "ui/pages/cashier/cart_table_model.h"
#include "ui/pages/cashier/member_bar.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

using testing::cart_line;

// What a model told its views, one entry per signal: "insert 2-2", "remove 0-1", "change 1-1", "reset".
class SignalLog {
  public:
    explicit SignalLog(CartTableModel& model) {
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &model,
                         [this](const QModelIndex&, int first, int last) { add(u"insert"_s, first, last); });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &model,
                         [this](const QModelIndex&, int first, int last) { add(u"remove"_s, first, last); });
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &model,
                         [this](const QModelIndex& top_left, const QModelIndex& bottom_right) {
                             // Every change notice must span the whole row, from column 0 to the
                             // last column.
                             EXPECT_EQ(top_left.column(), 0);
                             EXPECT_EQ(bottom_right.column(), CartTableModel::kColumnCount - 1);
                             add(u"change"_s, top_left.row(), bottom_right.row());
                         });
        QObject::connect(&model, &QAbstractItemModel::modelReset, &model, [this] { entries_ << u"reset"_s; });
    }
    // Returns the entries logged so far and empties the log, so each case starts from nothing.
    QStringList take() { return std::exchange(entries_, {}); }

  private:
    void add(const QString& what, int first, int last) {
        entries_ << u"%1 %2-%3"_s.arg(what).arg(first).arg(last);
    }
    QStringList entries_;
};

CartItems lines(std::initializer_list<CartItem> items) {
    return CartItems(items);
}

// qty_base is kept equal to qty times the unit multiplier, so the line stays consistent; for
// example qty 3 at a multiplier of 1 gives qty_base 3.
CartItem with_qty(CartItem item, std::int64_t qty) {
    item.qty = qty;
    item.qty_base = qty * item.unit_multiplier;
    return item;
}

TEST(CartTableModelTest, ARefreshReportsOnlyTheRowsThatChanged) {
    testing::ensure_application();
    const CartItem a = cart_line(1, 3500, 3500, 1);
    const CartItem b = cart_line(2, 5000, 5000, 2);
    // Same product as b in another unit; the case below expects an insert, so it is a separate
    // line with its own key rather than a change to b.
    const CartItem b_pack = cart_line(2, 110000, 110000, 1, 40);
    const CartItem c = cart_line(3, 3000, 3000, 1);
    const CartItem d = cart_line(4, 8000, 8000, 1);
    // These copies differ from b and c in one field only, so their keys match and the rows count
    // as changed rather than replaced.
    CartItem b_member_price = b;
    b_member_price.price = 4500;
    CartItem c_low_stock = c;
    c_low_stock.stock = 1;
    struct Case {
        const char* name;
        CartItems before;
        CartItems after;
        QStringList reported;
    };
    // Neighbouring changed rows merge into one range (change 1-2), while rows apart give one
    // notice each. After a removal, a change is reported at the row's new index: c moves from 2 to
    // 1, so "change 1-1".
    const std::vector<Case> cases{
        {"the first line", {}, lines({a}), {u"insert 0-0"_s}},
        {"a line added at the end", lines({a, b}), lines({a, b, c}), {u"insert 2-2"_s}},
        {"the same lines again", lines({a, b, c}), lines({a, b, c}), {}},
        {"a quantity changed", lines({a, b, c}), lines({a, with_qty(b, 3), c}), {u"change 1-1"_s}},
        {"two neighbours repriced",
         lines({a, b, c, d}),
         lines({a, b_member_price, c_low_stock, d}),
         {u"change 1-2"_s}},
        {"two lines apart repriced",
         lines({a, b, c}),
         lines({with_qty(a, 2), b, with_qty(c, 5)}),
         {u"change 0-0"_s, u"change 2-2"_s}},
        {"a pack line beside the base line", lines({a, b}), lines({a, b, b_pack}), {u"insert 2-2"_s}},
        {"a line removed from the middle", lines({a, b, c}), lines({a, c}), {u"remove 1-1"_s}},
        {"a removal and a change below it",
         lines({a, b, c}),
         lines({a, with_qty(c, 4)}),
         {u"remove 1-1"_s, u"change 1-1"_s}},
        {"the last line removed", lines({a}), {}, {u"remove 0-0"_s}},
        {"another order", lines({a, b, c}), lines({c, a, b}), {u"reset"_s}},
        {"a line replaced", lines({a, b}), lines({a, d}), {u"reset"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CartTableModel model;
        // Warning mode reports any broken model rule as a warning instead of stopping the test.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
        // The starting list is set before the log connects, so only the step from before to after
        // is recorded.
        model.set_items(c.before);
        SignalLog log(model);
        model.set_items(c.after);
        EXPECT_EQ(log.take(), c.reported);
        ASSERT_EQ(model.rowCount(), static_cast<int>(c.after.size()));
        // Besides the signals, the rows must end up in exactly the order of the new list.
        for (int row = 0; row < model.rowCount(); ++row)
            EXPECT_EQ(model.item_at(row)->cart_key(), c.after[static_cast<std::size_t>(row)].cart_key());
    }
}

// The cell widgets follow the rows they belong to after lines come and go.
TEST(CartTableModelTest, TheCellWidgetsShowTheirOwnLineAfterARemoval) {
    testing::ensure_application();
    CartPanel panel;
    panel.resize(700, 400);
    panel.show();
    const CartItem a = cart_line(1, 3500, 3500, 1);
    const CartItem b = cart_line(2, 5000, 5000, 2);
    const CartItem c = cart_line(3, 3000, 3000, 7);
    panel.show_items(lines({a, b, c}));
    // b is removed and c gets qty 8, so row 1 must show c's widgets with the new quantity, not
    // those left over from b.
    panel.show_items(lines({a, with_qty(c, 8)}));
    QTableView* table = panel.table();
    const auto name_at = [table](int row) {
        QWidget* cell = table->indexWidget(table->model()->index(row, CartTableModel::kProduct));
        return cell ? cell->findChild<QLabel*>(u"cartItemName"_s)->text() : QString();
    };
    const auto qty_at = [table](int row) {
        QWidget* cell = table->indexWidget(table->model()->index(row, CartTableModel::kQty));
        return cell ? cell->findChild<QLineEdit*>(u"cartQtyEdit"_s)->text() : QString();
    };
    EXPECT_EQ(name_at(0), a.name);
    EXPECT_EQ(qty_at(0), u"1"_s);
    EXPECT_EQ(name_at(1), c.name);
    EXPECT_EQ(qty_at(1), u"8"_s);
    // The quantity widget carries its line's key, which ties edits in it to the right cart line.
    EXPECT_EQ(table->indexWidget(table->model()->index(1, CartTableModel::kQty))->property("cartKey"),
              c.cart_key());
}

TEST(CartTextsTest, LinesNameTheirUnitAndSuggestionsHideShortPhones) {
    // The cashier reads the unit's own name under a line, never an internal key.
    EXPECT_EQ(CartTableModel::helper_text(cart_line(1, 5000, 5000, 2)), u"pcs"_s);
    EXPECT_EQ(CartTableModel::helper_text(cart_line(2, 60000, 60000, 1, 12)), u"dus"_s);
    // A short number keeps no more than a quarter at each end, so five or six digits are never all shown.
    for (const QString& phone : {u"12345"_s, u"123456"_s, u"081234567890"_s}) {
        Member member;
        member.name = u"Sari"_s;
        member.phone = phone;
        const QString label = MemberBar::suggestion_label(member);
        // Whatever the length, the full number never appears and the masked part is marked with
        // "***".
        EXPECT_FALSE(label.contains(phone)) << label.toStdString();
        EXPECT_TRUE(label.contains(u"***"_s)) << label.toStdString();
    }
}

}  // namespace
}  // namespace talvor::ui
