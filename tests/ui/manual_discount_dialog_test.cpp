/*
 * Tests the manual discount dialog's parsing, validation and preview, and its round trip of an
 * existing request, on a fixed two-line cart whose subtotal after promotion is 100,000. fill()
 * picks a mode by its shown text, retypes the value and reason and presses apply. A test then
 * reads the preview, the message line, the result and the request the dialog produced. Percent
 * values are carried as whole hundredths of a percent, so 12,5 becomes 1250. parse_value is also
 * called directly, to cover text the field's input filter would not let through.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include "support/ui_application.h"
#include "ui/pages/cashier/manual_discount_dialog.h"
#include "utils/errors.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

// A value typed in a mode and the refusal it gets.
struct RefusedValue {
    // Dialog tests give the mode as its shown text (Persen, Nominal), while parse_value tests give
    // the request code (PERCENT, NOMINAL).
    QString mode;
    QString typed;
    QString message;
};

class ManualDiscountDialogTest : public ::testing::Test, public testing::ApplicationFirst {
  protected:
    // Two lines worth 100,000 after promotion: 3 × 20,000 and 1 × 40,000.
    static CartItems cart() {
        // Coffee is 3 × 20,000 = 60,000; tea costs 45,000 less a 5,000 promotion, leaving 40,000,
        // with its quantity left at CartItem's default.
        CartItem coffee;
        coffee.id = 1;
        coffee.qty = 3;
        coffee.qty_base = 3;
        coffee.price = coffee.regular_price = 20000;
        CartItem tea;
        tea.id = 2;
        tea.price = tea.regular_price = 45000;
        tea.unit_promo_discount = 5000;
        tea.price_after_promo = 40000;
        return {coffee, tea};
    }

    // Types `value` key by key in `mode` with a reason, then presses "Terapkan".
    static void fill(ManualDiscountDialog& dialog, const QString& mode, const QString& value) {
        // The mode is chosen by the combo text a user sees.
        dialog.mode_combo()->setCurrentIndex(dialog.mode_combo()->findText(mode));
        testing::retype(dialog, u"manualDiscountValueEdit"_s, value);
        testing::retype(dialog, u"manualDiscountReasonEdit"_s, u"Pelanggan tetap"_s);
        QTest::mouseClick(dialog.apply_button(), Qt::LeftButton);
    }
};

TEST_F(ManualDiscountDialogTest, PercentagesAreReadExactlyWithCommaOrPoint) {
    // Values a float check refused (0.29 × 100 = 28.999…) and both decimal marks.
    const struct {
        QString typed;
        std::int64_t hundredths;
        QString preview;
    } cases[] = {
        {u"0,29"_s, 29, u"Subtotal: Rp100.000\nDiskon: -Rp290\nTotal setelah diskon: Rp99.710"_s},
        {u"1,13"_s, 113, u"Subtotal: Rp100.000\nDiskon: -Rp1.130\nTotal setelah diskon: Rp98.870"_s},
        {u"2,55"_s, 255, u"Subtotal: Rp100.000\nDiskon: -Rp2.550\nTotal setelah diskon: Rp97.450"_s},
        {u"12,5"_s, 1250, u"Subtotal: Rp100.000\nDiskon: -Rp12.500\nTotal setelah diskon: Rp87.500"_s},
        {u"12.5"_s, 1250, u"Subtotal: Rp100.000\nDiskon: -Rp12.500\nTotal setelah diskon: Rp87.500"_s},
        {u"100"_s, 10000, u"Subtotal: Rp100.000\nDiskon: -Rp100.000\nTotal setelah diskon: Rp0"_s},
    };
    // For example, 0,29 gives 29 hundredths, and 100,000 × 29 / 10,000 = 290, so the preview shows
    // -Rp290 and a total of Rp99.710; 100 gives 10000 hundredths and a total of Rp0.
    for (const auto& c : cases) {
        ManualDiscountDialog dialog(cart(), std::nullopt);
        fill(dialog, u"Persen"_s, c.typed);
        EXPECT_EQ(dialog.preview_label()->text(), c.preview) << c.typed.toStdString();
        // The message line is added to the failure output to show why a case was refused.
        EXPECT_EQ(dialog.result(), QDialog::Accepted) << dialog.message_label()->text().toStdString();
        ASSERT_TRUE(dialog.request().has_value());
        EXPECT_EQ(dialog.request()->discount_mode, u"PERCENT"_s);
        EXPECT_EQ(dialog.request()->requested_value, c.hundredths);
        EXPECT_EQ(dialog.request()->reason, u"Pelanggan tetap"_s);
    }
}

TEST_F(ManualDiscountDialogTest, RefusalsStayInTheMessageLineAndKeepTheDialogOpen) {
    // 100001 is one rupiah over the 100,000 subtotal, 100,01 is just over 100%, a lone comma has
    // no digits, and 0 parses but is refused as not above zero.
    const RefusedValue cases[] = {
        {u"Nominal"_s, u"5000,5"_s, u"Diskon nominal harus integer rupiah."_s},
        {u"Nominal"_s, u""_s, u"Nilai diskon wajib diisi."_s},
        {u"Nominal"_s, u"100001"_s, u"Diskon tidak boleh melebihi subtotal barang."_s},
        {u"Persen"_s, u"100,01"_s, u"Diskon persen maksimal 100%. "_s},
        {u"Persen"_s, u","_s, u"Persentase diskon tidak valid."_s},
        {u"Persen"_s, u"0"_s, u"Nilai diskon harus lebih dari nol."_s},
    };
    for (const auto& c : cases) {
        ManualDiscountDialog dialog(cart(), std::nullopt);
        fill(dialog, c.mode, c.typed);
        EXPECT_EQ(dialog.message_label()->text(), c.message) << c.typed.toStdString();
        // Any refusal puts the preview back to kIncompletePreview instead of a stale amount.
        EXPECT_EQ(dialog.preview_label()->text(), ManualDiscountDialog::kIncompletePreview);
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_FALSE(dialog.request().has_value());
    }

    // Without a reason nothing is applied either.
    ManualDiscountDialog dialog(cart(), std::nullopt);
    // Only the value is typed; the reason is left empty.
    testing::retype(dialog, u"manualDiscountValueEdit"_s, u"5000"_s);
    QTest::mouseClick(dialog.apply_button(), Qt::LeftButton);
    EXPECT_EQ(dialog.message_label()->text(), u"Alasan diskon wajib diisi."_s);
    EXPECT_FALSE(dialog.request().has_value());
}

TEST_F(ManualDiscountDialogTest, ParsingBeyondWhatTypingAllows) {
    // Text pasted past the field's filter still goes through the same checks.
    EXPECT_EQ(ManualDiscountDialog::parse_value(u"PERCENT"_s, u" 7. "_s), 700);
    EXPECT_EQ(ManualDiscountDialog::parse_value(u"NOMINAL"_s, u"000250"_s), 250);
    // Refused here are three decimals, two marks and a minus sign in percent, and in nominal mode
    // a point, which is not read as a thousands separator.
    const RefusedValue cases[] = {
        {u"PERCENT"_s, u"1,255"_s, u"Persentase maksimal dua angka desimal."_s},
        {u"PERCENT"_s, u"1,2,5"_s, u"Persentase diskon tidak valid."_s},
        {u"PERCENT"_s, u"-5"_s, u"Persentase diskon tidak valid."_s},
        {u"NOMINAL"_s, u"5.000"_s, u"Diskon nominal harus integer rupiah."_s},
        {u"NOMINAL"_s, u"-5000"_s, u"Diskon nominal harus integer rupiah."_s},
        {u"NOMINAL"_s, u"\u0665\u0660"_s, u"Diskon nominal harus integer rupiah."_s},  // non-ASCII digits
    };
    for (const auto& c : cases) {
        // parse_value must throw ValueError; returning normally is a failure, and the caught
        // message is compared.
        try {
            ManualDiscountDialog::parse_value(c.mode, c.typed);
            ADD_FAILURE() << "accepted " << c.typed.toStdString();
        } catch (const ValueError& error) {
            EXPECT_EQ(error.message(), c.message) << c.typed.toStdString();
        }
    }
}

TEST_F(ManualDiscountDialogTest, OpensWithTheCurrentRequestInItsDisplayForm) {
    const struct {
        ManualDiscountRequest current;
        QString mode_text;
        QString value_text;
    } cases[] = {
        {{u"PERCENT"_s, 1250, u"Ulang tahun"_s}, u"Persen"_s, u"12,5"_s},
        {{u"PERCENT"_s, 1205, u"Ulang tahun"_s}, u"Persen"_s, u"12,05"_s},
        {{u"PERCENT"_s, 1000, u"Ulang tahun"_s}, u"Persen"_s, u"10"_s},
        {{u"PERCENT"_s, 29, u"Ulang tahun"_s}, u"Persen"_s, u"0,29"_s},
        {{u"NOMINAL"_s, 7500, u"Ulang tahun"_s}, u"Nominal"_s, u"7500"_s},
    };
    // Hundredths are shown with a comma and no trailing zeros (1250 gives 12,5, 1205 gives 12,05,
    // 1000 gives 10, 29 gives 0,29), and a nominal value is shown without separators.
    for (const auto& c : cases) {
        ManualDiscountDialog dialog(cart(), c.current);
        // The title may be on the window or on a title label, and either one passes.
        EXPECT_EQ(dialog.windowTitle().isEmpty() ? dialog.title_label()->text() : dialog.windowTitle(),
                  u"Diskon Manual"_s);
        EXPECT_EQ(dialog.mode_combo()->currentText(), c.mode_text);
        EXPECT_EQ(dialog.value_edit()->text(), c.value_text);
        EXPECT_EQ(dialog.reason_edit()->text(), u"Ulang tahun"_s);
        EXPECT_TRUE(dialog.message_label()->text().isEmpty());
        // Applying it unchanged gives the same request back.
        QTest::mouseClick(dialog.apply_button(), Qt::LeftButton);
        ASSERT_TRUE(dialog.request().has_value());
        EXPECT_EQ(dialog.request()->requested_value, c.current.requested_value);
        EXPECT_EQ(dialog.request()->discount_mode, c.current.discount_mode);
    }
}

TEST_F(ManualDiscountDialogTest, TypingIsLimitedToTwelveDigitsAndTwoDecimals) {
    ManualDiscountDialog dialog(cart(), std::nullopt);
    // The letter is dropped and the decimals are cut after two, giving 123,45.
    testing::retype(dialog, u"manualDiscountValueEdit"_s, u"12a3,4567"_s);
    EXPECT_EQ(dialog.value_edit()->text(), u"123,45"_s);
    testing::retype(dialog, u"manualDiscountValueEdit"_s, u"12345678901234"_s);
    // Fourteen digits are cut to the first twelve.
    EXPECT_EQ(dialog.value_edit()->text(), u"123456789012"_s);
    EXPECT_EQ(dialog.reason_edit()->maxLength(), 500);
    EXPECT_EQ(dialog.reason_edit()->placeholderText(), u"Wajib"_s);
    EXPECT_GE(dialog.minimumWidth(), 520);
}

}  // namespace
}  // namespace talvor::ui
