/*
 * Drives the product form through its widgets, each found by object name, and checks six
 * behaviours: which input it refuses, how it cuts off over-long numbers, how labels line up, how
 * it derives a suggested price and a per-unit cost, where the mouse wheel goes, and which stored
 * cost an edit keeps. Each test builds a ProductService for the admin session and a ProductDialog
 * over it, then drives it by keys, clicks and setters. The fixture holds the test database, the
 * admin user and a ScopedDialogResponder whose request count shows whether any message box was
 * asked for.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QWheelEvent>
#include <QtTest/QTest>
#include <functional>

#include "database/database.h"
#include "services/product_service.h"
#include "support/builders.h"
#include "support/test_database.h"
#include "support/ui_application.h"
#include "ui/pages/products/product_dialog.h"
#include "ui/utils/dialog_seam.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

class ProductDialogTest : public ::testing::Test {
  protected:
    // Members are built before this body runs, so db_, users_ and responder_ already exist here;
    // ensure_application is called first because every test creates widgets, and the registry is
    // cleared before the admin session is opened.
    ProductDialogTest() {
        talvor::testing::ensure_application();
        SessionRegistry::clear();
        admin_ = talvor::testing::session_for(users_.admin());
    }
    // Clears the registry again so this test's admin session cannot be found by the next test.
    ~ProductDialogTest() override { SessionRegistry::clear(); }

    // Looks a child up by type and object name; every test addresses widgets this way, so renaming
    // an object in the dialog breaks these tests.
    template <class T>
    T* field(ProductDialog& dialog, const QString& name) {
        return talvor::testing::named_child<T>(dialog, name);
    }
    // Used with an empty QString to empty a field and with spaces to check that blank text counts
    // as empty.
    void type(ProductDialog& dialog, const QString& name, const QString& text) {
        talvor::testing::retype(dialog, name, text);
    }
    // Goes through the widget's own mouse handling at its centre, rather than calling click() on
    // it.
    void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }
    // Reads a single-value query as a 64-bit integer, used to prove a refused save wrote no row.
    std::int64_t count(const QString& sql) { return db_.cursor().scalar(sql).toLongLong(); }

    talvor::testing::TestDatabase db_;
    talvor::testing::UserBuilder users_;
    // Records each dialog request the code makes; a count of zero proves the form showed no
    // message box.
    ScopedDialogResponder responder_;
    // Assigned in the constructor body; every ProductService in these tests is made for this
    // session.
    UserRef admin_;
};

TEST_F(ProductDialogTest, RefusesInvalidInputAtTheFieldAndSavesNothing) {
    // error_label and focused are object names: the error that must become visible and the widget
    // that must hold focus after the save click.
    struct Case {
        QString what;
        std::function<void(ProductDialog&)> setup;
        QString error_label;
        QString focused;
        QString message;
    };
    // Each case has a fresh dialog, so the click() on the checkbox always turns the pack section
    // on before the unit and content are set.
    const auto pack = [this](ProductDialog& d, const QString& unit, int content) {
        field<QCheckBox>(d, u"productPackCheck"_s)->click();
        type(d, u"productPackUnitEdit"_s, unit);
        field<QSpinBox>(d, u"productPackQtySpin"_s)->setValue(content);
    };
    // ' PCS ' is refused as the same unit as the default base unit pcs, so the pack name is
    // compared trimmed and without regard to case; a content of 1 is refused, so a pack must hold
    // at least 2.
    const std::vector<Case> cases = {
        {u"no name"_s, [this](ProductDialog& d) { type(d, u"productNameEdit"_s, u"   "_s); },
         u"productNameError"_s, u"productNameEdit"_s, u"Nama produk wajib diisi."_s},
        {u"no base unit"_s, [this](ProductDialog& d) { type(d, u"productBaseUnitEdit"_s, {}); },
         u"productBaseUnitError"_s, u"productBaseUnitEdit"_s, u"Satuan dasar wajib diisi."_s},
        {u"pack without name"_s, [&](ProductDialog& d) { pack(d, {}, 12); }, u"productPackUnitError"_s,
         u"productPackUnitEdit"_s, u"Nama satuan besar wajib diisi."_s},
        {u"pack named like the base unit"_s, [&](ProductDialog& d) { pack(d, u" PCS "_s, 12); },
         u"productPackUnitError"_s, u"productPackUnitEdit"_s,
         u"Satuan besar tidak boleh sama dengan satuan dasar."_s},
        {u"pack of one"_s, [&](ProductDialog& d) { pack(d, u"dus"_s, 1); }, u"productPackQtyError"_s,
         u"productPackQtySpin"_s, u"Isi satuan besar harus lebih dari 1."_s},
    };
    // A new service and dialog for each case, so nothing typed in one case reaches the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what.toStdString());
        const ProductService service(admin_);
        ProductDialog dialog(service);
        dialog.show();
        // A valid name and price are filled first so only the case's setup can fail; the no-name
        // case then overwrites the name with spaces.
        type(dialog, u"productNameEdit"_s, u"Gula Pasir"_s);
        type(dialog, u"productPriceEdit"_s, u"15000"_s);
        c.setup(dialog);
        click(field<QPushButton>(dialog, u"productSaveButton"_s));

        // All checks follow a single save click: the error shows, focus moves to the bad field,
        // and nothing leaves the dialog.
        QLabel* error = field<QLabel>(dialog, c.error_label);
        EXPECT_TRUE(error->isVisible());
        EXPECT_EQ(error->text(), c.message);
        ASSERT_NE(dialog.focusWidget(), nullptr);
        EXPECT_EQ(dialog.focusWidget()->objectName(), c.focused);
        EXPECT_TRUE(dialog.isVisible());
        // No saved product, no products row and no dialog request: a refused save stops before the
        // service and before any message box.
        EXPECT_FALSE(dialog.saved_product().has_value());
        EXPECT_EQ(count(u"SELECT COUNT(*) FROM products"_s), 0);
        EXPECT_EQ(responder_.count(), 0);
    }
}

// Digits past a field's limit are dropped as they are typed, so the field keeps the longest
// accepted prefix and the error names the maximum; e.g. 16 price digits keep 15, grouped with
// dots, the stock spins keep 9 digits and the pack content keeps 6.
TEST_F(ProductDialogTest, AnOverLargeNumberIsRefusedAsTypedAndTheErrorSaysTheLimit) {
    struct Case {
        QString input;
        QString keys;
        QString shown;  // what the field keeps
        QString error_label;
        QString message;
    };
    const std::vector<Case> cases = {
        {u"productPriceEdit"_s, u"1234567890123456"_s, u"123.456.789.012.345"_s, u"productPriceError"_s,
         u"Angka melebihi batas. Maksimal Rp999.999.999.999.999."_s},
        {u"productPackPurchaseEdit"_s, u"99999999999999999"_s, u"999.999.999.999.999"_s,
         u"productPackPurchaseError"_s, u"Angka melebihi batas. Maksimal Rp999.999.999.999.999."_s},
        {u"productOpeningStockSpin"_s, u"1234567890"_s, u"123456789"_s, u"productOpeningStockError"_s,
         u"Angka melebihi batas. Maksimal 999.999.999."_s},
        {u"productMinimumStockSpin"_s, u"99999999999"_s, u"999999999"_s, u"productMinimumStockError"_s,
         u"Angka melebihi batas. Maksimal 999.999.999."_s},
        {u"productPackQtySpin"_s, u"1000000"_s, u"100000"_s, u"productPackQtyError"_s,
         u"Angka melebihi batas. Maksimal 999.999."_s},
        {u"productMarkupSpin"_s, u"100001"_s, u"10000 %"_s, u"productMarkupError"_s,
         u"Angka melebihi batas. Maksimal 100.000 %."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        const ProductService service(admin_);
        ProductDialog dialog(service);
        dialog.show();
        // The pack section and price mode 1 are switched on so the pack purchase and markup fields
        // are on screen to receive keys.
        field<QCheckBox>(dialog, u"productPackCheck"_s)->click();
        field<QComboBox>(dialog, u"productPriceModeCombo"_s)->setCurrentIndex(1);
        // Kept as a plain QWidget so the Backspace below can go to either kind of field.
        auto* input = field<QWidget>(dialog, c.input);
        QLabel* error = field<QLabel>(dialog, c.error_label);
        // A spin box gets focus and a full selection so the typed keys replace its current value;
        // a line edit is cleared instead.
        if (auto* spin = qobject_cast<QSpinBox*>(input)) {
            spin->setFocus();
            spin->selectAll();
            QTest::keyClicks(spin, c.keys);
            EXPECT_EQ(spin->text(), c.shown);
        } else {
            auto* edit = qobject_cast<QLineEdit*>(input);
            ASSERT_NE(edit, nullptr);
            edit->clear();
            QTest::keyClicks(edit, c.keys);
            EXPECT_EQ(edit->text(), c.shown);
        }
        EXPECT_TRUE(error->isVisible());
        EXPECT_EQ(error->text(), c.message);
        // The next accepted change clears the message.
        QTest::keyClick(input, Qt::Key_Backspace);
        EXPECT_FALSE(error->isVisible());
    }
}

TEST_F(ProductDialogTest, FieldsShareOneColumnAndLabelsStayLevelWithTheirField) {
    const ProductService service(admin_);
    ProductDialog dialog(service);
    dialog.show();
    field<QCheckBox>(dialog, u"productPackCheck"_s)->click();
    // Maps each widget's top-left corner into dialog coordinates, so fields inside different cards
    // compare on one axis.
    const auto left_of = [&](const QString& name) {
        return field<QWidget>(dialog, name)->mapTo(&dialog, QPoint(0, 0)).x();
    };
    // One field from each card.
    const int column = left_of(u"productNameEdit"_s);
    // The pack unit field is only shown after the checkbox click above, so all four x positions
    // come from visible widgets.
    for (const QString& name :
         {u"productPurchaseEdit"_s, u"productMinimumStockSpin"_s, u"productPackUnitEdit"_s})
        EXPECT_EQ(left_of(name), column) << name.toStdString();

    // An error under the name field leaves its label beside the field, not beside the middle of both.
    auto* name = field<QLineEdit>(dialog, u"productNameEdit"_s);
    // The name field's label is found through QLabel::buddy, the widget it labels; if several
    // point at it the loop keeps the last.
    QWidget* label = nullptr;
    for (auto* each : dialog.findChildren<QLabel*>()) {
        if (each->buddy() == name) label = each;
    }
    ASSERT_NE(label, nullptr);
    // Emptying the name and saving shows the error label under the field, which makes that form
    // row taller.
    type(dialog, u"productNameEdit"_s, {});
    click(field<QPushButton>(dialog, u"productSaveButton"_s));
    ASSERT_TRUE(field<QLabel>(dialog, u"productNameError"_s)->isVisible());
    // Lets the layout react to the newly shown error before any position is read.
    QCoreApplication::processEvents();
    const int label_middle = label->mapTo(&dialog, QPoint(0, label->height() / 2)).y();
    const int field_middle = name->mapTo(&dialog, QPoint(0, name->height() / 2)).y();
    // Tops equal and middles within 2 pixels: the label stays beside the field rather than centred
    // on field plus error.
    EXPECT_EQ(label->mapTo(&dialog, QPoint(0, 0)).y(), name->mapTo(&dialog, QPoint(0, 0)).y());
    EXPECT_LE(std::abs(label_middle - field_middle), 2);
}

// Purchase 10 with markup 25% gives 12.5, shown as a suggestion of 13 because halves round up, and
// a profit per unit of 13 - 10 = 3.
TEST_F(ProductDialogTest, MarkupRoundsHalvesUpAndThePackEquivalentKeepsTheWholePart) {
    const ProductService service(admin_);
    ProductDialog dialog(service);
    dialog.show();
    auto* use_suggestion = field<QPushButton>(dialog, u"productUseSuggestionButton"_s);
    type(dialog, u"productPurchaseEdit"_s, u"10"_s);
    // In price mode 0 the markup row is hidden; mode 1 shows it together with the suggestion
    // button.
    EXPECT_FALSE(field<QWidget>(dialog, u"productMarkupRow"_s)->isVisible());
    field<QComboBox>(dialog, u"productPriceModeCombo"_s)->setCurrentIndex(1);
    EXPECT_TRUE(use_suggestion->isVisible());
    field<QSpinBox>(dialog, u"productMarkupSpin"_s)->setValue(25);
    EXPECT_EQ(field<QLabel>(dialog, u"productMarkupPreview"_s)->text(),
              u"Harga beli Rp10 · Markup 25% · Saran Rp13 · Perkiraan laba/satuan Rp3"_s);
    click(use_suggestion);
    EXPECT_EQ(field<QLineEdit>(dialog, u"productPriceEdit"_s)->text(), u"13"_s);
    // With no purchase price there is nothing to mark up, so the suggestion button is disabled.
    type(dialog, u"productPurchaseEdit"_s, {});
    EXPECT_FALSE(use_suggestion->isEnabled());

    field<QCheckBox>(dialog, u"productPackCheck"_s)->click();
    field<QSpinBox>(dialog, u"productPackQtySpin"_s)->setValue(12);
    // 106 / 12 is 8.83: a cost keeps its whole part.
    type(dialog, u"productPackPurchaseEdit"_s, u"106"_s);
    EXPECT_EQ(field<QLabel>(dialog, u"productPackEquivalentLabel"_s)->text(),
              u"Rp106 / 12 pcs = Rp8 per pcs"_s);
    auto* use_equivalent = field<QPushButton>(dialog, u"productUseEquivalentButton"_s);
    EXPECT_EQ(use_equivalent->text(), u"Gunakan Rp8 sebagai Harga Beli per pcs"_s);
    click(use_equivalent);
    EXPECT_EQ(field<QLineEdit>(dialog, u"productPurchaseEdit"_s)->text(), u"8"_s);
    // With the base unit emptied, the equivalent label falls back to the words satuan dasar where
    // pcs stood.
    type(dialog, u"productBaseUnitEdit"_s, {});
    EXPECT_EQ(field<QLabel>(dialog, u"productPackEquivalentLabel"_s)->text(),
              u"Rp106 / 12 satuan dasar = Rp8 per satuan dasar"_s);
}

TEST_F(ProductDialogTest, TheWheelOverThePriceModeScrollsTheFormInsteadOfChangingIt) {
    const ProductService service(admin_);
    ProductDialog dialog(service);
    dialog.show();
    // The window must be active for setFocus below to give real keyboard focus;
    // qWaitForWindowActive waits until it is.
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    auto* mode = field<QComboBox>(dialog, u"productPriceModeCombo"_s);
    ASSERT_EQ(mode->currentIndex(), 0);
    // Builds a wheel event at the combo's centre with angle delta (0, delta) and no pixel delta,
    // delivered at once by sendEvent; -120 is one notch downward in Qt's eighths of a degree.
    const auto wheel = [mode](int delta) {
        const QPointF at(mode->width() / 2.0, mode->height() / 2.0);
        QWheelEvent event(at, mode->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(mode, &event);
    };
    // Focus sits on another field, as when the form is scrolled past the combo, so one notch must
    // leave the mode at index 0.
    field<QLineEdit>(dialog, u"productNameEdit"_s)->setFocus();
    wheel(-120);
    EXPECT_EQ(mode->currentIndex(), 0);
    // Once the cashier is in the choice, the wheel works as usual.
    mode->setFocus();
    wheel(-120);
    EXPECT_EQ(mode->currentIndex(), 1);
}

// The seeded product's base cost is 100 / 12 = 8.333…, shown as 8; saving keeps that exact value
// unless the purchase field's text changes: retyping 8 keeps it, 9 stores 9, and the equivalent of
// a new pack price of 126 stores 10.
TEST_F(ProductDialogTest, EditKeepsAFractionalStoredCostUnlessTheCostFieldChanges) {
    struct Case {
        QString what;
        std::function<void(ProductDialog&)> edit;
        double base_cost;
        double pack_cost;
    };
    // The base cost a 12-piece pack bought for 100 yields, checked against the stored product
    // before each edit.
    const double exact = 100.0 / 12.0;
    const std::vector<Case> cases = {
        {u"only the name changes"_s, [](ProductDialog&) {}, exact, 100},
        {u"the cost is retyped as shown"_s,
         [this](ProductDialog& d) { type(d, u"productPurchaseEdit"_s, u"8"_s); }, exact, 100},
        {u"a new cost"_s, [this](ProductDialog& d) { type(d, u"productPurchaseEdit"_s, u"9"_s); }, 9, 100},
        // 126 / 12 is 10.5: the equivalent keeps the whole part.
        {u"a new pack price and its equivalent"_s,
         [this](ProductDialog& d) {
             type(d, u"productPackPurchaseEdit"_s, u"126"_s);
             click(field<QPushButton>(d, u"productUseEquivalentButton"_s));
         },
         10, 126},
    };
    // Built once; each case adds its own product, so rows from earlier cases stay in the database
    // under other names.
    const talvor::testing::ProductBuilder products(admin_);
    const ProductService service(admin_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what.toStdString());
        // The case text is part of the name so every case edits a distinct row.
        const Product stored = products.add_with_pack(u"Teh "_s + c.what, u"dus"_s, 12, 100, 1500);
        ASSERT_DOUBLE_EQ(stored.purchase_price_base.value_or(0), exact);

        ProductDialog dialog(service, stored);
        dialog.show();
        // The fractional cost is shown as its whole part, the starting text each case either
        // keeps, retypes or replaces.
        EXPECT_EQ(field<QLineEdit>(dialog, u"productPurchaseEdit"_s)->text(), u"8"_s);
        type(dialog, u"productNameEdit"_s, u"Teh Celup "_s + c.what);
        c.edit(dialog);
        click(field<QPushButton>(dialog, u"productSaveButton"_s));
        ASSERT_TRUE(dialog.saved_product().has_value());

        // Read back through a fresh service, so the values come from storage rather than from the
        // dialog's saved_product.
        const Product saved = ProductService(admin_).get_by_id(stored.id).value();
        EXPECT_EQ(saved.name, u"Teh Celup "_s + c.what);
        EXPECT_DOUBLE_EQ(saved.purchase_price_base.value_or(-1), c.base_cost);
        // The cost price is expected to follow the base purchase price in every case.
        EXPECT_DOUBLE_EQ(saved.cost_price.value_or(-1), c.base_cost);
        EXPECT_DOUBLE_EQ(saved.purchase_price_pack.value_or(-1), c.pack_cost);
    }
}

}  // namespace
}  // namespace talvor::ui
