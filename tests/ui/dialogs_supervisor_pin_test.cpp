/*
 * Tests the supervisor PIN approval dialog, the summary lines it shows and the settings dialog
 * where an admin creates or changes their own PIN, all through one SupervisorAuthorizationService
 * over a test database. The fixture creates an admin and a cashier with live sessions, and
 * give_admin_pin sets the admin's PIN through the service. The cashier opens the approval dialog
 * with a JSON context describing the action. A correct username and PIN leave a handle in
 * authorization(), which service_.consume checks against the same context and cashier. Wrong PINs
 * count toward a lock measured on a pinned clock.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include "models/user_model.h"
#include "services/supervisor_authorization_service.h"
#include "support/builders.h"
#include "support/test_database.h"
#include "support/ui_application.h"
#include "ui/dialogs/supervisor_pin_dialog.h"
#include "ui/pages/settings/manage_supervisor_pin_dialog.h"
#include "ui/utils/dialog_seam.h"
#include "utils/clock.h"
#include "utils/errors.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

// Setting or changing a PIN requires the admin password; kPin is the PIN that approvals must
// match.
const QString kAdminPassword = u"admin-rahasia"_s;
const QString kPin = u"482915"_s;

// PERCENT with requested_value 1250 is shown as 12.50%, so the value is in hundredths of a
// percent: 150000 × 12.5% = 18750 off, leaving 131250. The product name contains markup tags.
// loss_warning selects the closing line of the discount summary.
QJsonObject discount_context(bool loss_warning = false) {
    return QJsonObject{
        {u"action"_s, u"MANUAL_DISCOUNT_APPLY"_s},
        {u"module"_s, u"manual_discount"_s},
        {u"record_type"_s, u"checkout_draft"_s},
        {u"record_id"_s, u"shift:7"_s},
        {u"items"_s,
         QJsonArray{QJsonObject{{u"product_id"_s, 3}, {u"product_name"_s, u"Kopi <b>Susu</b>"_s}}}},
        {u"gross_subtotal"_s, 150000},
        {u"discount_mode"_s, u"PERCENT"_s},
        {u"requested_value"_s, 1250},
        {u"resolved_discount_amount"_s, 18750},
        {u"net_total"_s, 131250},
        {u"reason"_s, u"Pelanggan tetap"_s},
        {u"member_id"_s, QJsonValue::Null},
        {u"customer_name"_s, u""_s},
        {u"shift_id"_s, 7},
        {u"loss_warning"_s, loss_warning},
    };
}

class SupervisorDialogsTest : public ::testing::Test {
  protected:
    // admin_ is the caller for PIN management and cashier_ the requester for approvals.
    SupervisorDialogsTest() {
        testing::ensure_application();
        SessionRegistry::clear();
        const testing::TestUser admin = users_.add(u"pemilik"_s, u"admin"_s, kAdminPassword);
        const testing::TestUser cashier = users_.add(u"kasir1"_s, u"kasir"_s, u"kasir-rahasia"_s);
        admin_id_ = admin.id;
        cashier_id_ = cashier.id;
        admin_ = testing::session_for(admin);
        cashier_ = testing::session_for(cashier);
    }
    ~SupervisorDialogsTest() override { SessionRegistry::clear(); }

    // The admin's own password confirms the change; checking .ok fails the test if the service
    // refuses.
    void give_admin_pin() { ASSERT_TRUE(service_.set_pin(admin_id_, kAdminPassword, kPin, kPin, admin_).ok); }
    static QLineEdit* edit(QWidget& dialog, const QString& name) {
        return testing::named_child<QLineEdit>(dialog, name);
    }
    // Returns a marker instead of dereferencing null, so a missing label shows up as a text
    // mismatch.
    static QString label_text(QWidget& dialog, const QString& name) {
        auto* found = dialog.findChild<QLabel*>(name);
        return found ? found->text() : u"<missing>"_s;
    }
    // Types into the PIN field without clearing it, which works only because the dialog empties
    // the field after each failed attempt, as the first test checks.
    static void attempt(SupervisorPinDialog& dialog, const QString& pin) {
        QTest::keyClicks(edit(dialog, u"supervisorPinEdit"_s), pin);
        QTest::mouseClick(dialog.findChild<QPushButton*>(u"supervisorApproveButton"_s), Qt::LeftButton);
    }

    testing::TestDatabase db_;
    testing::UserBuilder users_;
    SupervisorAuthorizationService service_;
    std::int64_t admin_id_ = 0;
    std::int64_t cashier_id_ = 0;
    UserRef admin_;
    UserRef cashier_;
};

TEST_F(SupervisorDialogsTest, ApprovalWithTheRightPinYieldsAHandleTheServiceAccepts) {
    give_admin_pin();
    const QJsonObject context = discount_context();
    SupervisorPinDialog dialog(cashier_, context, service_);
    dialog.show();
    // The reason field is filled from the context's reason and is read-only.
    EXPECT_EQ(dialog.width(), 560);
    EXPECT_EQ(edit(dialog, u"supervisorReasonEdit"_s)->text(), u"Pelanggan tetap"_s);
    EXPECT_TRUE(edit(dialog, u"supervisorReasonEdit"_s)->isReadOnly());

    QTest::keyClicks(edit(dialog, u"supervisorUsernameEdit"_s), u"pemilik"_s);
    // A wrong six-digit PIN gets the same message the lock test expects for each wrong attempt;
    // the field is emptied and refocused.
    attempt(dialog, u"111222"_s);
    EXPECT_EQ(label_text(dialog, u"supervisorMessageLabel"_s), u"Otorisasi tidak dapat diverifikasi."_s);
    EXPECT_TRUE(edit(dialog, u"supervisorPinEdit"_s)->text().isEmpty());
    EXPECT_EQ(dialog.focusWidget(), edit(dialog, u"supervisorPinEdit"_s));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.authorization());

    // Enter in the PIN field approves.
    QTest::keyClicks(edit(dialog, u"supervisorPinEdit"_s), kPin);
    // Return in the PIN field approves.
    QTest::keyClick(edit(dialog, u"supervisorPinEdit"_s), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(edit(dialog, u"supervisorPinEdit"_s)->text().isEmpty());
    ASSERT_TRUE(dialog.authorization());

    // consume takes the handle together with the same context and the requesting cashier; the
    // result names the approving supervisor and repeats the action, record_id and reason from the
    // context.
    const ConsumedSupervisorAuthorization consumed =
        service_.consume(dialog.authorization(), context, cashier_);
    EXPECT_EQ(consumed.supervisor.username, u"pemilik"_s);
    EXPECT_EQ(consumed.action, u"MANUAL_DISCOUNT_APPLY"_s);
    EXPECT_EQ(consumed.record_id, u"shift:7"_s);
    EXPECT_EQ(consumed.reason, u"Pelanggan tetap"_s);
}

TEST_F(SupervisorDialogsTest, FifthWrongPinReportsTheLockAndTheLockHoldsForTheRightPin) {
    give_admin_pin();
    // Pins the clock so the lock countdown can be advanced exactly.
    PinnedClock clock(QDateTime(QDate(2025, 5, 5), QTime(7, 30), Qt::UTC));
    SupervisorPinDialog dialog(cashier_, discount_context(), service_);
    dialog.show();
    QTest::keyClicks(edit(dialog, u"supervisorUsernameEdit"_s), u"pemilik"_s);
    // Four wrong PINs give the ordinary message; the fifth returns the 60-second lock message
    // instead.
    for (int i = 0; i < 4; ++i) {
        attempt(dialog, u"000001"_s);
        EXPECT_EQ(label_text(dialog, u"supervisorMessageLabel"_s), u"Otorisasi tidak dapat diverifikasi."_s);
    }
    attempt(dialog, u"000001"_s);
    EXPECT_EQ(label_text(dialog, u"supervisorMessageLabel"_s),
              u"Verifikasi sementara dikunci selama 60 detik."_s);

    // 10 000 ms into the lock, 60 − 10 = 50 seconds remain, and even the correct PIN is refused
    // with no authorization.
    Clock::advance_ms(10'000);
    attempt(dialog, kPin);
    EXPECT_EQ(label_text(dialog, u"supervisorMessageLabel"_s),
              u"Verifikasi sementara dikunci. Coba lagi dalam 50 detik."_s);
    EXPECT_FALSE(dialog.authorization());
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(SupervisorDialogsTest, PinFieldTakesOnlySixDigitsAndIsClearedOnCancel) {
    SupervisorPinDialog dialog(cashier_, discount_context(), service_);
    dialog.show();
    QLineEdit* pin = edit(dialog, u"supervisorPinEdit"_s);
    EXPECT_EQ(pin->echoMode(), QLineEdit::Password);
    // The input has nine digits; letters, the dash and the space are dropped and only the first
    // six digits, 123456, are kept.
    QTest::keyClicks(pin, u"12a3-4567 89"_s);
    EXPECT_EQ(pin->text(), u"123456"_s);

    // Cancel rejects the dialog, clears the PIN and leaves no authorization.
    QTest::mouseClick(dialog.findChild<QPushButton*>(u"supervisorCancelButton"_s), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(pin->text().isEmpty());
    EXPECT_FALSE(dialog.authorization());
}

TEST_F(SupervisorDialogsTest, SummaryLinesFollowTheAction) {
    struct Case {
        const char* name;
        QJsonObject context;
        QStringList lines;
    };
    // Percent mode prints the value with two decimals and ends with a note line. Amounts use dot
    // thousands separators and an Rp prefix.
    const Case cases[] = {
        {"discount, percent",
         discount_context(),
         {u"Diskon manual yang akan disetujui:"_s, u"Subtotal: Rp150.000"_s, u"Mode/Nilai: Persen — 12.50%"_s,
          u"Diskon final: Rp18.750"_s, u"Total setelah diskon: Rp131.250"_s, u"Alasan: Pelanggan tetap"_s,
          u"Diskon tidak menampilkan harga modal atau angka laba kepada kasir."_s}},
        {"discount, nominal with loss",
         [] {
             // NOMINAL with 5000 prints the value as rupiah, and the loss flag swaps the note for
             // the warning line; the resolved amount and total keep the base figures, so the
             // summary prints them as given rather than recomputing.
             QJsonObject c = discount_context(true);
             c[u"discount_mode"_s] = u"NOMINAL"_s;
             c[u"requested_value"_s] = 5000;
             return c;
         }(),
         {u"Diskon manual yang akan disetujui:"_s, u"Subtotal: Rp150.000"_s,
          u"Mode/Nilai: Nominal — Rp5.000"_s, u"Diskon final: Rp18.750"_s,
          u"Total setelah diskon: Rp131.250"_s, u"Alasan: Pelanggan tetap"_s,
          u"PERINGATAN: diskon berpotensi membuat transaksi merugi."_s}},
        {"expense",
         QJsonObject{{u"action"_s, u"OPERATING_EXPENSE_POST"_s},
                     {u"category_code"_s, u"LISTRIK_AIR"_s},
                     {u"description"_s, u"Token listrik"_s},
                     {u"payee"_s, u""_s},
                     {u"amount"_s, 200000},
                     {u"payment_method"_s, u"Cash"_s},
                     {u"reference_number"_s, QJsonValue::Null},
                     {u"shift_id"_s, 12}},
         {u"Pengeluaran operasional yang akan diposting:"_s, u"Kategori: Listrik Air"_s,
          u"Deskripsi: Token listrik"_s, u"Penerima: -"_s, u"Nominal: Rp200.000"_s, u"Metode: Tunai"_s,
          u"Referensi: -"_s, u"Shift: #12"_s}},
        {"stock adjustment",
         QJsonObject{{u"action"_s, u"STOCK_ADJUSTMENT"_s},
                     {u"items"_s, QJsonArray{QJsonObject{{u"product_name"_s, u"Gula 1kg"_s},
                                                         {u"qty_before"_s, 10},
                                                         {u"qty_delta"_s, -3},
                                                         {u"qty_after"_s, 7},
                                                         {u"value_delta"_s, -45000},
                                                         {u"adjustment_type"_s, u"BARANG_RUSAK"_s}},
                                             QJsonObject{{u"product_name"_s, u"Teh"_s},
                                                         {u"qty_before"_s, 1000},
                                                         {u"qty_delta"_s, 2},
                                                         {u"qty_after"_s, 1002},
                                                         {u"value_delta"_s, 8000},
                                                         {u"adjustment_type"_s, u"HASIL_STOK_OPNAME"_s}}}},
                     {u"reason"_s, u"Penyelesaian stok opname"_s}},
         {u"Penyesuaian stok yang akan diotorisasi:"_s,
          u"• Gula 1kg | 10 → 7 (-3) | -Rp45.000 | Barang Rusak"_s,
          u"• Teh | 1.000 → 1.002 (+2) | Rp8.000 | Hasil Stok Opname"_s,
          u"Alasan: Penyelesaian stok opname"_s}},
        {"return without refund method",
         QJsonObject{
             {u"action"_s, u"RETURN_PROCESS"_s},
             {u"invoice"_s, u"INV-20250505-000012"_s},
             {u"items"_s,
              QJsonArray{
                  QJsonObject{{u"product_name"_s, u"Sabun"_s}, {u"qty"_s, 3}, {u"return_amount"_s, 10000}},
                  QJsonObject{{u"product_name"_s, u"Odol"_s}, {u"qty"_s, 0}, {u"return_amount"_s, 0}}}},
             {u"total_return_amount"_s, 10000},
             {u"debt_reduction_amount"_s, 10000},
             {u"actual_refund_amount"_s, 0},
             {u"actual_refund_method"_s, QJsonValue::Null}},
         {u"Invoice: INV-20250505-000012"_s, u"• Sabun — 3 × Rp3.333 = Rp10.000"_s,
          u"• Odol — 0 × Rp0 = Rp0"_s, u"Nilai retur: Rp10.000"_s, u"Pengurangan hutang: Rp10.000"_s,
          u"Refund aktual: Rp0"_s, u"Metode refund: Pengurangan Hutang"_s}},
    };
    // Expense: an empty payee and a null reference both print "-", the category code becomes a
    // spaced title-case label and Cash is shown as Tunai. Stock: quantities get separators, deltas
    // get a sign, negative values print as -Rp. Return: there is no heading; the unit price shows
    // 10000 over 3 as 3.333, a zero quantity prints Rp0, and a null refund method alongside a debt
    // reduction shows the debt-reduction method.
    for (const auto& c : cases)
        EXPECT_EQ(supervisor_summary_lines(c.context), c.lines) << c.name;
}

TEST_F(SupervisorDialogsTest, SummaryShowsUserTextAsPlainText) {
    // The dialog is never shown; only the summary label's text format and its parent's minimum
    // height of at least 150 are checked.
    SupervisorPinDialog dialog(cashier_, discount_context(), service_);
    auto* summary = dialog.findChild<QLabel*>(u"supervisorSummaryLabel"_s);
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->textFormat(), Qt::PlainText);
    EXPECT_GE(summary->parentWidget()->minimumHeight(), 150);
}

TEST_F(SupervisorDialogsTest, ManageDialogCreatesThenChangesTheOwnPin) {
    {
        // Scoped so this dialog is destroyed before the next is built; with no PIN configured yet
        // it uses the create title, and focus starts on the password field.
        ManageSupervisorPinDialog dialog(service_, admin_);
        dialog.show();
        EXPECT_EQ(dialog.windowTitle(), u"Buat Supervisor PIN"_s);
        EXPECT_EQ(dialog.focusWidget(), edit(dialog, u"pinPasswordEdit"_s));
        QTest::keyClicks(edit(dialog, u"pinPasswordEdit"_s), kAdminPassword);
        QTest::keyClicks(edit(dialog, u"pinNewEdit"_s), kPin);
        QTest::keyClicks(edit(dialog, u"pinConfirmEdit"_s), kPin);
        // Return in the confirm field saves the PIN.
        QTest::keyClick(edit(dialog, u"pinConfirmEdit"_s), Qt::Key_Return);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.result_message(), u"Supervisor PIN berhasil dibuat."_s);
    }
    // The service now reports a PIN as configured for the admin.
    EXPECT_TRUE(service_.get_pin_status(admin_id_, admin_).configured);

    ManageSupervisorPinDialog dialog(service_, admin_);
    dialog.show();
    // With a PIN already configured, the same dialog shows the change title.
    EXPECT_EQ(dialog.windowTitle(), u"Ganti Supervisor PIN"_s);
    QTest::keyClicks(edit(dialog, u"pinPasswordEdit"_s), kAdminPassword);
    QTest::keyClicks(edit(dialog, u"pinNewEdit"_s), u"739164"_s);
    QTest::keyClicks(edit(dialog, u"pinConfirmEdit"_s), u"739164"_s);
    QTest::mouseClick(dialog.findChild<QPushButton*>(u"pinSaveButton"_s), Qt::LeftButton);
    EXPECT_EQ(dialog.result_message(), u"Supervisor PIN berhasil diganti."_s);
    // A successful save also closes the dialog.
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(SupervisorDialogsTest, ManageDialogFailuresClearEveryFieldAndRefocusThePassword) {
    give_admin_pin();
    struct Case {
        const char* name;
        UserRef session;
        QString password, pin, confirm, message;
    };
    // One broken rule per case: wrong admin password, a PIN refused as too easy, fewer than six
    // digits, a mismatch, the same PIN as now, and a cashier session, whose refusal text comes
    // from the service, so only that it is non-empty is checked.
    const Case cases[] = {
        {"wrong password", admin_, u"salah-sekali"_s, u"739164"_s, u"739164"_s,
         u"Password admin tidak sesuai."_s},
        {"weak pin", admin_, kAdminPassword, u"123456"_s, u"123456"_s,
         u"PIN terlalu mudah. Gunakan kombinasi 6 digit lain."_s},
        {"short pin", admin_, kAdminPassword, u"7391"_s, u"7391"_s,
         u"PIN harus terdiri dari tepat 6 digit angka."_s},
        {"mismatch", admin_, kAdminPassword, u"739164"_s, u"739165"_s, u"Konfirmasi PIN tidak sama."_s},
        {"same pin", admin_, kAdminPassword, kPin, kPin, u"PIN baru tidak boleh sama dengan PIN lama."_s},
        {"cashier", cashier_, u"kasir-rahasia"_s, u"739164"_s, u"739164"_s, QString()},
    };
    for (const auto& c : cases) {
        // A fresh dialog for each case, since keyClicks appends.
        ManageSupervisorPinDialog dialog(service_, c.session);
        dialog.show();
        QTest::keyClicks(edit(dialog, u"pinPasswordEdit"_s), c.password);
        QTest::keyClicks(edit(dialog, u"pinNewEdit"_s), c.pin);
        QTest::keyClicks(edit(dialog, u"pinConfirmEdit"_s), c.confirm);
        QTest::mouseClick(dialog.findChild<QPushButton*>(u"pinSaveButton"_s), Qt::LeftButton);

        auto* feedback = dialog.findChild<QLabel*>(u"pinFeedbackLabel"_s);
        ASSERT_NE(feedback, nullptr);
        EXPECT_TRUE(feedback->isVisible()) << c.name;
        if (c.message.isEmpty()) {
            // A permission refusal shows the service's own sentence.
            EXPECT_FALSE(feedback->text().isEmpty()) << c.name;
        } else {
            EXPECT_EQ(feedback->text(), c.message) << c.name;
        }
        // All three fields are cleared, including the password even when it was correct.
        for (const char* name : {"pinPasswordEdit", "pinNewEdit", "pinConfirmEdit"})
            EXPECT_TRUE(edit(dialog, QString::fromLatin1(name))->text().isEmpty()) << c.name << " " << name;
        EXPECT_EQ(dialog.focusWidget(), edit(dialog, u"pinPasswordEdit"_s)) << c.name;
        EXPECT_TRUE(dialog.isVisible()) << c.name;
        // No result message is set after a refusal.
        EXPECT_TRUE(dialog.result_message().isEmpty()) << c.name;
    }
    // The PIN is still the first one.
    SupervisorPinDialog approval(cashier_, discount_context(), service_);
    approval.show();
    QTest::keyClicks(edit(approval, u"supervisorUsernameEdit"_s), u"pemilik"_s);
    attempt(approval, kPin);
    EXPECT_TRUE(approval.authorization());
}

}  // namespace
}  // namespace talvor::ui
