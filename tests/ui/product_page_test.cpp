/*
 * Exercises the product catalogue page end to end: search matching, filter combos and the chip
 * that names them, view columns and sorting, the empty states, what a cashier cannot see, the add
 * and edit form, deactivation, barcode copying, and file import and export. The fixture seeds
 * products through ProductBuilder, opens a ProductPage for an admin or cashier session, and reads
 * it back through ProductTable cell texts and children found by object name. Message boxes and
 * file choosers go through the ScopedDialogResponder: tests queue answers before an action and
 * read the recorded requests after it. Deferred deletes are flushed after dialogs close so
 * findChild only sees live ones.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <functional>
#include <set>

#include "database/database.h"
#include "services/product_import.h"
#include "services/product_service.h"
#include "support/builders.h"
#include "support/test_database.h"
#include "support/ui_application.h"
#include "ui/pages/products/product_deactivate_dialog.h"
#include "ui/pages/products/product_dialog.h"
#include "ui/pages/products/product_page.h"
#include "ui/utils/dialog_seam.h"
#include "ui/widgets/detail_drawer.h"
#include "ui/widgets/summary_card.h"
#include "utils/clock.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

// One row of seed data for add(); stock becomes the product's opening stock, the other members are
// copied into ProductFields.
struct Item {
    QString name;
    QString barcode;
    QString category;
    Rupiah price = 0;
    double cost = 0;
    std::int64_t stock = 0;
    double minimum = 0;
};

// ApplicationFirst is a base, so it is constructed before any member, including the database and
// the page.
class ProductPageTest : public ::testing::Test, private talvor::testing::ApplicationFirst {
  protected:
    // One session for an admin and one for a cashier; each test chooses which of them opens the
    // page.
    ProductPageTest() {
        SessionRegistry::clear();
        admin_ = talvor::testing::session_for(users_.admin());
        kasir_ = talvor::testing::session_for(users_.kasir());
    }
    // The page goes first and its pending deleteLater objects are delivered here, in the
    // destructor body, so all of it is gone before any member such as the database or responder is
    // destroyed.
    ~ProductPageTest() override {
        page_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SessionRegistry::clear();
    }

    // Copies an Item into ProductFields and passes the stock to the builder separately, which
    // records it as opening stock.
    Product add(const Item& item) {
        ProductFields fields;
        fields.name = item.name;
        fields.barcode = item.barcode;
        fields.category = item.category;
        fields.price = item.price;
        fields.cost_price = item.cost;
        fields.minimum_stock = item.minimum;
        return talvor::testing::ProductBuilder(admin_).add(fields, item.stock);
    }

    // Assigning page_ destroys any earlier page, so a test may call this twice; the fixed 1280×720
    // size gives the table a stable number of visible rows, and the data is loaded explicitly
    // after show().
    ProductPage& open_page(const UserRef& user) {
        page_ = std::make_unique<ProductPage>(PageContext{user, nullptr});
        page_->resize(1280, 720);
        page_->show();
        page_->load_page_data();
        return *page_;
    }

    template <class T>
    T* child(const QString& name) const {
        return talvor::testing::named_child<T>(*page_, name);
    }

    // Valid only after open_page.
    ProductTable& table() const { return *page_->table(); }

    // A set, so row order and duplicates do not matter to the comparison.
    std::set<QString> shown_names() const {
        std::set<QString> names;
        for (int row = 0; row < table().row_count(); ++row)
            names.insert(table().cell_text(row, ProductColumn::Name));
        return names;
    }
    // Texts in the order the rows are displayed, for checks that depend on sorting.
    QStringList shown_column(ProductColumn column) const {
        QStringList texts;
        for (int row = 0; row < table().row_count(); ++row)
            texts.append(table().cell_text(row, column));
        return texts;
    }

    void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }
    // Returns the visual rectangle of column 1 in the row whose name matches; when no row matches
    // it records a failure and returns an empty rectangle, so the test goes on but fails.
    QRect row_rect(const QString& name) const {
        for (int row = 0; row < table().row_count(); ++row) {
            if (table().cell_text(row, ProductColumn::Name) == name)
                return table().visualRect(table().model()->index(row, 1));
        }
        ADD_FAILURE() << "row not shown: " << name.toStdString();
        return {};
    }
    // Clicks the centre of the row, which selects it as a user click would.
    void click_row(const QString& name) {
        QTest::mouseClick(table().viewport(), Qt::LeftButton, {}, row_rect(name).center());
    }
    // Replaces the search text; the list follows after the debounce delay, or at once when Return
    // is pressed.
    void type_search(const QString& text) { talvor::testing::retype(*page_, u"productSearchEdit"_s, text); }

    template <class T>
    T* field(QWidget& dialog, const QString& name) {
        return talvor::testing::named_child<T>(dialog, name);
    }
    void type(QWidget& dialog, const QString& name, const QString& text) {
        talvor::testing::retype(dialog, name, text);
    }

    // Reads a single-value query as a 64-bit integer.
    std::int64_t count(const QString& sql) { return db_.cursor().scalar(sql).toLongLong(); }

    talvor::testing::TestDatabase db_;
    // The export test expects a dated file name, which depends on this clock.
    talvor::testing::TestClock clock_;
    talvor::testing::UserBuilder users_;
    // Hands out answers queued with enqueue and records every request; last() and requests()
    // expose titles, texts, kinds, filters and directories.
    ScopedDialogResponder responder_;
    UserRef admin_;
    UserRef kasir_;
    // Declared last, so even without the destructor body it would be destroyed before the other
    // members.
    std::unique_ptr<ProductPage> page_;
};

// --- search matching -----------------------------------------------------------------------------------

TEST_F(ProductPageTest, SearchMatchesTypedTextLiterally) {
    struct Case {
        QString text;
        QString keyword;
        bool matches;
    };
    // Beras Premium contains ERAS when case is ignored; Berasa is longer than Beras, so no match;
    // an empty keyword matches any text in both checks.
    const Case cases[] = {
        {u"Beras Premium"_s, u"ERAS"_s, true},
        {u"Beras"_s, u"Berasa"_s, false},
        {u"Énergie"_s, u"é"_s, false},  // only ASCII letters fold, as in the catalogue query
        {u"énergie"_s, u"é"_s, true},
        {u"abc"_s, u""_s, true},
        // "%" and "_" are the characters themselves.
        {u"Beras Premium"_s, u"b_ras"_s, false},
        {u"Beras Premium"_s, u"b%um"_s, false},
        {u"abc"_s, u"%"_s, false},
        {u""_s, u"_"_s, false},
        {u"Diskon 50% hari"_s, u"50%"_s, true},
        {u"Diskon 50 hari"_s, u"50%"_s, false},
        {u"kopi_susu"_s, u"I_S"_s, true},
        {u"kopi susu"_s, u"i_s"_s, false},
    };
    // search_contains and the SQL instr(lower(?), lower(?)) > 0 run on the same cases and must
    // agree, so the list's own filtering and the catalogue query accept the same rows.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " / " + c.keyword.toStdString());
        EXPECT_EQ(search_contains(c.text, c.keyword), c.matches);
        // SQLite's lower() folds ASCII only: the same rule, without wildcards.
        EXPECT_EQ(
            db_.cursor().scalar(u"SELECT instr(lower(?), lower(?)) > 0"_s, {c.text, c.keyword}).toBool(),
            c.matches);
    }
}

// --- filters, views and cards ------------------------------------------------------------------------

class ProductFilterTest : public ProductPageTest {
  protected:
    // Five products that hit each filter: Beras has 3 of a minimum 5 (low), Minyak has 0 (out),
    // Sabun sells at 5000 under its cost 6000 and Teh at exactly its cost 8000 (margin problems),
    // Teh's 12 of minimum 12 also counts as low, and Kopi is deactivated before the page opens.
    void SetUp() override {
        add({u"Beras Premium 5kg"_s, u"8991001"_s, u"Sembako"_s, 70000, 60000, 3, 5});
        add({u"Minyak Goreng 1L"_s, u"8991002"_s, u"Sembako"_s, 18000, 15000, 0, 0});
        add({u"Sabun Mandi"_s, u"7770001"_s, u"Toiletries"_s, 5000, 6000, 40, 10});
        const Product kopi = add({u"Kopi Sachet"_s, {}, u"Minuman"_s, 1500, 1000, 100, 0});
        add({u"Teh Celup"_s, {}, u"Minuman"_s, 8000, 8000, 12, 12});
        ProductService(admin_).deactivate(kopi.id, u"Tidak dijual lagi"_s);
        open_page(admin_);
    }
};

// A new search goes back to the top, while a filter that still lists the selected row scrolls to
// keep it in view.
TEST_F(ProductPageTest, ANewSearchOrFilterOpensAtTheTopKeepingASelectionInView) {
    // Sixty products, Barang 00 to Barang 59, zero-padded to two digits, with odd numbers in
    // Ganjil and even ones in Genap; enough rows for the table to need a scroll bar.
    for (int i = 0; i < 60; ++i)
        add({u"Barang %1"_s.arg(i, 2, 10, QChar(u'0')), {}, i % 2 ? u"Ganjil"_s : u"Genap"_s, 1000, 0, 1, 0});
    open_page(admin_);
    QScrollBar* scroll = table().verticalScrollBar();
    ASSERT_GT(scroll->maximum(), 0);

    // Scrolled to the bottom, a new search confirmed with Return must bring the list back to the
    // top.
    scroll->setValue(scroll->maximum());
    type_search(u"Barang"_s);
    QTest::keyClick(child<QLineEdit>(u"productSearchEdit"_s), Qt::Key_Return);
    ASSERT_EQ(table().row_count(), 60);
    EXPECT_EQ(scroll->value(), 0);

    // A product far down stays selected and in view when the filter still lists it.
    scroll->setValue(scroll->maximum());
    // Newest rows come first, so Barang 01, added second, sits near the end and is reached only at
    // the bottom.
    click_row(u"Barang 01"_s);
    ASSERT_EQ(table().selected_product()->name, u"Barang 01"_s);
    // Scrolling back to the top first means a scroll value above zero afterwards can only come
    // from the page bringing the selection into view; within Ganjil, Barang 01 is the last of 30
    // rows.
    scroll->setValue(0);
    child<QComboBox>(u"productCategoryCombo"_s)->setCurrentIndex(1);  // "Ganjil"
    ASSERT_EQ(table().selected_product()->name, u"Barang 01"_s);
    EXPECT_TRUE(table().viewport()->rect().contains(row_rect(u"Barang 01"_s)));
    EXPECT_GT(scroll->value(), 0);
}

// With no selection, Down selects the first row, Baru, because the newest product is listed first;
// a second Down moves to Lama, and tab key navigation is off so Tab moves focus out of the table.
TEST_F(ProductPageTest, TheKeyboardSelectsTheFirstRowAndTabLeavesTheList) {
    add({u"Lama"_s, {}, {}, 1000, 0, 1, 0});
    add({u"Baru"_s, {}, {}, 1000, 0, 1, 0});
    open_page(admin_);
    ProductTable& list = table();
    list.setFocus();
    QTest::keyClick(&list, Qt::Key_Down);
    ASSERT_NE(list.selected_product(), nullptr);
    EXPECT_EQ(list.selected_product()->name, u"Baru"_s);
    QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(list.selected_product()->name, u"Lama"_s);
    EXPECT_FALSE(list.tabKeyNavigation());
}

// Each filter combination narrows the list to its expected names, and the chip spells out which
// filters are active.
TEST_F(ProductFilterTest, FiltersNarrowTheListAndTheChipNamesThem) {
    struct Case {
        QString search;
        int category = 0;  // index: 0 all, 1 Minuman, 2 Sembako, 3 Toiletries
        int status = 0;
        int condition = 0;
        std::set<QString> expected;
        QString chip;
    };
    const QString beras = u"Beras Premium 5kg"_s, minyak = u"Minyak Goreng 1L"_s, sabun = u"Sabun Mandi"_s,
                  kopi = u"Kopi Sachet"_s, teh = u"Teh Celup"_s;
    // 8991 matches the barcodes of Beras and Minyak and toilet matches the category Toiletries, so
    // search covers barcode and category as well as name; status 1 is Aktif and 2 Nonaktif,
    // condition 1 keeps margin problems, 2 low stock and 3 out of stock.
    const std::vector<Case> cases = {
        {{}, 0, 0, 0, {beras, minyak, sabun, kopi, teh}, {}},
        {u"BERAS"_s, 0, 0, 0, {beras}, u"Pencarian aktif"_s},
        {u"b_ras"_s, 0, 0, 0, {beras}, u"Pencarian aktif"_s},
        {u"8991"_s, 0, 0, 0, {beras, minyak}, u"Pencarian aktif"_s},
        {u"toilet"_s, 0, 0, 0, {sabun}, u"Pencarian aktif"_s},
        {{}, 2, 0, 0, {beras, minyak}, u"Sembako"_s},
        {{}, 0, 1, 0, {beras, minyak, sabun, teh}, u"Aktif"_s},
        {{}, 0, 2, 0, {kopi}, u"Nonaktif"_s},
        {{}, 0, 0, 1, {sabun, teh}, u"Margin Bermasalah"_s},
        {{}, 0, 0, 2, {beras, teh}, u"Stok Menipis"_s},
        {{}, 0, 0, 3, {minyak}, u"Produk Habis"_s},
        {{}, 1, 1, 0, {teh}, u"Aktif · Minuman"_s},
        {u"a"_s, 2, 1, 2, {beras}, u"Aktif · Sembako · Stok Menipis · Pencarian aktif"_s},
    };

    // The combos are only visible once the filter button opens the panel, which renames the button
    // to Tutup Filter.
    QPushButton* filter_button = child<QPushButton>(u"productFilterButton"_s);
    click(filter_button);
    EXPECT_EQ(filter_button->text(), u"Tutup Filter"_s);
    QComboBox* category = child<QComboBox>(u"productCategoryCombo"_s);
    ASSERT_TRUE(category->isVisible());
    // The all-categories entry followed by the three categories in alphabetical order.
    ASSERT_EQ(category->count(), 4);
    EXPECT_EQ(category->itemText(0), u"Semua kategori"_s);
    EXPECT_EQ(category->itemText(1), u"Minuman"_s);
    EXPECT_EQ(category->itemText(3), u"Toiletries"_s);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.chip.toStdString());
        // All four inputs are set in every case, so no filter from the previous case carries over.
        type_search(c.search);
        category->setCurrentIndex(c.category);
        child<QComboBox>(u"productStatusCombo"_s)->setCurrentIndex(c.status);
        child<QComboBox>(u"productConditionCombo"_s)->setCurrentIndex(c.condition);
        // The search runs after the debounce delay, not on every key.
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown_names() == c.expected; }, 10000));
        QLabel* chip = child<QLabel>(u"productFilterChip"_s);
        EXPECT_EQ(chip->text(), c.chip);
        // The chip joins status, category, condition and search with ' · ' and is hidden when no
        // filter applies.
        EXPECT_EQ(chip->isVisible(), !c.chip.isEmpty());
    }

    // Cards count the whole catalogue, whatever the filters.
    EXPECT_EQ(child<SummaryCard>(u"productTotalCard"_s)->value(), u"5"_s);
    // Low stock counts Beras and Teh; out of stock counts Minyak alone.
    EXPECT_EQ(child<SummaryCard>(u"productLowStockCard"_s)->value(), u"2"_s);
    EXPECT_EQ(child<SummaryCard>(u"productOutOfStockCard"_s)->value(), u"1"_s);

    // Return runs the search at once, so the empty result is checked without waiting for the
    // debounce.
    type_search(u"tidak ada"_s);
    QTest::keyClick(child<QLineEdit>(u"productSearchEdit"_s), Qt::Key_Return);
    EXPECT_EQ(table().row_count(), 0);
    QLabel* empty = child<QLabel>(u"productEmptyLabel"_s);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->text(), u"Belum ada produk yang sesuai. Ubah pencarian atau filter."_s);
    // While the empty message shows, the table itself is hidden.
    EXPECT_FALSE(table().isVisible());
    // A filtered catalogue is not an empty shop: no invitation to add the first product.
    EXPECT_FALSE(child<QPushButton>(u"productEmptyAddButton"_s)->isVisible());
    EXPECT_FALSE(child<QPushButton>(u"productEmptyImportButton"_s)->isVisible());
}

// The cashier gets only the bare empty message and no add button; for the admin the message
// invites adding or importing, and keeps that wording with a status filter chosen.
TEST_F(ProductPageTest, AnEmptyShopInvitesToAddOrImportProducts) {
    open_page(kasir_);
    EXPECT_EQ(child<QLabel>(u"productEmptyLabel"_s)->text(), u"Belum ada produk."_s);
    EXPECT_FALSE(child<QPushButton>(u"productEmptyAddButton"_s)->isVisible());

    open_page(admin_);
    QLabel* empty = child<QLabel>(u"productEmptyLabel"_s);
    ASSERT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->text(),
              u"Belum ada produk. Tambahkan produk pertama, atau impor daftar produk dari file CSV/XLSX."_s);
    // The same words with a filter chosen: nothing exists to be filtered away.
    child<QComboBox>(u"productStatusCombo"_s)->setCurrentIndex(2);
    EXPECT_TRUE(empty->text().startsWith(u"Belum ada produk. Tambahkan"_s));
    EXPECT_TRUE(child<QPushButton>(u"productEmptyImportButton"_s)->isVisible());

    // No answer is queued, so the file chooser request is only recorded and nothing is imported.
    click(child<QPushButton>(u"productEmptyImportButton"_s));
    ASSERT_EQ(responder_.count(), 1);
    EXPECT_EQ(responder_.last().kind, DialogKind::OpenFile);
    EXPECT_EQ(responder_.last().filter, u"Data Produk (*.xlsx *.csv)"_s);

    click(child<QPushButton>(u"productEmptyAddButton"_s));
    // The add form is created as a child of the page, which is how findChild reaches it.
    auto* dialog = page_->findChild<ProductDialog*>();
    ASSERT_NE(dialog, nullptr);
    type(*dialog, u"productNameEdit"_s, u"Gula Pasir"_s);
    click(field<QPushButton>(*dialog, u"productSaveButton"_s));
    // Once a product exists, the empty text switches to the no-match wording, because the Nonaktif
    // filter now hides a real product.
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(table().row_count(), 0);  // the "Nonaktif" filter still hides the new, active product
    EXPECT_EQ(empty->text(), u"Belum ada produk yang sesuai. Ubah pencarian atau filter."_s);
}

// The default view lists newest first and sorts money by amount. The price and stock views show
// their own columns, alignment, dimming and stock warnings.
TEST_F(ProductFilterTest, ViewsShowTheirColumnsAndMoneySortsByAmount) {
    QComboBox* view = child<QComboBox>(u"productViewCombo"_s);
    EXPECT_EQ(table().visible_headers(),
              (QStringList{u"Produk"_s, u"Barcode"_s, u"Satuan"_s, u"Stok"_s, u"Harga Jual"_s, u"Status"_s}));
    // Newest first by default.
    EXPECT_EQ(table().cell_text(0, ProductColumn::Name), u"Teh Celup"_s);

    // "Rp5.000" sorts after "Rp18.000" as text; by amount it comes first.
    QHeaderView* header = table().horizontalHeader();
    // column_of maps a logical column to its model column, so the header click lands on the right
    // section.
    const int price_column = table().product_model()->column_of(ProductColumn::SellPrice);
    // Clicks 10 pixels into the header section; the direction a first click sorts in is not fixed
    // here, so a descending result is reversed before comparing.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(price_column) + 10, header->height() / 2));
    QStringList prices = shown_column(ProductColumn::SellPrice);
    if (header->sortIndicatorOrder() == Qt::DescendingOrder) std::reverse(prices.begin(), prices.end());
    EXPECT_EQ(prices, (QStringList{u"Rp1.500"_s, u"Rp5.000"_s, u"Rp8.000"_s, u"Rp18.000"_s, u"Rp70.000"_s}));
    const int name_column = table().product_model()->column_of(ProductColumn::Name);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(name_column) + 10, header->height() / 2));
    QStringList names = shown_column(ProductColumn::Name);
    if (header->sortIndicatorOrder() == Qt::DescendingOrder) std::reverse(names.begin(), names.end());
    EXPECT_EQ(names, (QStringList{u"Beras Premium 5kg"_s, u"Kopi Sachet"_s, u"Minyak Goreng 1L"_s,
                                  u"Sabun Mandi"_s, u"Teh Celup"_s}));

    view->setCurrentIndex(1);
    EXPECT_EQ(table().visible_headers(), (QStringList{u"Produk"_s, u"Harga Beli"_s, u"Harga Jual"_s,
                                                      u"Harga Pack"_s, u"Margin"_s, u"Status"_s}));
    // row_of takes a product id: Beras, added first in SetUp, is id 1, Minyak id 2 and Kopi, added
    // fourth, id 4.
    const std::optional<int> beras = table().product_model()->row_of(1);
    ASSERT_TRUE(beras.has_value());
    EXPECT_EQ(table().cell_text(*beras, ProductColumn::PurchasePrice), u"Rp60.000"_s);
    // Margin is price minus cost over cost: 70000 - 60000 = 10000, and 10000 / 60000 = 16.7%,
    // written with a decimal comma.
    EXPECT_EQ(table().cell_text(*beras, ProductColumn::Margin), u"Rp10.000 · 16,7%"_s);
    // No pack price of its own reads "-", not a pack given away for Rp0.
    EXPECT_EQ(table().cell_text(*beras, ProductColumn::PackPrice), u"-"_s);
    // Each header sits over its cells: names left, money right, statuses centred.
    for (int column = 1; column < table().model()->columnCount(); ++column) {
        SCOPED_TRACE(table().model()->headerData(column, Qt::Horizontal).toString().toStdString());
        EXPECT_EQ(table().model()->headerData(column, Qt::Horizontal, Qt::TextAlignmentRole),
                  table().model()->index(*beras, column).data(Qt::TextAlignmentRole));
    }
    // Column 1, the product name, is left-aligned in both the header and its cells.
    EXPECT_EQ(table().model()->headerData(1, Qt::Horizontal, Qt::TextAlignmentRole).toInt(),
              int(Qt::AlignLeft | Qt::AlignVCenter));
    // The inactive product is dimmed; its status keeps its own colour.
    const int kopi_row = *table().product_model()->row_of(4);
    const auto colour = [&](int row, ProductColumn column) {
        return table()
            .model()
            ->index(row, table().product_model()->column_of(column))
            .data(Qt::ForegroundRole);
    };
    EXPECT_EQ(colour(kopi_row, ProductColumn::Name).value<QColor>(), get_theme().color(u"disabled_text"_s));
    EXPECT_NE(colour(kopi_row, ProductColumn::Status).value<QColor>(), get_theme().color(u"disabled_text"_s));
    // An active product's name has no foreground of its own, so the role returns an invalid
    // QVariant.
    EXPECT_FALSE(colour(*beras, ProductColumn::Name).isValid());

    view->setCurrentIndex(2);
    EXPECT_EQ(table().visible_headers(), (QStringList{u"Produk"_s, u"Stok"_s, u"Minimum"_s, u"Satuan"_s,
                                                      u"Isi Pack"_s, u"Status Stok"_s}));
    // Listed newest first, Teh, Kopi, Sabun, Minyak, Beras: Teh and Beras are at or under their
    // minimum, Minyak has none left.
    EXPECT_EQ(shown_column(ProductColumn::StockStatus),
              (QStringList{u"Menipis"_s, u"Baik"_s, u"Baik"_s, u"Habis"_s, u"Menipis"_s}));
    // A low stock is red and says so in its tool tip; a zero minimum never counts as low.
    const QModelIndex low =
        table().model()->index(*beras, table().product_model()->column_of(ProductColumn::Stock));
    EXPECT_EQ(low.data(Qt::ForegroundRole).value<QColor>(), get_theme().color(u"danger"_s));
    EXPECT_TRUE(low.data(Qt::ToolTipRole).toString().endsWith(u"\nStok hampir habis"_s));
    // The same stock column on Minyak's row, which has stock 0 and minimum 0.
    const QModelIndex empty_minimum = low.siblingAtRow(*table().product_model()->row_of(2));
    EXPECT_FALSE(empty_minimum.data(Qt::ToolTipRole).toString().contains(u"hampir"_s));
}

// A pack cost with a fraction, a stock split into packs and a zero margin are shown as the
// catalogue holds them: rounded in the cell, exact in the tool tip and the drawer.
TEST_F(ProductPageTest, MarginPackContentAndFractionalCostsAreShownAsTheCatalogueHoldsThem) {
    ProductFields fields;
    fields.name = u"Susu Kotak"_s;
    fields.price = 10;
    fields.pack_unit = u"dus"_s;
    fields.pack_qty = 12;
    fields.purchase_price_pack = 100;  // base price 8.333…
    fields.minimum_stock = 0;
    // Inserted straight through the service with 25 in stock, before Beras, so in the newest-first
    // list Beras is row 0 and Susu Kotak row 1.
    ProductService(admin_).insert(fields, 25);
    add({u"Beras"_s, u"111"_s, {}, 10000, 8000, 5, 0});
    open_page(admin_);

    child<QComboBox>(u"productViewCombo"_s)->setCurrentIndex(1);
    // Beras: 10000 - 8000 = 2000, and 2000 / 8000 = 25,0%.
    EXPECT_EQ(table().cell_text(0, ProductColumn::Margin), u"Rp2.000 · 25,0%"_s);
    // The base cost 100 / 12 = 8.33 reads Rp8 in the cell and keeps two decimals in the tool tip.
    EXPECT_EQ(table().cell_text(1, ProductColumn::PurchasePrice), u"Rp8"_s);
    const int purchase_column = table().product_model()->column_of(ProductColumn::PurchasePrice);
    EXPECT_EQ(table().model()->index(1, purchase_column).data(Qt::ToolTipRole).toString(),
              u"Harga beli dasar: Rp8,33 / pcs"_s);
    child<QComboBox>(u"productViewCombo"_s)->setCurrentIndex(2);
    // 25 pieces at 12 per dus: 2 dus hold 24 and 1 piece is left over.
    EXPECT_EQ(table().cell_text(1, ProductColumn::Stock), u"2 dus (24 pcs) + 1 pcs"_s);
    EXPECT_EQ(table().cell_text(1, ProductColumn::PackContent), u"12 pcs / dus"_s);
    // Beras has no pack, so its content reads as a single base unit.
    EXPECT_EQ(table().cell_text(0, ProductColumn::PackContent), u"1 pcs"_s);

    // "Margin Bermasalah" keeps only prices at or below the purchase price.
    click(child<QPushButton>(u"productFilterButton"_s));
    child<QComboBox>(u"productConditionCombo"_s)->setCurrentIndex(1);
    // Susu Kotak sells at 10 over a cost of 8.33 and Beras at 10000 over 8000, so neither is
    // listed.
    EXPECT_EQ(shown_names(), std::set<QString>{});

    // The drawer shows the selected product, the purchase price with its fraction.
    child<QComboBox>(u"productConditionCombo"_s)->setCurrentIndex(0);
    click_row(u"Susu Kotak"_s);
    click(child<QPushButton>(u"productDetailButton"_s));
    DetailDrawer* drawer = page_->detail_drawer();
    ASSERT_TRUE(drawer->isVisible());
    // Harga beli keeps its fraction, Rp8,33, and Harga pack reads '-' because no pack selling
    // price was set.
    const DetailDrawer::Rows expected = {
        {u"Nama"_s, u"Susu Kotak"_s},
        {u"Barcode"_s, u"Belum ada"_s},
        {u"Kategori"_s, u"-"_s},
        {u"Satuan dasar"_s, u"pcs"_s},
        {u"Satuan pack"_s, u"dus"_s},
        {u"Isi pack"_s, u"12 pcs"_s},
        {u"Stok"_s, u"2 dus (24 pcs) + 1 pcs"_s},
        {u"Stok minimum"_s, u"0"_s},
        {u"Harga beli"_s, u"Rp8,33"_s},
        {u"Harga jual"_s, u"Rp10"_s},
        {u"Harga pack"_s, u"-"_s},
        {u"Status"_s, u"Aktif"_s},
    };
    EXPECT_EQ(drawer->rows(), expected);
}

// For a cashier the price view drops Harga Beli and Margin, every catalogue action button is
// hidden, and the drawer lists 11 rows: the admin's 12 without Harga beli.
TEST_F(ProductPageTest, CashierSeesNoCostsAndNoCatalogueActions) {
    add({u"Beras"_s, u"111"_s, u"Sembako"_s, 10000, 8000, 5, 0});
    open_page(kasir_);

    child<QComboBox>(u"productViewCombo"_s)->setCurrentIndex(1);
    EXPECT_EQ(table().visible_headers(),
              (QStringList{u"Produk"_s, u"Harga Jual"_s, u"Harga Pack"_s, u"Status"_s}));
    for (const QString& name : {u"productAddButton"_s, u"productMoreButton"_s, u"productEditButton"_s,
                                u"productStockInButton"_s, u"productDeactivateButton"_s})
        EXPECT_FALSE(child<QPushButton>(name)->isVisible()) << name.toStdString();

    click_row(u"Beras"_s);
    click(child<QPushButton>(u"productDetailButton"_s));
    for (const auto& [label, value] : page_->detail_drawer()->rows())
        EXPECT_NE(label, u"Harga beli"_s) << value.toStdString();
    EXPECT_EQ(page_->detail_drawer()->rows().size(), 11u);
}

// --- the product form from the page -----------------------------------------------------------------

TEST_F(ProductPageTest, SavingFromThePageShowsTheProductAndEditKeepsStock) {
    // A product added from the page appears at the top, selected, with a short notice and no
    // message box. A duplicate barcode is refused inside the form, and an edit leaves the stock
    // alone.
    add({u"Beras"_s, u"111"_s, u"Sembako"_s, 10000, 8000, 5, 0});
    open_page(admin_);
    // Counted across the whole test: once for the add, not for the refused duplicate or the
    // cancel, once more for the edit.
    QSignalSpy changed(page_.get(), &BasePage::data_changed);

    click(child<QPushButton>(u"productAddButton"_s));
    auto* dialog = page_->findChild<ProductDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), u"Tambah Produk"_s);
    // A new product starts with a minimum stock of 12.
    EXPECT_EQ(field<QSpinBox>(*dialog, u"productMinimumStockSpin"_s)->value(), 12);
    // The spaces around the barcode are trimmed before saving, as the Barcode cell below shows.
    type(*dialog, u"productBarcodeEdit"_s, u" 8990001 "_s);
    type(*dialog, u"productNameEdit"_s, u"Mie Goreng"_s);
    type(*dialog, u"productPurchaseEdit"_s, u"2500"_s);
    type(*dialog, u"productPriceEdit"_s, u"3000"_s);
    // 40 opening pieces with 40 per dus read as exactly 1 dus (40 pcs).
    field<QSpinBox>(*dialog, u"productOpeningStockSpin"_s)->setValue(40);
    field<QCheckBox>(*dialog, u"productPackCheck"_s)->click();
    type(*dialog, u"productPackUnitEdit"_s, u"dus"_s);
    field<QSpinBox>(*dialog, u"productPackQtySpin"_s)->setValue(40);
    click(field<QPushButton>(*dialog, u"productSaveButton"_s));

    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // Delivers the closed dialog's deleteLater so the next findChild finds only a newly opened
    // form.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(changed.count(), 1);
    // The save is confirmed briefly, without a box to dismiss.
    auto* notice = child<QLabel>(u"productSavedNotice"_s);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(), u"Produk tersimpan: Mie Goreng"_s);
    EXPECT_EQ(responder_.count(), 0);
    // The notice hides itself after a delay; qWaitFor spins the event loop for up to 10 seconds
    // while waiting.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !notice->isVisible(); }, 10000));
    EXPECT_EQ(table().cell_text(0, ProductColumn::Name), u"Mie Goreng"_s);
    EXPECT_EQ(table().cell_text(0, ProductColumn::Barcode), u"8990001"_s);
    EXPECT_EQ(table().cell_text(0, ProductColumn::Stock), u"1 dus (40 pcs)"_s);
    ASSERT_NE(table().selected_product(), nullptr);
    EXPECT_EQ(table().selected_product()->name, u"Mie Goreng"_s);
    EXPECT_EQ(child<SummaryCard>(u"productTotalCard"_s)->value(), u"2"_s);
    // One opening-stock movement from the Beras seeded by add() and one from the 40 pieces entered
    // in the form.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM inventory_movements WHERE movement_type = 'OPENING_STOCK'"_s), 2);

    // The same barcode again is refused under the barcode, naming the product that has it; the form
    // stays open with what was typed.
    click(child<QPushButton>(u"productAddButton"_s));
    dialog = page_->findChild<ProductDialog*>();
    ASSERT_NE(dialog, nullptr);
    type(*dialog, u"productBarcodeEdit"_s, u"8990001"_s);
    type(*dialog, u"productNameEdit"_s, u"Mie Kuah"_s);
    click(field<QPushButton>(*dialog, u"productSaveButton"_s));
    // Refused inside the form, without any message box.
    EXPECT_EQ(responder_.count(), 0);
    auto* barcode_error = field<QLabel>(*dialog, u"productBarcodeError"_s);
    EXPECT_TRUE(barcode_error->isVisible());
    EXPECT_EQ(barcode_error->text(), u"Barcode sudah digunakan. Dipakai oleh: Mie Goreng"_s);
    EXPECT_EQ(dialog->focusWidget(), field<QLineEdit>(*dialog, u"productBarcodeEdit"_s));
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM products"_s), 2);
    EXPECT_TRUE(dialog->isVisible());
    // Save stays enabled so the barcode can be corrected and saved again.
    EXPECT_TRUE(field<QPushButton>(*dialog, u"productSaveButton"_s)->isEnabled());
    dialog->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Double-clicking a row edits it; stock is not part of an edit.
    // A real double click starts with a press on the row.
    click_row(u"Mie Goreng"_s);
    QTest::mouseDClick(table().viewport(), Qt::LeftButton, {}, row_rect(u"Mie Goreng"_s).center());
    dialog = page_->findChild<ProductDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), u"Edit Produk"_s);
    // Opening stock is hidden in an edit, the pack choice is restored and the purchase price shows
    // grouped as 2.500.
    EXPECT_FALSE(field<QSpinBox>(*dialog, u"productOpeningStockSpin"_s)->isVisible());
    EXPECT_TRUE(field<QCheckBox>(*dialog, u"productPackCheck"_s)->isChecked());
    EXPECT_EQ(field<QLineEdit>(*dialog, u"productPurchaseEdit"_s)->text(), u"2.500"_s);
    type(*dialog, u"productNameEdit"_s, u"Mie Goreng Pedas"_s);
    click(field<QPushButton>(*dialog, u"productSaveButton"_s));
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(table().cell_text(0, ProductColumn::Name), u"Mie Goreng Pedas"_s);
    EXPECT_EQ(table().cell_text(0, ProductColumn::Stock), u"1 dus (40 pcs)"_s);
    // The refused duplicate and the cancelled form added nothing to the count.
    EXPECT_EQ(changed.count(), 2);
}

// --- lifecycle and clipboard -------------------------------------------------------------------------

TEST_F(ProductPageTest, DeactivateAndReactivateAskFirstAndSwitchTheAction) {
    // Seven pieces at 6 per dus, so the stock reads 1 dus (6 pcs) + 1 pcs.
    ProductFields packed;
    packed.name = u"Sabun Mandi"_s;
    packed.barcode = u"7770001"_s;
    packed.price = 5000;
    packed.cost_price = 4000;
    packed.pack_unit = u"dus"_s;
    packed.pack_qty = 6;
    talvor::testing::ProductBuilder(admin_).add(packed, 7);
    open_page(admin_);
    QSignalSpy changed(page_.get(), &BasePage::data_changed);
    auto* deactivate = child<QPushButton>(u"productDeactivateButton"_s);
    auto* reactivate = child<QPushButton>(u"productReactivateButton"_s);
    // With no row selected the action is disabled.
    EXPECT_FALSE(deactivate->isEnabled());
    click_row(u"Sabun Mandi"_s);
    EXPECT_EQ(child<QLabel>(u"productSelectionLabel"_s)->text(), u"Sabun Mandi"_s);

    // The dialog names the product and its stock with packs; cancelled, nothing changes.
    click(deactivate);
    auto* dialog = page_->findChild<ProductDeactivateDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), u"Nonaktifkan Produk"_s);
    EXPECT_EQ(field<QLabel>(*dialog, u"productDeactivateName"_s)->text(), u"Sabun Mandi"_s);
    EXPECT_EQ(field<QLabel>(*dialog, u"productDeactivateStock"_s)->text(),
              u"Stok tersimpan: 1 dus (6 pcs) + 1 pcs"_s);
    dialog->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Rejecting deletes the dialog once deferred deletes run, so findChild finds nothing.
    EXPECT_EQ(page_->findChild<ProductDeactivateDialog*>(), nullptr);
    EXPECT_EQ(changed.count(), 0);

    // Keyboard only: a blank reason keeps the dialog open with the message under the box; Tab leaves
    // the box for the buttons; Ctrl+Enter confirms from the box or from a button.
    click(deactivate);
    dialog = page_->findChild<ProductDeactivateDialog*>();
    ASSERT_NE(dialog, nullptr);
    QPlainTextEdit* reason = dialog->reason_edit();
    EXPECT_EQ(dialog->focusWidget(), reason);
    QTest::keyClicks(reason, u"   "_s);
    // Ctrl+Return on a reason of only spaces is refused: the dialog stays, the error shows,
    // nothing is saved and no message box is asked for.
    QTest::keyClick(reason, Qt::Key_Return, Qt::ControlModifier);
    auto* error = field<QLabel>(*dialog, u"productDeactivateReasonError"_s);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), u"Alasan penonaktifan wajib diisi."_s);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(responder_.count(), 0);

    QTest::keyClicks(reason, u"Diganti merek lain"_s);
    // Typing after the refusal hides the error again.
    EXPECT_FALSE(error->isVisible());
    QTest::keyClick(reason, Qt::Key_Tab);
    QWidget* focused = dialog->focusWidget();
    ASSERT_NE(qobject_cast<QPushButton*>(focused), nullptr);
    // The box still holds the leading spaces; the stored reason checked below has none.
    EXPECT_EQ(reason->toPlainText(), u"   Diganti merek lain"_s);
    // Ctrl+Enter on a button confirms as well, so Tab moving focus out of the box does not lose
    // the shortcut.
    QTest::keyClick(focused, Qt::Key_Enter, Qt::ControlModifier);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(table().cell_text(0, ProductColumn::Status), u"Nonaktif"_s);
    EXPECT_FALSE(deactivate->isVisible());
    EXPECT_TRUE(reactivate->isVisible());
    EXPECT_EQ(count(u"SELECT is_active FROM products"_s), 0);
    // Deactivation keeps the stock of 7.
    EXPECT_EQ(count(u"SELECT stock FROM products"_s), 7);
    EXPECT_EQ(db_.cursor().scalar(u"SELECT deactivation_reason FROM products"_s).toString(),
              u"Diganti merek lain"_s);

    // Answers are queued before the click because the question takes its answer from the queue
    // when asked; No leaves the product inactive.
    responder_.enqueue(DialogAnswer::standard(QMessageBox::No));
    click(reactivate);
    EXPECT_EQ(responder_.last().title, u"Aktifkan Kembali"_s);
    EXPECT_EQ(responder_.last().text, u"Aktifkan kembali Sabun Mandi?"_s);
    EXPECT_EQ(count(u"SELECT is_active FROM products"_s), 0);
    responder_.enqueue(DialogAnswer::standard(QMessageBox::Yes));
    click(reactivate);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(table().cell_text(0, ProductColumn::Status), u"Aktif"_s);
    EXPECT_TRUE(deactivate->isVisible());
    EXPECT_EQ(count(u"SELECT is_active FROM products"_s), 1);
}

TEST_F(ProductPageTest, CopyBarcodeUsesTheClipboardOrSaysThereIsNone) {
    add({u"Beras"_s, u"8991001"_s, {}, 10000, 8000, 5, 0});
    add({u"Gula Curah"_s, {}, {}, 15000, 12000, 5, 0});
    open_page(admin_);
    // Emptied first, so any text found afterwards can only come from the action.
    QApplication::clipboard()->clear();
    auto* copy = page_->findChild<QAction*>(u"productCopyBarcodeAction"_s);
    ASSERT_NE(copy, nullptr);

    click_row(u"Beras"_s);
    copy->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), u"8991001"_s);
    EXPECT_EQ(responder_.last().title, u"Barcode"_s);
    EXPECT_EQ(responder_.last().text, u"Barcode berhasil disalin."_s);

    click_row(u"Gula Curah"_s);
    copy->trigger();
    // A product without a barcode leaves the clipboard as it was and gets a warning instead.
    EXPECT_EQ(QApplication::clipboard()->text(), u"8991001"_s);
    EXPECT_EQ(responder_.last().kind, DialogKind::Warning);
    EXPECT_EQ(responder_.last().text, u"Produk ini belum memiliki barcode."_s);
}

// --- import and export -------------------------------------------------------------------------------

TEST_F(ProductPageTest, ImportShowsItsReportAndIgnoresASecondStart) {
    // An import runs in the background with both transfer actions disabled and ignores a second
    // start. It reports counts and bad rows when done, and refuses a file that is not CSV or XLSX.
    QTemporaryDir files;
    const QString path = files.filePath(u"harga.csv"_s);
    QFile csv(path);
    ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
    // Four data rows: two valid, one with no name and one whose price is the word mahal; the
    // report counts the header as row 1, so the bad rows are 4 and 5, and only Teh Botol has stock
    // above zero, giving one opening-stock record.
    csv.write(
        "Nama,Barcode,Harga Jual,Harga Beli,Stok\n"
        "Teh Botol,8990101,5000,3500,24\n"
        "Roti Tawar,,15000,12000,0\n"
        ",8990103,1000,500,1\n"
        "Air Mineral,8990104,mahal,,\n");
    csv.close();
    open_page(admin_);
    QSignalSpy finished(page_.get(), &ProductPage::import_finished);
    QSignalSpy changed(page_.get(), &BasePage::data_changed);
    auto* import = page_->findChild<QAction*>(u"productImportAction"_s);
    ASSERT_NE(import, nullptr);

    // The queued answer is the path the file chooser opened by the action will return.
    responder_.enqueue(DialogAnswer::file(path));
    import->trigger();
    ASSERT_EQ(responder_.count(), 1);
    EXPECT_EQ(responder_.last().kind, DialogKind::OpenFile);
    EXPECT_EQ(responder_.last().filter, u"Data Produk (*.xlsx *.csv)"_s);
    // Right after trigger the import is still running: both transfer actions are disabled and the
    // progress bar is shown.
    EXPECT_TRUE(page_->transfer_running());
    EXPECT_FALSE(import->isEnabled());
    EXPECT_FALSE(page_->findChild<QAction*>(u"productExportAction"_s)->isEnabled());
    EXPECT_TRUE(child<QProgressBar>(u"productTransferProgress"_s)->isVisible());
    import->trigger();  // ignored while the first one runs
    // No second file chooser was asked for.
    EXPECT_EQ(responder_.count(), 1);

    // wait spins the event loop until import_finished, for up to 5 seconds; the report is the
    // second recorded request.
    ASSERT_TRUE(finished.wait(5000));
    ASSERT_EQ(responder_.count(), 2);
    EXPECT_EQ(responder_.last().title, u"Impor Produk"_s);
    EXPECT_EQ(responder_.last().text,
              u"Impor selesai.\nBerhasil dibuat: 2\nBerhasil diperbarui: 0\n"
              u"Stok awal tercatat: 1\nKonflik stok: 0\nBaris invalid: 2\nDilewati: 2\n"
              u"Rincian:\nBaris 4: Nama produk wajib diisi.\n"
              u"Baris 5: Data angka produk tidak valid."_s);
    // Only the two valid rows became products, and data_changed fired once for the whole import.
    EXPECT_EQ(shown_names(), (std::set<QString>{u"Teh Botol"_s, u"Roti Tawar"_s}));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(page_->transfer_running());
    EXPECT_TRUE(import->isEnabled());
    EXPECT_FALSE(child<QProgressBar>(u"productTransferProgress"_s)->isVisible());

    // An unreadable file is reported under the same title and writes nothing.
    responder_.enqueue(DialogAnswer::file(files.filePath(u"harga.txt"_s)));
    import->trigger();
    // The second path ends in .txt and the import refuses its format; the product count stays at
    // 2.
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(responder_.last().kind, DialogKind::Warning);
    EXPECT_EQ(responder_.last().title, u"Impor Produk"_s);
    EXPECT_EQ(responder_.last().text, u"Format file harus CSV atau XLSX."_s);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM products"_s), 2);
}

// The export covers both products, though the search shows only Beras. It writes to the chosen
// path with .xlsx added, and the file reads back through the importer's reader.
TEST_F(ProductPageTest, ExportWritesTheWholeCatalogueWhereTheUserChose) {
    add({u"Beras"_s, u"8991001"_s, u"Sembako"_s, 10000, 8000, 5, 0});
    add({u"Gula"_s, {}, u"Sembako"_s, 15000, 12000, 3, 0});
    open_page(admin_);
    type_search(u"Beras"_s);  // the export ignores the page's filters
    QTemporaryDir files;
    // The chosen name has no extension; the completion message and the written file both carry
    // .xlsx added to it.
    const QString chosen = files.filePath(u"katalog"_s);
    QSignalSpy finished(page_.get(), &ProductPage::export_finished);

    responder_.enqueue(DialogAnswer::file(chosen));
    page_->findChild<QAction*>(u"productExportAction"_s)->trigger();
    ASSERT_GE(responder_.count(), 1);
    // The save request is the first one recorded; the completion message comes later and is what
    // last() returns below.
    const DialogRequest save = responder_.requests().front();
    EXPECT_EQ(save.kind, DialogKind::SaveFile);
    // The suggested path ends in a file name built from the test clock's date.
    EXPECT_TRUE(save.directory.endsWith(u"/produk_2025-05-05.xlsx"_s)) << save.directory.toStdString();

    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(responder_.last().title, u"Ekspor Produk"_s);
    EXPECT_EQ(responder_.last().text, u"Ekspor produk selesai.\nLokasi: "_s + chosen + u".xlsx"_s);
    const ImportTable written = product_import::read_import_file(chosen + u".xlsx"_s);
    EXPECT_EQ(written.headers.mid(0, 2), (QStringList{u"Barcode"_s, u"Nama Produk"_s}));
    EXPECT_EQ(written.rows.size(), 2u);
}

}  // namespace
}  // namespace talvor::ui
