/*
 * Checks that the member and product list tables keep their selection tied to a record's id rather
 * than its row, through sorting and reloading, and that Enter activates that record. It also
 * checks that the generic record model escapes user text in tooltips. records() builds three
 * records from kRecords, and one template helper runs the same steps on either table, given its
 * name column, a loader and its activation signal.
 */
#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTextDocument>
#include <QtTest/QTest>
#include <vector>

#include "support/ui_application.h"
#include "ui/pages/members/member_table.h"
#include "ui/pages/products/product_table.h"
#include "ui/widgets/record_table_model.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

class ListTablesTest : public ::testing::Test, private testing::ApplicationFirst {};

// Loaded newest first, as the services give them; by name the order is Agus, Budi, Citra.
const std::vector<std::pair<std::int64_t, QString>> kRecords = {
    {3, u"Budi"_s}, {2, u"Agus"_s}, {1, u"Citra"_s}};

// id and name come from kRecords, and then fill sets whatever else the record type needs, such as
// a product's unit and price.
template <class Record, class Fill>
std::vector<Record> records(Fill fill) {
    std::vector<Record> result;
    for (const auto& [id, name] : kRecords) {
        Record record;
        record.id = id;
        record.name = name;
        fill(record);
        result.push_back(record);
    }
    return result;
}

// Sorting moves the selected record's row, and the selection goes with it; a reload keeps it and
// announces it once; Enter activates the selected record once.
template <class Table, class Load, class Activated>
void expect_selection_follows_the_record(Table& table, int name_column, Load load, Activated activated) {
    // Shown with a size so that selection and key events behave as on screen.
    table.resize(800, 300);
    table.show();
    load(table);
    ASSERT_EQ(table.row_count(), 3);
    // Gives -1 unless exactly one row is selected, so a lost or doubled selection fails the row
    // check.
    const auto selected_row = [&] {
        const QModelIndexList rows = table.selectionModel()->selectedRows();
        return rows.size() == 1 ? rows.front().row() : -1;
    };
    // Row 1 in load order is Agus, id 2.
    table.selectRow(1);
    ASSERT_EQ(table.selected_id(), std::optional<std::int64_t>(2));

    struct Case {
        Qt::SortOrder order;
        int row;  // where Agus stands
    };
    // By name, Agus is first when ascending (Agus, Budi, Citra) and last when descending.
    for (const Case c : {Case{Qt::AscendingOrder, 0}, Case{Qt::DescendingOrder, 2}}) {
        SCOPED_TRACE(int(c.order));
        table.sortByColumn(name_column, c.order);
        EXPECT_EQ(table.selected_id(), std::optional<std::int64_t>(2));
        EXPECT_EQ(selected_row(), c.row);
    }

    // The spy is made after the sorts, so it counts only the signal from the reload.
    QSignalSpy changed(&table, &LoadedRecordsTable::selection_changed);
    load(table);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(table.selected_id(), std::optional<std::int64_t>(2));

    QSignalSpy spy(&table, activated);
    table.setFocus();
    QTest::keyClick(&table, Qt::Key_Return);
    ASSERT_EQ(spy.count(), 1);
    // The first argument of the only emission carries the activated id.
    EXPECT_EQ(spy.front().front().template value<qint64>(), 2);
}

TEST_F(ListTablesTest, TheSelectionFollowsItsRecordThroughSortsAndReloads) {
    {
        SCOPED_TRACE("members");
        MemberTable table;
        expect_selection_follows_the_record(
            table, int(MemberColumn::Name),
            [](MemberTable& t) { t.set_members(records<Member>([](Member&) {}), MemberStatusFilter::All); },
            &MemberTable::member_activated);
    }
    {
        SCOPED_TRACE("products");
        ProductTable table;
        expect_selection_follows_the_record(
            table, table.product_model()->column_of(ProductColumn::Name),
            [](ProductTable& t) {
                t.set_products(records<Product>([](Product& p) {
                    p.base_unit = u"pcs"_s;
                    p.price = 1000;
                }));
            },
            &ProductTable::product_activated);
    }
}

}  // namespace
}  // namespace talvor::ui

namespace talvor::ui {
namespace {

TEST(RecordTableModelTest, ToolTipsShowUserTextAsTyped) {
    struct Hold {
        QString label;
    };
    // The column has a display function and a tooltip function that both return the label.
    RecordTableModel<Hold> model({RecordColumn<Hold>(
        QStringLiteral("Label"), [](const Hold& hold) { return hold.label; }, false,
        [](const Hold& hold) { return hold.label; })});
    model.set_records({Hold{QStringLiteral("<b>Bu Sari</b> & anak")}, Hold{QStringLiteral("Antrean #001")}});
    QTextDocument shown;
    // Rendering the tooltip as HTML and reading its plain text gives back the literal tags only if
    // the model escaped them, because raw markup would be rendered away.
    shown.setHtml(model.data(model.index(0, 0), Qt::ToolTipRole).toString());
    EXPECT_EQ(shown.toPlainText(), QStringLiteral("<b>Bu Sari</b> & anak"));
    // Text with no markup comes back unchanged.
    EXPECT_EQ(model.data(model.index(1, 0), Qt::ToolTipRole).toString(), QStringLiteral("Antrean #001"));
}

}  // namespace
}  // namespace talvor::ui
