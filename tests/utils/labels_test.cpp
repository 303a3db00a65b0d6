/*
 * Tests the functions that turn stored codes into Indonesian display labels, each with its own
 * fallback for unknown codes. Payment methods keep unknown codes as given, and statuses are
 * upper-cased with underscores turned into spaces. Unknown cash movements are title-cased, unknown
 * stock movements read as Data Lama, and a blank code reads as legacy data. A second block tests
 * phone masking.
 */
#include "utils/labels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace talvor {
namespace {

std::string u8(const QString& text) {
    return text.toStdString();
}

using LabelFunction = QString (*)(const QString&);

struct LabelCase {
    const char* name;
    // A plain function pointer lets one table drive every label kind.
    LabelFunction label;
    const char* code;
    const char* expected;
};

TEST(Labels, MapCodesAndFallBackPerKind) {
    // Lower-case 'cash' and 'sale_cash' fall through as unknown, so methods and cash movements
    // match case-sensitively after trimming. Status codes are matched after upper-casing, which is
    // why 'retur_sebagian' and ' partial ' still map.
    const std::vector<LabelCase> cases = {
        {"method", payment_method_label, "Cash", "Tunai"},
        {"method trimmed", payment_method_label, "  Split ", "Pembayaran Gabungan"},
        {"method return refund", payment_method_label, "Debt Reduction", "Pengurangan Hutang"},
        {"method letter case matters", payment_method_label, "cash", "cash"},
        {"method unknown kept", payment_method_label, "Kartu Kredit", "Kartu Kredit"},
        {"method empty", payment_method_label, "   ", "Data Lama"},

        {"status", payment_status_label, "PAID", "LUNAS"},
        {"status stored in Indonesian", payment_status_label, "BELUM_DIBAYAR", "BELUM DIBAYAR"},
        {"status upper-cased", payment_status_label, " partial ", "SEBAGIAN"},
        {"status unknown", payment_status_label, "menunggu_konfirmasi", "MENUNGGU KONFIRMASI"},
        {"status empty", payment_status_label, "", "DATA LAMA"},

        {"transaction", transaction_status_label, "COMPLETED", "SELESAI"},
        {"transaction alias", transaction_status_label, "retur_sebagian", "RETUR SEBAGIAN"},
        {"transaction full return", transaction_status_label, "FULL_RETURN", "RETUR PENUH"},
        {"transaction unknown", transaction_status_label, "ON_HOLD", "ON HOLD"},
        {"transaction empty", transaction_status_label, " ", "DATA LAMA"},

        {"cash movement", movement_label, "SALE_CASH", "Penjualan Tunai"},
        {"cash movement supplier return", movement_label, "SUPPLIER_RETURN", "Retur ke Supplier"},
        {"cash movement unknown", movement_label, "PETTY_CASH_top_up", "Petty Cash Top Up"},
        {"cash movement lower case is unknown", movement_label, "sale_cash", "Sale Cash"},
        {"cash movement empty", movement_label, "", "Data Lama"},

        {"stock movement", inventory_movement_label, "SALE_OUT", "Penjualan"},
        {"stock movement trimmed", inventory_movement_label, " IN ", "Barang Masuk"},
        {"stock movement unknown", inventory_movement_label, "TRANSFER_OUT", "Data Lama"},
        {"stock movement empty", inventory_movement_label, "", "Data Lama"},
    };
    for (const LabelCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(u8(c.label(QString::fromUtf8(c.code))), c.expected);
    }
}

// Null QStrings take the same legacy fallback as blank codes.
TEST(Labels, NullCodesReadAsLegacyData) {
    EXPECT_EQ(u8(payment_method_label(QString())), "Data Lama");
    EXPECT_EQ(u8(payment_status_label(QString())), "DATA LAMA");
    EXPECT_EQ(u8(movement_label(QString())), "Data Lama");
}

}  // namespace
}  // namespace talvor

namespace talvor {
namespace {

// Blank input shows '-'. Otherwise at least half the characters are starred, with never fewer than
// three stars, and each end keeps at most three. For example, 11 digits keep 2 and 2 around 7
// stars, 12 digits keep 3 and 3 around 6, and '12' becomes just '***'.
TEST(MaskedPhone, HidesAtLeastHalfAndKeepsAtMostThreeAtEachEnd) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "-"},
        {"   ", "-"},
        {"12", "***"},
        {"1234", "1***4"},
        {"12345", "1***5"},
        {"123456", "1****6"},
        {"08123456789", "08*******89"},
        {"081234567890", "081******890"},
        {"+6281234567890", "+62********890"},
    };
    for (const auto& [phone, shown] : cases)
        EXPECT_EQ(masked_phone(QString::fromUtf8(phone)), QString::fromUtf8(shown)) << phone;
}

}  // namespace
}  // namespace talvor
