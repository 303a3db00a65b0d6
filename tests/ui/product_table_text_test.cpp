/*
 * Checks that ProductTableModel keeps user text literal. Tool tips for names and units must read
 * back exactly as typed, even when they contain tags or ampersands. The search filter must match
 * percent and underscore as plain characters, not as wildcards.
 */
#include <gtest/gtest.h>

#include <QTextDocument>
#include <vector>

#include "support/ui_application.h"
#include "ui/pages/products/product_table_model.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

class ProductTableTextTest : public ::testing::Test, private testing::ApplicationFirst {};

// Stock 2 is below the minimum of 5, so every Stock tool tip built from this helper ends with the
// low-stock line.
Product product(std::int64_t id, const QString& name, const QString& base_unit = u"pcs"_s) {
    Product p;
    p.id = id;
    p.name = name;
    p.base_unit = base_unit;
    p.price = 5000;
    p.cost_price = 4000;
    p.purchase_price_base = 4000;
    p.stock = 2;
    p.minimum_stock = 5;
    return p;
}

// What a tool tip shows: Qt reads it as rich text whenever it looks like markup.
QString shown(const QVariant& tooltip) {
    const QString text = tooltip.toString();
    QTextDocument document;
    // This uses the same test Qt applies to tool tips, so each assertion compares the text a user
    // would read rather than the raw string.
    if (Qt::mightBeRichText(text)) {
        document.setHtml(text);
    } else {
        document.setPlainText(text);
    }
    return document.toPlainText();
}

TEST_F(ProductTableTextTest, ToolTipsShowNamesAndUnitsAsTyped) {
    ProductTableModel model;
    model.set_columns(
        {ProductColumn::Id, ProductColumn::Name, ProductColumn::PurchasePrice, ProductColumn::Stock});
    model.set_products({product(1, u"<b>Kopi</b>"_s, u"<i>sachet</i>"_s), product(2, u"Teh & Gula"_s)});
    const auto tip = [&](std::int64_t id, ProductColumn column) {
        return model.index(*model.row_of(id), model.column_of(column)).data(Qt::ToolTipRole);
    };

    // Getting the tags back means the model escaped them; unescaped, the HTML path would drop them
    // and leave only Kopi.
    EXPECT_EQ(shown(tip(1, ProductColumn::Name)), u"<b>Kopi</b>"_s);
    EXPECT_EQ(shown(tip(1, ProductColumn::PurchasePrice)), u"Harga beli dasar: Rp4.000 / <i>sachet</i>"_s);
    EXPECT_EQ(shown(tip(1, ProductColumn::Stock)), u"2 <i>sachet</i>\nStok hampir habis"_s);
    // Text without markup stays exactly as it was.
    EXPECT_EQ(tip(2, ProductColumn::Name).toString(), u"Teh & Gula"_s);
    EXPECT_EQ(tip(2, ProductColumn::Stock).toString(), u"2 pcs\nStok hampir habis"_s);
}

TEST_F(ProductTableTextTest, SearchTreatsPercentAndUnderscoreAsTyped) {
    ProductTableModel model;
    // Loaded newest first, as the page loads them.
    model.set_products({product(4, u"kopi susu"_s), product(3, u"kopi_susu"_s), product(2, u"Kopi 50 gram"_s),
                        product(1, u"Diskon 50%"_s)});
    struct Case {
        QString search;
        std::vector<std::int64_t> ids;
    };
    // "I_S" matches only kopi_susu, so search ignores case; "kopi%susu" matches nothing, so % is
    // not a wildcard.
    const Case cases[] = {
        {u"50%"_s, {1}}, {u"%"_s, {1}},        {u"_"_s, {3}},
        {u"I_S"_s, {3}}, {u"kopi%susu"_s, {}}, {u"KOPI"_s, {4, 3, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.search.toStdString());
        ProductFilter filter;
        filter.search = c.search;
        model.set_filter(filter);
        std::vector<std::int64_t> ids;
        for (int row = 0; row < model.rowCount(); ++row)
            ids.push_back(model.product_at(row)->id);
        // The expected ids keep the load order 4, 3, 2, so the test also requires filtering to
        // keep row order.
        EXPECT_EQ(ids, c.ids);
    }
}

}  // namespace
}  // namespace talvor::ui
