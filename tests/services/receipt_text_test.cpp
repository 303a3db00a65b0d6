/*
 * Tests the receipt text built by ReceiptService and the stored-sale data behind it. The
 * ReceiptTextTest fixture seeds a test database with an admin, two products, a member and the
 * header, footer and width settings; tests change the width through set_width before calling
 * build. Requests are either built in memory (small_sale, worked_receipt_request) or written with
 * StoredSaleWriter and read back through build_for_sale and TransactionHistoryModel. lines_between
 * cuts out the part of the text under test. The static formatters for invoice, date, points and
 * brand footer are checked on their own.
 */
#include <gtest/gtest.h>

#include <QStringList>
#include <ctime>

#include "models/member.h"
#include "models/settings_model.h"
#include "models/transaction_history_model.h"
#include "services/member_service.h"
#include "services/receipt_service.h"
#include "support/builders.h"
#include "support/sale_fixtures.h"
#include "support/test_database.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::testing {
namespace {

// The lines between two markers of a receipt, both excluded; the rest when `until` is absent.
QStringList lines_between(const QString& text, const QString& after, const QString& until) {
    // Matches are exact, so the markers must include the padding and spacing of the printed line.
    const QStringList lines = text.split(u'\n');
    const qsizetype start = lines.indexOf(after);
    // A missing start marker returns a single marker line, not an empty list, so the failing
    // comparison shows which marker was absent.
    if (start < 0) return {u"<no line "_s + after + u'>'};
    QStringList slice;
    // Stops at the first `until` after the start. When `until` never appears, the slice runs to
    // the end of the text.
    for (qsizetype i = start + 1; i < lines.size() && lines[i] != until; ++i)
        slice << lines[i];
    return slice;
}

class ReceiptTextTest : public ::testing::Test {
  protected:
    // The admin is created first because the session built from it is needed by the product and
    // member builders.
    void SetUp() override {
        admin_ = users_.admin();
        const UserRef session = session_for(admin_);
        const ProductBuilder products(session);
        milk_id_ = products.add(u"Susu UHT 1L"_s, 10000, 7000, 50).id;
        noodle_id_ = products.add_with_pack(u"Mie Goreng"_s, u"dus"_s, 40, 50000, 1500, 400).id;
        member_id_ = MemberBuilder(session).add(u"Budi Santoso"_s);

        const SettingsModel settings;
        // The header has padded lines and trailing blank lines. The worked receipts show them
        // trimmed, centred and without the blank lines.
        settings.set(u"receipt_header"_s, u"TALVOR STORE\n  Jl. Merdeka 1  \n\n"_s);
        settings.set(u"receipt_footer"_s, u"Terima kasih"_s);
        settings.set(u"receipt_width"_s, u"32"_s);
    }

    // Writes through a fresh SettingsModel; build reads the width when it runs, so this must
    // happen before each build.
    void set_width(int width) { SettingsModel().set(u"receipt_width"_s, QString::number(width)); }

    // A cash sale of one line that is not stored anywhere.
    static ReceiptRequest small_sale() {
        ReceiptRequest request;
        request.transaction_id = 990001;
        // The last field is the unit price after promotion. It is empty here; the subtotal test
        // gives 8100 against 9000.
        request.items = {ReceiptItem{u"Roti Tawar"_s, {}, 1, 10000, u"pcs"_s, std::nullopt}};
        request.total = 10000;
        request.cash = 10000;
        request.invoice = u"INV-20250505-000099"_s;
        request.created_at = u"2025-05-05 07:30:00"_s;
        request.payments = {PaymentRow{u"Cash"_s, 10000, std::nullopt}};
        return request;
    }

    TestDatabase db_;
    TestClock clock_;
    UserBuilder users_;
    TestUser admin_;
    std::int64_t milk_id_ = 0;
    std::int64_t noodle_id_ = 0;
    std::int64_t member_id_ = 0;
};

// The worked sale, written out by hand. The rule lines and the centred lines depend on the width.
QString worked_receipt(const QStringList& top, const QString& dashes, const QStringList& bottom) {
    QStringList lines = top;
    lines << u""_s << u"Invoice : INV-20250505-000001"_s << u"Tanggal : 05-05-2025 14:30 WIB"_s << u""_s
          << u"Susu UHT 1L"_s << u"3 pcs x 9.000"_s << u"Mie Goreng"_s << u"2 dus x 55.000"_s << u""_s
          << dashes << u"SUBTOTAL REGULER: Rp140.000"_s << u"HEMAT MEMBER    : -Rp3.000"_s
          << u"SUBTOTAL MEMBER : Rp137.000"_s << u"PROMO OTOMATIS  : -Rp2.700"_s
          << u"SETELAH PROMO   : Rp134.300"_s << u"SUBTOTAL: Rp134.300"_s << u"DISKON  : -Rp6.715"_s
          << u"TOTAL   : Rp127.585"_s << u"Pembayaran:"_s << u"  Tunai      Rp100.000"_s
          << u"  QRIS       Rp27.000"_s << u"Poin       Rp585"_s << u"Dibayar : Rp147.000"_s
          << u"Kembali : Rp20.000"_s << u""_s << u"Member       : Budi Santoso"_s << u"Poin Sebelum : 1.250"_s
          << u"Poin Dipakai : 585"_s << u"Poin +       : 12"_s << u"Total Poin   : 677"_s << dashes << u""_s;
    lines << bottom;
    // Lines are joined without a trailing newline, matching what build returns.
    return lines.join(u'\n');
}

// The same request is built at 32, 42 and 39 characters. Only the rules, the centred header and
// footer lines and the brand line move; the middle block is identical.
TEST_F(ReceiptTextTest, WorkedSaleAtEachWidth) {
    struct Case {
        int width;
        QStringList top;
        QString dashes;
        QStringList bottom;
    };
    const Case cases[] = {
        {32,
         {u"================================"_s, u"          TALVOR STORE          "_s,
          u"         Jl. Merdeka 1          "_s, u"================================"_s},
         u"--------------------------------"_s,
         {u"          Terima kasih          "_s, u"  TALVOR POS · TALVOR Systems   "_s, u""_s,
          u"================================"_s}},
        {42,
         {u"=========================================="_s, u"               TALVOR STORE               "_s,
          u"              Jl. Merdeka 1               "_s, u"=========================================="_s},
         u"------------------------------------------"_s,
         {u"               Terima kasih               "_s, u"       TALVOR POS · TALVOR Systems        "_s,
          u""_s, u"=========================================="_s}},
        // 70 mm paper with 2 mm margins: 66 mm printable, 39 characters.
        {39,
         {u"======================================="_s, u"              TALVOR STORE             "_s,
          u"             Jl. Merdeka 1             "_s, u"======================================="_s},
         u"---------------------------------------"_s,
         {u"              Terima kasih             "_s, u"      TALVOR POS · TALVOR Systems      "_s, u""_s,
          u"======================================="_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        set_width(c.width);
        // The id 990000 is not stored, so everything printed comes from the request.
        EXPECT_EQ(ReceiptService().build(worked_receipt_request(990000)),
                  worked_receipt(c.top, c.dashes, c.bottom));
    }
}

// Without a manual discount the subtotal is the lines after their promotions, so it agrees with TOTAL,
// and the member subtotal is the lines as printed.
TEST_F(ReceiptTextTest, SubtotalFollowsPromotionsWithoutManualDiscount) {
    ReceiptRequest request = small_sale();
    request.items = {ReceiptItem{u"Susu UHT 1L"_s, {}, 3, 9000, u"pcs"_s, 8100}};
    request.total = 24300;
    request.cash = 25000;
    request.change = 700;
    request.payments = {PaymentRow{u"Cash"_s, 24300, std::nullopt}};
    request.automatic_promo_discount = 2700;

    const QString text = ReceiptService().build(request);
    EXPECT_EQ(
        lines_between(text, u"--------------------------------"_s, u"Pembayaran:"_s),
        (QStringList{u"SUBTOTAL MEMBER : Rp27.000"_s, u"PROMO OTOMATIS  : -Rp2.700"_s,
                     u"SETELAH PROMO   : Rp24.300"_s, u"SUBTOTAL: Rp24.300"_s, u"TOTAL   : Rp24.300"_s}));
}

// Newer sales carry payment rows and get an indented row for each payment. Older sales have none
// and print a single "Pembayaran : method" line instead. In "older debt sale", paid_amount 3000
// and debt_amount 7000 give the Dibayar and Sisa rows. In "older QRIS sale", only LUNAS follows.
// In "older cash sale", Kembali is printed even at Rp0, while the newer cash case without change
// leaves it out.
TEST_F(ReceiptTextTest, PaymentBlockByKindOfPayment) {
    struct Case {
        const char* name;
        std::vector<PaymentRow> payments;
        QString method;
        Rupiah total;
        Rupiah cash;
        Rupiah change;
        std::optional<Rupiah> paid;
        Rupiah debt;
        QString status;
        QStringList expected;  // from the TOTAL row to the closing rule
    };
    const Case cases[] = {
        {"cash without change",
         {PaymentRow{u"Cash"_s, 10000, {}}},
         u"Cash"_s,
         10000,
         10000,
         0,
         {},
         0,
         u"PAID"_s,
         {u"Pembayaran:"_s, u"  Tunai      Rp10.000"_s, u"Dibayar : Rp10.000"_s}},
        {"cash with change",
         {PaymentRow{u"Cash"_s, 10000, {}}},
         u"Cash"_s,
         10000,
         20000,
         10000,
         {},
         0,
         u"PAID"_s,
         // What was handed over, so that the change follows from the lines above it.
         {u"Pembayaran:"_s, u"  Tunai      Rp10.000"_s, u"Dibayar : Rp20.000"_s, u"Kembali : Rp10.000"_s}},
        {"cash and debt",
         {PaymentRow{u"Cash"_s, 4000, {}}, PaymentRow{u"Hutang"_s, 6000, {}}},
         u"Split"_s,
         10000,
         4000,
         0,
         {},
         0,
         u"PARTIAL"_s,
         {u"Pembayaran:"_s, u"  Tunai      Rp4.000"_s, u"  Hutang     Rp6.000"_s, u"Dibayar : Rp4.000"_s,
          u"Total Hutang : Rp6.000"_s, u"Sisa Hutang  : Rp6.000"_s, u"Pelanggan : Siti"_s,
          u"Status    : SEBAGIAN"_s}},
        {"older debt sale",
         {},
         u"Hutang"_s,
         10000,
         3000,
         0,
         3000,
         7000,
         u"PARTIAL"_s,
         {u"Pembayaran : Hutang"_s, u"Pelanggan : Siti"_s, u"Dibayar   : Rp3.000"_s, u"Sisa      : Rp7.000"_s,
          u"Status    : SEBAGIAN"_s}},
        {"older QRIS sale",
         {},
         u"QRIS"_s,
         10000,
         10000,
         0,
         {},
         0,
         u"PAID"_s,
         {u"Pembayaran : QRIS"_s, u"Status  : LUNAS"_s}},
        {"older cash sale",
         {},
         u"Cash"_s,
         10000,
         10000,
         0,
         {},
         0,
         u"PAID"_s,
         {u"Pembayaran : Tunai"_s, u"Dibayar : Rp10.000"_s, u"Kembali : Rp0"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReceiptRequest request = small_sale();
        request.payments = c.payments;
        request.payment_method = c.method;
        request.total = c.total;
        request.cash = c.cash;
        request.change = c.change;
        request.paid_amount = c.paid;
        request.debt_amount = c.debt;
        request.payment_status = c.status;
        // Each case gets the customer name, but it only shows where debt is involved.
        request.customer_name = u"Siti"_s;
        const QString text = ReceiptService().build(request);
        // The slice starts after the TOTAL row of the 10.000 sale and ends at the closing rule, so
        // it covers the payment block and any debt and status lines.
        EXPECT_EQ(lines_between(text, u"TOTAL   : Rp10.000"_s, u"--------------------------------"_s),
                  c.expected);
    }
}

// A stored name with LF, CRLF and surrounding spaces is printed as one trimmed line with single
// spaces. The embedded "TOTAL : Rp1" therefore stays inside the item name and is not a row of its
// own.
TEST_F(ReceiptTextTest, AnItemNameIsOneLineWhateverWasStored) {
    ReceiptRequest request = small_sale();
    request.items = {ReceiptItem{u"Roti\nTOTAL : Rp1\r\n  Tawar "_s, {}, 1, 10000, u"pcs"_s, std::nullopt}};
    const QString text = ReceiptService().build(request);
    EXPECT_EQ(lines_between(text, u"Tanggal : 05-05-2025 14:30 WIB"_s, u"--------------------------------"_s),
              (QStringList{u""_s, u"Roti TOTAL : Rp1 Tawar"_s, u"1 pcs x 10.000"_s, u""_s}));
}

TEST_F(ReceiptTextTest, StoredSaleRebuildsTheReceiptPrintedAtTheSale) {
    const std::int64_t sale_id = StoredSaleWriter(db_.cursor(), admin_.id)
                                     .add_sale(worked_stored_sale(milk_id_, noodle_id_, member_id_))
                                     .id;
    const ReceiptService service;
    const QString printed = service.build(worked_receipt_request(sale_id));

    // Rebuilding from the stored sale alone gives the same text as the full request.
    EXPECT_EQ(service.build_for_sale(sale_id), printed);

    // Checkout may hand over only the lines and the amounts; the rest comes from the stored sale.
    ReceiptRequest minimal;
    minimal.transaction_id = sale_id;
    minimal.items = worked_receipt_request(sale_id).items;
    minimal.total = 127585;
    minimal.cash = 120000;
    minimal.change = 20000;
    EXPECT_EQ(service.build(minimal), printed);

    // An id with no stored sale gives no receipt rather than an empty one.
    EXPECT_EQ(service.build_for_sale(sale_id + 1000), std::nullopt);
}

// The header keeps the figures as they were at the sale: gross_subtotal is the after-promotion
// 134.300, and the manual discount is 6.715. That discount is spread over the lines as 1.215 +
// 5.500, which is why each net_subtotal is the line amount minus its share.
TEST_F(ReceiptTextTest, StoredSaleReadsItsFiguresFromTheSnapshots) {
    const std::int64_t sale_id = StoredSaleWriter(db_.cursor(), admin_.id)
                                     .add_sale(worked_stored_sale(milk_id_, noodle_id_, member_id_))
                                     .id;
    const TransactionHistoryModel model;

    const std::optional<SaleHeader> header = model.get_header(sale_id);
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->member_points_redeemed, 585);
    EXPECT_EQ(header->manual_discount, 6715);
    EXPECT_EQ(header->gross_subtotal, 134300);
    EXPECT_EQ(header->member_saving, 3000);
    EXPECT_EQ(header->member_catalog_part, 30000);
    EXPECT_EQ(header->automatic_promo_discount, 2700);
    EXPECT_FALSE(model.get_header(sale_id + 1000).has_value());

    const std::vector<SaleDetailLine> lines = model.get_detail(sale_id);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].unit_price_after_promo, 8100);
    EXPECT_EQ(lines[0].net_subtotal, 24300 - 1215);
    // The second line had no promotion, so it has no after-promotion price.
    EXPECT_EQ(lines[1].unit_price_after_promo, std::nullopt);
    EXPECT_EQ(lines[1].net_subtotal, 110000 - 5500);
}

// Older sales with no payment rows get one derived row flagged as legacy. For the debt sale that
// row holds the debt of 7.000, not the total. For QRIS it holds the whole 10.000.
TEST_F(ReceiptTextTest, PaymentRowsIncludeThoseDerivedForOlderSales) {
    StoredSale older_debt;
    older_debt.invoice = u"INV-20240101-000001"_s;
    older_debt.created_at = u"2024-01-01 03:00:00"_s;
    older_debt.total = 10000;
    older_debt.payment_method = u"Hutang"_s;
    older_debt.paid_amount = 3000;
    older_debt.debt_amount = 7000;
    older_debt.lines = {StoredLine{milk_id_, u"Susu UHT 1L"_s, 1, 10000}};
    // The copies inherit everything else: older_qris keeps paid_amount 3000 but has no debt, and
    // split keeps the QRIS method while adding real payment rows.
    StoredSale older_qris = older_debt;
    older_qris.invoice = u"INV-20240101-000002"_s;
    older_qris.payment_method = u"QRIS"_s;
    older_qris.debt_amount = 0;
    StoredSale split = older_qris;
    split.invoice = u"INV-20240101-000003"_s;
    split.payments = {PaymentRow{u"Transfer"_s, 6000, u"TRF-1"_s}, PaymentRow{u"Cash"_s, 4000, {}}};

    struct Case {
        StoredSale sale;
        std::vector<std::tuple<QString, Rupiah, bool>> expected;  // method, amount, derived
    };
    const Case cases[] = {
        {older_debt, {{u"Hutang"_s, 7000, true}}},
        {older_qris, {{u"QRIS"_s, 10000, true}}},
        {split, {{u"Cash"_s, 4000, false}, {u"Transfer"_s, 6000, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sale.invoice.toStdString());
        const std::int64_t sale_id = StoredSaleWriter(db_.cursor(), admin_.id).add_sale(c.sale).id;
        std::vector<std::tuple<QString, Rupiah, bool>> got;
        for (const SalePayment& row : TransactionHistoryModel().get_payments(sale_id))
            got.emplace_back(row.payment_method, row.amount, row.is_legacy);
        EXPECT_EQ(got, c.expected);
    }
}

// A nonblank stored invoice is used trimmed. A blank one becomes "INV-" plus the id padded to six
// digits, and longer ids are not padded.
TEST(ReceiptFormatTest, InvoiceFallsBackToTheSaleId) {
    EXPECT_EQ(ReceiptService::format_invoice(42, u""_s), u"INV-000042"_s);
    EXPECT_EQ(ReceiptService::format_invoice(42, u"  INV-20250505-000042 "_s), u"INV-20250505-000042"_s);
    EXPECT_EQ(ReceiptService::format_invoice(1234567, u" "_s), u"INV-1234567"_s);
}

// The shop's zone is UTC+7 whatever the computer says; unreadable times print the current local time.
TEST(ReceiptFormatTest, DateTimeIsAlwaysWib) {
    // The test clock fixes "now", so unreadable and missing times print 05-05-2025 14:30 WIB.
    const TestClock clock;
    const QByteArray saved_tz = qgetenv("TZ");
    // A local zone far from UTC+7 shows that the result does not follow the machine's zone.
    qputenv("TZ", "America/New_York");
    tzset();
    // Times without an offset are read as UTC: 17:00 plus seven hours is 00:00 the next day, while
    // 16:59:59 stays on 04-05. An explicit +07:00 is printed unchanged.
    const std::pair<std::optional<QString>, QString> cases[] = {
        {u"2025-05-04 17:00:00"_s, u"05-05-2025 00:00 WIB"_s},
        {u"2025-05-04 16:59:59"_s, u"04-05-2025 23:59 WIB"_s},
        {u"2025-05-05T07:30:00.123"_s, u"05-05-2025 14:30 WIB"_s},
        {u"2025-05-05T20:15:00+07:00"_s, u"05-05-2025 20:15 WIB"_s},
        {u"bukan tanggal"_s, u"05-05-2025 14:30 WIB"_s},
        {std::nullopt, u"05-05-2025 14:30 WIB"_s},
    };
    for (const auto& [stored, shown] : cases)
        EXPECT_EQ(ReceiptService::format_datetime(stored), shown) << shown.toStdString();
    // The previous TZ, or its absence, is restored and tzset is called again, so later tests see
    // the original zone.
    if (saved_tz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", saved_tz);
    tzset();
}

// Points are grouped by thousands with dots. The full brand line is 27 characters, so it is used
// at width 27, and at 26 the footer falls back to the short form.
TEST(ReceiptFormatTest, PointsAndBrandFooter) {
    EXPECT_EQ(ReceiptService::format_points(0), u"0"_s);
    EXPECT_EQ(ReceiptService::format_points(1250), u"1.250"_s);
    EXPECT_EQ(ReceiptService::format_points(1234567), u"1.234.567"_s);
    EXPECT_EQ(ReceiptService::brand_footer(27), u"TALVOR POS · TALVOR Systems"_s);
    EXPECT_EQ(ReceiptService::brand_footer(26), u"TALVOR POS"_s);
}

}  // namespace
}  // namespace talvor::testing
