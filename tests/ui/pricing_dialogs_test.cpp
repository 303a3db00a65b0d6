/*
 * Checks the pricing entry helpers and the promotion, member-price and stock-in dialogs against a
 * test database. pricing_entry reads percentages as whole hundredths and nominals as plain
 * positive integers, refusing bad input with a fixed message. It also formats stored hundredths
 * back for display. The fixture opens an admin session and adds one product that sells at 3,000
 * per base pcs, with a pack of 12 bought at 24,000, so the base cost is 2,000. Prompts go to a
 * responder that records them and answers from a queue; with nothing queued, a confirmation is
 * taken as declined. Later tests check these dialogs and the product page buttons that open them.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest/QTest>
#include <functional>

#include "database/database.h"
#include "services/inventory_service.h"
#include "services/product_member_price_service.h"
#include "services/product_promotion_service.h"
#include "services/product_service.h"
#include "support/builders.h"
#include "support/test_database.h"
#include "support/ui_application.h"
#include "ui/dialogs/add_stock_dialog.h"
#include "ui/pages/products/member_price_dialog.h"
#include "ui/pages/products/product_page.h"
#include "ui/pages/products/promotion_dialog.h"
#include "ui/utils/dialog_seam.h"
#include "ui/utils/pricing_entry.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

// A percentage may use a comma or a dot as the decimal separator, and surrounding spaces are
// trimmed. The result is in hundredths, so "12,5" gives 1,250 and "0,01" gives 1. A trailing
// separator is accepted: "7." gives 700.
TEST(PricingEntryTest, PercentagesAreReadExactly) {
    struct Case {
        QString text;
        std::int64_t hundredths;
    };
    // 0,29 × 100 in floating point is 28.999…; these must come out whole.
    for (const Case& c : std::vector<Case>{{u"12,5"_s, 1250},
                                           {u"12.5"_s, 1250},
                                           {u"0,29"_s, 29},
                                           {u"1,13"_s, 113},
                                           {u"2,55"_s, 255},
                                           {u" 10 "_s, 1000},
                                           {u"0,01"_s, 1},
                                           {u"100"_s, 10000},
                                           {u"7."_s, 700}}) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(pricing_entry::parse_percent(c.text), c.hundredths);
    }
}

// Format errors include more than one separator, mixed separators, letters before the separator, a
// sign and an empty text. More than two decimals, or letters after the separator, get the decimals
// message. The range allowed is above 0 up to 100, so "0,00" and "100,01" fail on range.
// refusal_message runs the call and returns the message it was refused with.
TEST(PricingEntryTest, PercentRefusalsNameWhatIsWrong) {
    struct Case {
        QString text;
        QString message;
    };
    using namespace pricing_entry;
    for (const Case& c : std::vector<Case>{{u"1,2,3"_s, kPercentFormatMessage},
                                           {u"1.2,3"_s, kPercentFormatMessage},
                                           {u"a,5"_s, kPercentFormatMessage},
                                           {u"-5"_s, kPercentFormatMessage},
                                           {u""_s, kPercentFormatMessage},
                                           {u"12,555"_s, kPercentDecimalsMessage},
                                           {u"12,5a"_s, kPercentDecimalsMessage},
                                           {u"0"_s, kPercentRangeMessage},
                                           {u"0,00"_s, kPercentRangeMessage},
                                           {u"100,01"_s, kPercentRangeMessage}}) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(talvor::testing::refusal_message([&] { parse_percent(c.text); }), c.message);
    }
    // A nominal must be digits only and above zero. The dotted "1.500" is refused, but " 1500 " is
    // accepted once trimmed.
    for (const QString& nominal : {u"1.500"_s, u"0"_s, u"12a"_s, u""_s, u"-3"_s})
        EXPECT_EQ(talvor::testing::refusal_message([&] { parse_promotion_value(u"NOMINAL"_s, nominal); }),
                  kNominalMessage)
            << nominal.toStdString();
    EXPECT_EQ(parse_promotion_value(u"NOMINAL"_s, u" 1500 "_s), 1500);
}

// Trailing zeros are dropped, with 1,000 shown as "10" and 1,250 as "12,5", but an inner zero
// stays: 1,205 is "12,05". Parsing each shown text gives back the stored value.
TEST(PricingEntryTest, StoredPercentagesAreShownWithoutTrailingZeros) {
    for (const auto& [hundredths, shown] : std::vector<std::pair<std::int64_t, QString>>{
             {1000, u"10"_s}, {1250, u"12,5"_s}, {1205, u"12,05"_s}, {29, u"0,29"_s}, {10000, u"100"_s}}) {
        EXPECT_EQ(pricing_entry::format_percent(hundredths), shown);
        EXPECT_EQ(pricing_entry::parse_percent(shown), hundredths);
    }
}

// ApplicationFirst is a base class, so it exists before the database, the responder and the
// product are created.
class PricingDialogsTest : public ::testing::Test, private talvor::testing::ApplicationFirst {
  protected:
    PricingDialogsTest() {
        SessionRegistry::clear();
        admin_ = talvor::testing::session_for(users_.admin());
        // 3,000 a pcs, 12 pcs a dus bought at 24,000: the base cost is 2,000.
        teh_ =
            talvor::testing::ProductBuilder(admin_).add_with_pack(u"Teh Botol"_s, u"dus"_s, 12, 24000, 3000);
    }
    ~PricingDialogsTest() override { SessionRegistry::clear(); }

    template <class T>
    T* field(QWidget& dialog, const QString& name) {
        return talvor::testing::named_child<T>(dialog, name);
    }
    void type(QWidget& dialog, const QString& name, const QString& text) {
        talvor::testing::retype(dialog, name, text);
    }
    QString text_of(QWidget& dialog, const QString& label) { return field<QLabel>(dialog, label)->text(); }
    void click(QWidget& dialog, const QString& button) {
        QTest::mouseClick(field<QPushButton>(dialog, button), Qt::LeftButton);
    }
    // Reads the first column of a single-row query as an integer.
    std::int64_t count(const QString& sql) { return db_.cursor().scalar(sql).toLongLong(); }
    // Titles and texts of the prompts asked since the last call.
    std::vector<std::pair<QString, QString>> asked() {
        std::vector<std::pair<QString, QString>> prompts;
        for (const DialogRequest& request : responder_.requests())
            prompts.emplace_back(request.title, request.text);
        // Clearing after reading means the next call returns only prompts raised since this one.
        responder_.clear();
        return prompts;
    }

    talvor::testing::TestDatabase db_;
    talvor::testing::TestClock clock_;
    talvor::testing::UserBuilder users_;
    // Declared before the session and product, so it records prompts for the whole test and is
    // destroyed after them.
    ScopedDialogResponder responder_;
    UserRef admin_;
    Product teh_;
};

TEST_F(PricingDialogsTest, PromotionEditorSavesAPercentAndShowsItBack) {
    const ProductPromotionService service(admin_);
    PromotionDialog dialog(service, teh_);
    dialog.show();
    EXPECT_EQ(field<QComboBox>(dialog, u"promotionRuleCombo"_s)->itemText(0), u"Promo baru"_s);
    EXPECT_EQ(field<QComboBox>(dialog, u"promotionUnitCombo"_s)->count(), 2);

    type(dialog, u"promotionCodeEdit"_s, u"mei12"_s);
    type(dialog, u"promotionNameEdit"_s, u"Promo Mei"_s);
    // Mode index 1 is the percent mode, as the placeholder below confirms. The first mode reads
    // the value as a nominal.
    field<QComboBox>(dialog, u"promotionModeCombo"_s)->setCurrentIndex(1);
    EXPECT_EQ(field<QLineEdit>(dialog, u"promotionValueEdit"_s)->placeholderText(),
              u"Persentase, contoh 10 untuk 10%"_s);
    type(dialog, u"promotionValueEdit"_s, u"12,5"_s);
    // 12.5% of 3,000 is 375 off, so 3,000 − 375 = 2,625. An unparsable value shows a dash instead
    // of a preview.
    EXPECT_EQ(text_of(dialog, u"promotionPreviewLabel"_s), u"Rp375 → Rp2.625"_s);
    type(dialog, u"promotionValueEdit"_s, u"12,"_s + u"555"_s);
    EXPECT_EQ(text_of(dialog, u"promotionPreviewLabel"_s), u"—"_s);
    type(dialog, u"promotionValueEdit"_s, u"12.5"_s);
    // Tab leaves a date field for the next one instead of walking its day, month and year.
    QApplication::setActiveWindow(&dialog);
    auto* starts = field<QDateTimeEdit>(dialog, u"promotionStartsEdit"_s);
    starts->setFocus();
    QTest::keyClick(starts, Qt::Key_Tab);
    EXPECT_TRUE(field<QDateTimeEdit>(dialog, u"promotionEndsEdit"_s)->hasFocus());
    // Midnight of 10 May in the shop is 17:00 UTC the day before.
    field<QDateTimeEdit>(dialog, u"promotionStartsEdit"_s)
        ->setDateTime(QDateTime(QDate(2025, 5, 10), QTime(0, 0), Qt::UTC));
    field<QDateTimeEdit>(dialog, u"promotionEndsEdit"_s)
        ->setDateTime(QDateTime(QDate(2025, 6, 1), QTime(0, 0), Qt::UTC));
    click(dialog, u"promotionSaveButton"_s);

    EXPECT_EQ(asked(),
              (std::vector<std::pair<QString, QString>>{{u"Promo Produk"_s, u"Promo berhasil disimpan."_s}}));
    const std::vector<PromotionRule> rules = service.list_rules(teh_.id);
    ASSERT_EQ(rules.size(), 1u);
    // The code typed in lower case is stored in upper case, and "12.5" is stored as 1,250
    // hundredths.
    EXPECT_EQ(rules[0].promo_code, u"MEI12"_s);
    EXPECT_EQ(rules[0].requested_value, 1250);
    // Midnight shop time is stored as 17:00 UTC on the previous day and is shown back as midnight
    // when the rule is reloaded.
    EXPECT_EQ(rules[0].starts_at, u"2025-05-09 17:00:00"_s);
    EXPECT_EQ(rules[0].ends_at, u"2025-05-31 17:00:00"_s);

    // Back at "Promo baru"; choosing the rule fills the form as it was typed.
    auto* chooser = field<QComboBox>(dialog, u"promotionRuleCombo"_s);
    EXPECT_EQ(chooser->currentIndex(), 0);
    ASSERT_EQ(chooser->count(), 2);
    EXPECT_EQ(chooser->itemText(1), u"MEI12 — Promo Mei (Aktif)"_s);
    chooser->setCurrentIndex(1);
    // The value comes back in comma form even though "12.5" was typed with a dot.
    EXPECT_EQ(field<QLineEdit>(dialog, u"promotionValueEdit"_s)->text(), u"12,5"_s);
    EXPECT_EQ(
        field<QDateTimeEdit>(dialog, u"promotionStartsEdit"_s)->dateTime().toString(u"yyyy-MM-dd HH:mm"_s),
        u"2025-05-10 00:00"_s);
    EXPECT_TRUE(field<QPushButton>(dialog, u"promotionDeactivateButton"_s)->isVisible());

    // The queued text answers the reason prompt. The rule is then stored as inactive, its chooser
    // entry is relabelled, and reselecting it hides the deactivate button.
    responder_.enqueue(DialogAnswer::input(u"Salah harga"_s));
    click(dialog, u"promotionDeactivateButton"_s);
    EXPECT_FALSE(service.list_rules(teh_.id)[0].is_active);
    EXPECT_EQ(chooser->itemText(1), u"MEI12 — Promo Mei (Nonaktif)"_s);
    chooser->setCurrentIndex(1);
    EXPECT_FALSE(field<QPushButton>(dialog, u"promotionDeactivateButton"_s)->isVisible());
}

TEST_F(PricingDialogsTest, PromotionEditorGuardsLossesBadValuesAndDuplicateCodes) {
    const ProductPromotionService service(admin_);
    PromotionDialog dialog(service, teh_);
    dialog.show();
    type(dialog, u"promotionCodeEdit"_s, u"RUGI"_s);
    type(dialog, u"promotionNameEdit"_s, u"Obral"_s);
    // The mode is left at its first entry, so the value is read as a nominal, and the dotted form
    // is refused before any loss check.
    type(dialog, u"promotionValueEdit"_s, u"1.500"_s);
    click(dialog, u"promotionSaveButton"_s);
    EXPECT_EQ(asked(), (std::vector<std::pair<QString, QString>>{
                           {u"Promo Produk"_s, u"Nilai promo harus berupa integer positif."_s}}));

    // 3,000 − 1,500 is below the cost of 2,000: No (the default) keeps the rule unsaved.
    type(dialog, u"promotionValueEdit"_s, u"1500"_s);
    // 3,000 − 1,500 = 1,500 is below the base cost of 2,000. With nothing queued the prompt is
    // declined, and the row count stays at zero.
    click(dialog, u"promotionSaveButton"_s);
    const std::vector<DialogRequest> requests = responder_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, u"Promo Berpotensi Rugi"_s);
    EXPECT_EQ(requests[0].text, u"Harga setelah promo berada di bawah HPP. Tetap simpan?"_s);
    EXPECT_EQ(requests[0].default_button, QMessageBox::No);
    responder_.clear();
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM product_promotion_rules"_s), 0);

    responder_.enqueue(DialogAnswer::standard(QMessageBox::Yes));
    click(dialog, u"promotionSaveButton"_s);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM product_promotion_rules"_s), 1);
    responder_.clear();

    // Same code in other case: the editor says so instead of showing an error code.
    type(dialog, u"promotionCodeEdit"_s, u" rugi "_s);
    type(dialog, u"promotionNameEdit"_s, u"Lagi"_s);
    type(dialog, u"promotionValueEdit"_s, u"100"_s);
    click(dialog, u"promotionSaveButton"_s);
    EXPECT_EQ(asked(), (std::vector<std::pair<QString, QString>>{
                           {u"Promo Produk"_s, u"Kode promo sudah digunakan. Gunakan kode lain."_s}}));
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM product_promotion_rules"_s), 1);
}

TEST_F(PricingDialogsTest, MemberPriceEditorShowsTheSavingAndAsksBelowCost) {
    const ProductMemberPriceService service(admin_);
    MemberPriceDialog dialog(service, teh_);
    dialog.show();
    auto* units = field<QComboBox>(dialog, u"memberPriceUnitCombo"_s);
    ASSERT_EQ(units->count(), 2);
    // The base unit is listed first and the pack second. The regular price is the 3,000 base
    // price, and no rule exists yet.
    EXPECT_EQ(units->itemText(0), u"Satuan dasar (pcs)"_s);
    EXPECT_EQ(units->itemText(1), u"Kemasan (dus)"_s);
    EXPECT_EQ(text_of(dialog, u"memberPriceRegularLabel"_s), u"Rp3.000"_s);
    EXPECT_EQ(text_of(dialog, u"memberPriceStatusLabel"_s), u"Belum diatur"_s);
    EXPECT_FALSE(field<QPushButton>(dialog, u"memberPriceDeactivateButton"_s)->isVisible());

    // The saving is the regular price minus the typed price: 3,000 − 2,800 = 200. An equal price
    // reports no saving, a higher one shows a negative saving, and unparsable text shows a dash.
    for (const auto& [typed, saving] :
         std::vector<std::pair<QString, QString>>{{u"2800"_s, u"Rp200"_s},
                                                  {u"3000"_s, u"Tidak memberikan penghematan"_s},
                                                  {u"3100"_s, u"-Rp100"_s},
                                                  {u"28a"_s, u"—"_s}}) {
        type(dialog, u"memberPriceEdit"_s, typed);
        EXPECT_EQ(text_of(dialog, u"memberPriceSavingLabel"_s), saving) << typed.toStdString();
    }
    // Saving with the unparsable text refuses with the format message.
    click(dialog, u"memberPriceSaveButton"_s);
    EXPECT_EQ(asked(),
              (std::vector<std::pair<QString, QString>>{
                  {u"Harga Member"_s, u"Harga member harus berupa integer rupiah lebih dari 0."_s}}));

    // Below the base cost of 2,000: declined first, then confirmed.
    type(dialog, u"memberPriceEdit"_s, u"1900"_s);
    // 1,900 is below the 2,000 base cost. Declined by default, the first save stores nothing, and
    // the queued Yes then stores it and accepts the dialog.
    click(dialog, u"memberPriceSaveButton"_s);
    EXPECT_EQ(asked(), (std::vector<std::pair<QString, QString>>{
                           {u"Harga di Bawah HPP"_s, u"Harga member berada di bawah HPP. Tetap simpan?"_s}}));
    EXPECT_FALSE(service.get_rule(teh_.id, u"BASE"_s).has_value());
    responder_.enqueue(DialogAnswer::standard(QMessageBox::Yes));
    click(dialog, u"memberPriceSaveButton"_s);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(service.get_rule(teh_.id, u"BASE"_s)->member_price, 1900);
}

TEST_F(PricingDialogsTest, MemberPriceEditorLoadsEachUnitsRuleAndDeactivatesIt) {
    const ProductMemberPriceService service(admin_);
    // A pack rule is saved before the dialog opens, so choosing the pack unit must load it.
    service.save(teh_.id, u"PACK"_s, 33000);
    MemberPriceDialog dialog(service, teh_);
    dialog.show();
    field<QComboBox>(dialog, u"memberPriceUnitCombo"_s)->setCurrentIndex(1);
    EXPECT_EQ(dialog.unit_key(), u"PACK"_s);
    // The pack's regular price is 12 × 3,000 = 36,000, so the stored 33,000 saves 3,000.
    EXPECT_EQ(text_of(dialog, u"memberPriceRegularLabel"_s), u"Rp36.000"_s);
    EXPECT_EQ(field<QLineEdit>(dialog, u"memberPriceEdit"_s)->text(), u"33000"_s);
    EXPECT_EQ(text_of(dialog, u"memberPriceSavingLabel"_s), u"Rp3.000"_s);
    EXPECT_EQ(text_of(dialog, u"memberPriceStatusLabel"_s), u"Aktif"_s);
    ASSERT_TRUE(field<QPushButton>(dialog, u"memberPriceDeactivateButton"_s)->isVisible());

    click(dialog, u"memberPriceDeactivateButton"_s);  // cancelled: nothing happens
    EXPECT_TRUE(service.get_rule(teh_.id, u"PACK"_s)->is_active);
    // A reason of only spaces is refused with its own message, and the rule stays active until a
    // real reason is given.
    responder_.enqueue(DialogAnswer::input(u"   "_s));
    click(dialog, u"memberPriceDeactivateButton"_s);
    EXPECT_EQ(responder_.last().title, u"Harga Member"_s);
    EXPECT_EQ(responder_.last().text, u"Alasan penonaktifan wajib diisi."_s);
    responder_.enqueue(DialogAnswer::input(u"Promo selesai"_s));
    click(dialog, u"memberPriceDeactivateButton"_s);
    EXPECT_FALSE(service.get_rule(teh_.id, u"PACK"_s)->is_active);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(PricingDialogsTest, StockInByPackBooksBaseUnitsOnceForOneDialog) {
    const InventoryService service(admin_);
    AddStockDialog dialog(service, teh_);
    dialog.show();
    auto* units = field<QComboBox>(dialog, u"addStockUnitCombo"_s);
    ASSERT_EQ(units->count(), 2);
    EXPECT_EQ(units->itemText(1), u"dus (12 pcs)"_s);
    units->setCurrentIndex(1);
    field<QSpinBox>(dialog, u"addStockQtySpin"_s)->setValue(2);
    // Two packs of 12 are 24 base pcs.
    EXPECT_EQ(text_of(dialog, u"addStockQtyBaseLabel"_s), u"24 pcs"_s);
    type(dialog, u"addStockReasonEdit"_s, {});
    // With the reason emptied, saving is refused before anything is booked.
    click(dialog, u"addStockSaveButton"_s);
    EXPECT_EQ(
        asked(),
        (std::vector<std::pair<QString, QString>>{{u"Peringatan"_s, u"Alasan stok masuk wajib diisi."_s}}));

    type(dialog, u"addStockReasonEdit"_s, u"Kiriman pagi"_s);
    type(dialog, u"addStockPriceEdit"_s, u"26400"_s);
    type(dialog, u"addStockSupplierEdit"_s, u"CV Sumber"_s);
    click(dialog, u"addStockSaveButton"_s);
    EXPECT_TRUE(asked().empty());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // One movement is expected. Its unit cost is the pack price spread over the base pcs: 26,400 /
    // 12 = 2,200.
    const Row movement = *db_.cursor()
                              .execute(
                                  u"SELECT qty_display, unit, qty_base, unit_cost_snapshot, supplier, "
                                  "request_key FROM inventory_movements WHERE movement_type = "
                                  "'MANUAL_STOCK_IN'"_s)
                              .fetchone();
    // The shared cursor is reset after reading, so the later checks start from a fresh statement.
    db_.cursor().reset();
    EXPECT_EQ(movement.integer(u"qty_display"_s), 2);
    EXPECT_EQ(movement.text(u"unit"_s), u"dus"_s);
    EXPECT_EQ(movement.integer(u"qty_base"_s), 24);
    EXPECT_EQ(movement.integer(u"unit_cost_snapshot"_s), 2200);
    EXPECT_EQ(movement.text(u"supplier"_s), u"CV Sumber"_s);
    EXPECT_EQ(movement.text(u"request_key"_s), dialog.request_key());

    // The same dialog saved again (a double click) is refused by its request key.
    click(dialog, u"addStockSaveButton"_s);
    EXPECT_EQ(
        asked(),
        (std::vector<std::pair<QString, QString>>{{u"Tambah Stok"_s, u"Stok masuk ini sudah diproses."_s}}));
    EXPECT_EQ(ProductService(admin_).get_by_id(teh_.id)->stock, 24);
}

TEST_F(PricingDialogsTest, StockInShowsTheBaseCostAndAsksBeforeAnUnlikelyOne) {
    const InventoryService service(admin_);
    AddStockDialog dialog(service, teh_);
    dialog.show();
    field<QComboBox>(dialog, u"addStockUnitCombo"_s)->setCurrentIndex(1);
    // A dash shows until a price is typed.
    EXPECT_EQ(text_of(dialog, u"addStockBaseCostLabel"_s), u"-"_s);
    // A per-piece price typed into the pack's field: 2,000 a dus is 166 a pcs against 2,000 now.
    type(dialog, u"addStockPriceEdit"_s, u"2000"_s);
    // 2,000 per pack over 12 pcs is about 166.67, shown as 166 per pcs. That is far below the
    // current 2,000, so saving asks first; with no answer queued, nothing is stored.
    EXPECT_EQ(text_of(dialog, u"addStockBaseCostLabel"_s), u"Rp166 per pcs (sekarang Rp2.000)"_s);
    click(dialog, u"addStockSaveButton"_s);
    const std::vector<std::pair<QString, QString>> questions = asked();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions.front().first, u"Periksa Harga Beli"_s);
    EXPECT_TRUE(questions.front().second.contains(u"Rp166"_s));
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(ProductService(admin_).get_by_id(teh_.id)->stock, 0);

    // By the pcs, three times the cost and more asks too; a yes saves it.
    field<QComboBox>(dialog, u"addStockUnitCombo"_s)->setCurrentIndex(0);
    // In base units, 6,001 is more than three times the 2,000 cost, so saving asks again. With Yes
    // it books the default quantity of one pcs.
    type(dialog, u"addStockPriceEdit"_s, u"6001"_s);
    EXPECT_EQ(text_of(dialog, u"addStockBaseCostLabel"_s), u"Rp6.001 per pcs (sekarang Rp2.000)"_s);
    responder_.enqueue(DialogAnswer::standard(QMessageBox::Yes));
    click(dialog, u"addStockSaveButton"_s);
    EXPECT_EQ(asked().size(), 1u);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(ProductService(admin_).get_by_id(teh_.id)->stock, 1);
}

TEST_F(PricingDialogsTest, ProductPageOpensStockInAndThePricingEditorsForTheSelectedProduct) {
    ProductPage page(PageContext{admin_, nullptr});
    page.resize(1280, 720);
    page.show();
    page.load_page_data();
    // The button is visible from the start but stays disabled until a product is selected.
    auto* stock_in = talvor::testing::named_child<QPushButton>(page, u"productStockInButton"_s);
    EXPECT_TRUE(stock_in->isVisible());
    EXPECT_FALSE(stock_in->isEnabled());
    page.table()->select_product(teh_.id);
    ASSERT_TRUE(stock_in->isEnabled());

    QTest::mouseClick(stock_in, Qt::LeftButton);
    // The dialog is a child of the page, so it can be found there. Saving 5 pcs refreshes the
    // selected product's stock.
    auto* dialog = page.findChild<AddStockDialog*>();
    ASSERT_NE(dialog, nullptr);
    field<QSpinBox>(*dialog, u"addStockQtySpin"_s)->setValue(5);
    click(*dialog, u"addStockSaveButton"_s);
    EXPECT_EQ(page.table()->selected_product()->stock, 5);

    auto* actions = talvor::testing::named_child<QPushButton>(page, u"productActionsButton"_s);
    QStringList texts;
    for (QAction* action : actions->menu()->actions())
        if (action->isVisible()) texts.append(action->text());
    // Only the visible menu actions are compared, in menu order. The promotion heading carries the
    // product name.
    EXPECT_EQ(texts, (QStringList{u"Salin Barcode"_s, u"Atur Harga Member"_s, u"Promo Produk"_s}));
    page.findChild<QAction*>(u"productMemberPriceAction"_s)->trigger();
    EXPECT_NE(page.findChild<MemberPriceDialog*>(), nullptr);
    page.findChild<QAction*>(u"productPromotionAction"_s)->trigger();
    auto* promotion = page.findChild<PromotionDialog*>();
    ASSERT_NE(promotion, nullptr);
    EXPECT_EQ(field<QLabel>(*promotion, u"promotionHeading"_s)->text(), u"Promo Produk — Teh Botol"_s);
}

}  // namespace
}  // namespace talvor::ui
