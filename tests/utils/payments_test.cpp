/*
 * Tests the payment-allocation helpers: normalize_payments, which merges rows per method;
 * legacy_payments, which rebuilds rows from the single-method form; and payment_summary, which
 * derives per-method totals and a status. Screen-style input is built as QVariant maps by row()
 * and typed input by typed(). Each result is flattened to one string by describe(), so a whole
 * allocation compares and prints as a single value. Refusals are caught by refusal_of, which
 * returns the ValueError message, so each bad case is checked against the exact sentence it
 * produces. Table cases run under SCOPED_TRACE so that a failure names its case.
 */
#include "utils/payments.h"
#include "utils/errors.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

// gtest prints std::string readably, so QString results are converted through toStdString before
// comparison.
std::string u8(const QString& text) {
    return text.toStdString();
}

// A row as a screen hands it over.
QVariant row(const QVariant& method, const QVariant& amount, const QVariant& reference = {}) {
    // The method and amount keys are always present. reference_number is added only for a valid
    // QVariant, so the default {} yields a row with no reference key at all, which differs from a
    // row holding a blank string.
    QVariantMap map{{u"payment_method"_s, method}, {u"amount"_s, amount}};
    if (reference.isValid()) map.insert(u"reference_number"_s, reference);
    return map;
}

// Builds a PaymentRow directly for the overloads that take std::vector<PaymentRow>, bypassing the
// QVariant validation path.
PaymentRow typed(const char* method, Rupiah amount, std::optional<QString> reference = std::nullopt) {
    return {QString::fromLatin1(method), amount, std::move(reference)};
}

// "Cash:15000[ref]" per row, so a whole result compares and prints as one string.
std::string describe(const std::vector<PaymentRow>& rows) {
    // Rows are joined with ", " and no trailing separator, and a bracketed reference appears only
    // when present. For example, Cash 3000 followed by Transfer 1000 with reference R gives
    // "Cash:3000, Transfer:1000[R]". An empty vector gives "".
    std::string text;
    for (const PaymentRow& r : rows) {
        if (!text.empty()) text += ", ";
        text += u8(r.payment_method) + ":" + std::to_string(r.amount);
        if (r.reference_number) text += "[" + u8(*r.reference_number) + "]";
    }
    return text;
}

// Only ValueError is caught, so any other exception escapes and fails the test. A call that
// returns normally yields "<accepted>", which matches no expected message, so an unexpected
// acceptance shows up as a readable mismatch.
template <typename Call>
std::string refusal_of(Call&& call) {
    try {
        call();
    } catch (const ValueError& error) {
        return u8(error.message());
    }
    return "<accepted>";
}

// These messages are shared by several cases below and compare against the std::string returned by
// refusal_of.
constexpr char kNotInteger[] = "Nominal pembayaran harus berupa integer rupiah.";
constexpr char kNotPositive[] = "Nominal pembayaran harus lebih dari nol.";
constexpr char kUnsupported[] = "Metode pembayaran tidak didukung.";
constexpr char kOverflow[] = "Nominal melebihi batas yang didukung.";

// Rows are grouped by method and their amounts summed, and the output follows a fixed method order
// whatever the input order. For example, Hutang 6000, Transfer 1000 and Cash 3000 come back as
// Cash, Transfer, Hutang. References are trimmed, blanks count as absent, and the last non-blank
// one wins.
TEST(NormalizePayments, MergesByMethodInCanonicalOrder) {
    struct Case {
        const char* name;
        QVariant payments;
        QVariant total;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"two cash rows merge", QVariantList{row(u"Cash"_s, 10000), row(u"Cash"_s, 5000)}, 15000,
         "Cash:15000"},
        {"canonical order",
         QVariantList{row(u"Hutang"_s, 6000), row(u"Transfer"_s, 1000), row(u"Cash"_s, 3000)}, 10000,
         "Cash:3000, Transfer:1000, Hutang:6000"},
        {"last reference wins, blank ignored",
         QVariantList{row(u"Transfer"_s, 4000, u" TRX-1 "_s), row(u"Transfer"_s, 3000, u"TRX-2"_s),
                      row(u"Transfer"_s, 3000, u"  "_s)},
         10000, "Transfer:10000[TRX-2]"},
        {"blank reference is absent", QVariantList{row(u"QRIS"_s, 10000, u"   "_s)}, 10000, "QRIS:10000"},
        {"method is trimmed", QVariantList{row(u" QRIS "_s, 10000)}, 10000, "QRIS:10000"},
        {"integer kinds", QVariantList{row(u"Cash"_s, QVariant::fromValue(qint64{9000}))}, qlonglong{9000},
         "Cash:9000"},
        {"zero total, absent", QVariant(), 0, ""},
        {"zero total, empty list", QVariantList{}, 0, ""},
    };
    // With a zero total, both an absent list and an empty list give "", meaning no rows at all.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe(normalize_payments(c.payments, c.total)), c.expected);
    }
}

// The order of checks is visible here. A bad method is reported before a bad amount ("Kartu" with
// text amount gives kUnsupported). Zero and negative amounts are refused even when another row
// would make the sum match. Summing stops on 64-bit overflow, as with qint64 max plus 1.
TEST(NormalizePayments, RefusesWithTheSentenceToShow) {
    struct Case {
        const char* name;
        QVariant payments;
        QVariant total;
        const char* message;
    };
    // These rows are valid for a total of 15000, so in the total cases only the total itself can
    // trigger the refusal.
    const QVariantList one_cash{row(u"Cash"_s, 15000)};
    const std::vector<Case> cases = {
        {"sum below total", QVariantList{row(u"Cash"_s, 10000), row(u"QRIS"_s, 4000)}, 15000,
         "Total alokasi pembayaran kurang dari total transaksi."},
        {"sum above total", QVariantList{row(u"Cash"_s, 16000)}, 15000,
         "Total alokasi pembayaran lebih dari total transaksi."},
        {"zero total with rows", one_cash, 0, "Transaksi nol tidak boleh memiliki alokasi pembayaran."},
        {"zero total with a non-list", QVariantMap{}, 0,
         "Transaksi nol tidak boleh memiliki alokasi pembayaran."},
        {"no rows", QVariantList{}, 15000, "Tambahkan minimal satu metode pembayaran."},
        {"absent rows", QVariant(), 15000, "Tambahkan minimal satu metode pembayaran."},
        {"not a list", row(u"Cash"_s, 15000), 15000, "Tambahkan minimal satu metode pembayaran."},
        {"row not a record", QVariantList{u"Cash"_s}, 15000, "Data pembayaran tidak valid."},
        {"unknown method", QVariantList{row(u"Kartu"_s, 15000)}, 15000, kUnsupported},
        {"method letter case", QVariantList{row(u"cash"_s, 15000)}, 15000, kUnsupported},
        {"summary code is no row method", QVariantList{row(u"Split"_s, 15000)}, 15000, kUnsupported},
        {"missing method", QVariantList{QVariantMap{{u"amount"_s, 15000}}}, 15000, kUnsupported},
        {"method checked before amount", QVariantList{row(u"Kartu"_s, u"x"_s)}, 15000, kUnsupported},
        {"bool is not an integer", QVariantList{row(u"Cash"_s, true)}, 1, kNotInteger},
        {"text is not an integer", QVariantList{row(u"Cash"_s, u"15000"_s)}, 15000, kNotInteger},
        {"whole double is not an integer", QVariantList{row(u"Cash"_s, 15000.0)}, 15000, kNotInteger},
        {"missing amount", QVariantList{QVariantMap{{u"payment_method"_s, u"Cash"_s}}}, 15000, kNotInteger},
        {"zero amount", QVariantList{row(u"Cash"_s, 0), row(u"Cash"_s, 15000)}, 15000, kNotPositive},
        {"negative amount", QVariantList{row(u"Cash"_s, -1), row(u"Cash"_s, 15001)}, 15000, kNotPositive},
        {"text total", one_cash, u"15000"_s, kNotInteger},
        {"bool total", one_cash, false, kNotInteger},
        {"negative total", one_cash, -15000, kNotPositive},
        {"amount beyond 64 bits", QVariantList{row(u"Cash"_s, std::numeric_limits<quint64>::max())}, 15000,
         kOverflow},
        {"sum beyond 64 bits",
         QVariantList{row(u"Cash"_s, std::numeric_limits<qint64>::max()), row(u"QRIS"_s, 1)}, 15000,
         kOverflow},
    };
    // The lambda captures c by reference and discards the result; only the refusal message is
    // compared.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusal_of([&] { normalize_payments(c.payments, c.total); }), c.message);
    }
}

// The typed overload applies the same rules. " R1 " is trimmed, rows come back in canonical order,
// a zero row is refused, and "Debt Reduction" is not an accepted method.
TEST(NormalizePayments, TypedRowsFollowTheSameRules) {
    EXPECT_EQ(describe(normalize_payments({typed("QRIS", 2000, u" R1 "_s), typed("Cash", 8000)}, 10000)),
              "Cash:8000, QRIS:2000[R1]");
    EXPECT_EQ(refusal_of([] {
                  normalize_payments({typed("Cash", 0), typed("Cash", 10000)}, 10000);
              }),
              kNotPositive);
    EXPECT_EQ(refusal_of([] { normalize_payments({typed("Debt Reduction", 10000)}, 10000); }), kUnsupported);
    EXPECT_EQ(
        refusal_of([] {
            // The sum overflows before it is compared with the total of 10, so the expected
            // refusal is kOverflow rather than a mismatch against the total.
            normalize_payments({typed("Cash", std::numeric_limits<Rupiah>::max()), typed("Cash", 1)}, 10);
        }),
        kOverflow);
    // An empty typed vector with a nonzero total is refused just like an empty QVariantList.
    EXPECT_EQ(refusal_of([] { normalize_payments(std::vector<PaymentRow>{}, 10000); }),
              "Tambahkan minimal satu metode pembayaran.");
}

// For Hutang, paid becomes a Cash row and Hutang takes total minus paid, recomputed even when the
// stored debt disagrees: 10000 - 3000 = 7000 although 9000 was given. Paid at or above the total
// becomes all Cash, and nothing paid becomes all Hutang. Any other method takes the whole total
// and ignores paid and debt, even unreadable ones.
TEST(LegacyPayments, RebuildsRowsFromTheSingleMethodForm) {
    struct Case {
        const char* name;
        QVariant total;
        const char* method;
        QVariant paid;
        QVariant debt;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"debt filled up to total", 10000, "Hutang", 3000, 0, "Cash:3000, Hutang:7000"},
        {"overpaid becomes fully paid", 10000, "Hutang", 12000, 0, "Cash:10000"},
        {"consistent split kept", 10000, "Hutang", 3000, 7000, "Cash:3000, Hutang:7000"},
        {"inconsistent debt recomputed", 10000, "Hutang", 3000, 9000, "Cash:3000, Hutang:7000"},
        {"nothing paid", 10000, "Hutang", 0, 0, "Hutang:10000"},
        {"whole doubles from REAL columns", 10000, "Hutang", 3000.0, 7000.0, "Cash:3000, Hutang:7000"},
        {"other method takes the whole total", 10000, "QRIS", 0, 0, "QRIS:10000"},
        {"other method ignores paid and debt", 10000, "Transfer", u"x"_s, QVariant(), "Transfer:10000"},
        {"zero total", 0, "Hutang", QVariant(), QVariant(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe(legacy_payments(c.total, QString::fromLatin1(c.method), c.paid, c.debt)),
                  c.expected);
    }
    // The Rupiah overload of legacy_payments yields the same split as the QVariant form.
    EXPECT_EQ(describe(legacy_payments(Rupiah{10000}, u"Hutang"_s, Rupiah{3000}, Rupiah{0})),
              "Cash:3000, Hutang:7000");
}

// Whole doubles are accepted for paid and debt, but a fractional paid (2999.5) and a double total
// (10000.0) are both refused as not integer. An absent paid is refused too when the method is
// Hutang.
TEST(LegacyPayments, RefusesAmountsThatAreNotWholeRupiah) {
    struct Case {
        const char* name;
        QVariant total;
        const char* method;
        QVariant paid;
        QVariant debt;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"unknown method", 10000, "Kartu", 0, 0, kUnsupported},
        {"empty method", 10000, "", 0, 0, kUnsupported},
        {"text paid", 10000, "Hutang", u"3000"_s, 0, kNotInteger},
        {"bool debt", 10000, "Hutang", 3000, false, kNotInteger},
        {"absent paid", 10000, "Hutang", QVariant(), 0, kNotInteger},
        {"fractional paid", 10000, "Hutang", 2999.5, 0, kNotInteger},
        {"negative debt", 10000, "Hutang", 0, -1, kNotPositive},
        {"double total", 10000.0, "Cash", 0, 0, kNotInteger},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            refusal_of([&] { legacy_payments(c.total, QString::fromLatin1(c.method), c.paid, c.debt); }),
            c.message);
    }
}

// summary_method is the single method when only one is used and "Split" when there are several; a
// zero total gives "Cash". Status is PAID without debt, UNPAID when everything is Hutang, and
// PARTIAL for a mix. non_debt_amount sums every method except Hutang.
TEST(PaymentSummary, DerivesMethodAmountsAndStatus) {
    struct Case {
        const char* name;
        QVariant payments;
        QVariant total;
        const char* summary_method;
        const char* status;
        Rupiah non_debt;
        Rupiah debt;
        std::array<Rupiah, 4> per_method;  // Cash, QRIS, Transfer, Hutang
    };
    const std::vector<Case> cases = {
        {"cash and debt",
         QVariantList{row(u"Cash"_s, 4000), row(u"Hutang"_s, 6000)},
         10000,
         "Split",
         "PARTIAL",
         4000,
         6000,
         {4000, 0, 0, 6000}},
        {"all on debt",
         QVariantList{row(u"Hutang"_s, 10000)},
         10000,
         "Hutang",
         "UNPAID",
         0,
         10000,
         {0, 0, 0, 10000}},
        {"single method",
         QVariantList{row(u"QRIS"_s, 5000), row(u"QRIS"_s, 5000)},
         10000,
         "QRIS",
         "PAID",
         10000,
         0,
         {0, 10000, 0, 0}},
        {"split without debt",
         QVariantList{row(u"Transfer"_s, 1), row(u"Cash"_s, 9999)},
         10000,
         "Split",
         "PAID",
         10000,
         0,
         {9999, 0, 1, 0}},
        {"zero total", QVariant(), 0, "Cash", "PAID", 0, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PaymentSummary summary = payment_summary(c.payments, c.total);
        EXPECT_EQ(u8(summary.summary_method), c.summary_method);
        EXPECT_EQ(u8(summary.payment_status), c.status);
        EXPECT_EQ(summary.non_debt_amount, c.non_debt);
        EXPECT_EQ(summary.debt_amount, c.debt);
        // method_amounts holds one entry per supported method, including the methods with zero.
        EXPECT_EQ(summary.method_amounts.size(), SUPPORTED_PAYMENT_METHODS.size());
        // per_method[i] is compared with SUPPORTED_PAYMENT_METHODS[i], so the order of each
        // expected array must match that list.
        for (std::size_t i = 0; i < SUPPORTED_PAYMENT_METHODS.size(); ++i) {
            EXPECT_EQ(summary.amount_of(SUPPORTED_PAYMENT_METHODS[i]), c.per_method[i])
                << u8(SUPPORTED_PAYMENT_METHODS[i].toString());
        }
        // The summary carries exactly the rows normalize_payments would return for the same input.
        EXPECT_EQ(summary.payments, normalize_payments(c.payments, c.total));
    }
    // Typed rows given in non-canonical order still summarize as Split and PARTIAL.
    const PaymentSummary typed_summary = payment_summary({typed("Hutang", 6000), typed("Cash", 4000)}, 10000);
    EXPECT_EQ(u8(typed_summary.summary_method), "Split");
    EXPECT_EQ(u8(typed_summary.payment_status), "PARTIAL");
    // An empty typed list with a zero total is accepted and yields no rows.
    EXPECT_TRUE(payment_summary(std::vector<PaymentRow>{}, 0).payments.empty());
}

}  // namespace
}  // namespace talvor
