#include <gtest/gtest.h>

#include "support/sale_fixtures.h"
#include "utils/logging.h"
#include "utils/storage_full.h"

// A sale that cannot be written keeps its sentence, names a full disk plainly and carries the code that
// finds the log entry; nothing of it is stored.
namespace talvor::testing {
namespace {

class CheckoutStorageFullTest : public CheckoutTest {};

TEST_F(CheckoutStorageFullTest, AFullDiskIsNamedWithTheErrorCode) {
    open_shift(kasir_);
    // Enough lines that the sale needs pages the file does not have yet.
    for (int i = 0; i < 60; ++i) {
        put(products_.add(QStringLiteral("Produk dengan nama yang cukup panjang nomor %1").arg(i), 16000, 12000, 50));
    }
    const std::int64_t sales_before = scalar(QStringLiteral("SELECT COUNT(*) FROM transactions"));
    // The file may not grow by a single page: SQLite answers as it does on a full disk.
    db_.cursor().execute(QStringLiteral("VACUUM"));
    const std::int64_t pages = scalar(QStringLiteral("PRAGMA page_count"));
    db_.cursor().execute(QStringLiteral("PRAGMA max_page_count = %1").arg(pages)).fetchall();

    const CheckoutOutcome outcome = pay(kasir_, cash(60 * 16000));
    db_.cursor().execute(QStringLiteral("PRAGMA max_page_count = 1073741823")).fetchall();

    ASSERT_FALSE(outcome.ok);
    const QString message = outcome.message.value_or(QString());
    EXPECT_TRUE(message.startsWith(QStringLiteral("Terjadi kesalahan saat menyimpan transaksi.\n") +
                                   kStorageFullSentence + QStringLiteral("\nKode error: ")))
        << message.toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM transactions")), sales_before);
}

TEST_F(CheckoutStorageFullTest, AnyOtherFailureStillCarriesItsCode) {
    const QString text = safe_user_error(QStringLiteral("hold_cart"), DatabaseBusyError(QStringLiteral("database is locked")),
                                         QStringLiteral("Transaksi belum dapat ditahan."));
    EXPECT_TRUE(text.startsWith(QStringLiteral("Transaksi belum dapat ditahan.\nKode error: "))) << text.toStdString();
    EXPECT_FALSE(text.contains(kStorageFullSentence));
    const QString full = safe_user_error(QStringLiteral("shift_close"), StorageFullError(QStringLiteral("database or disk is full")),
                                         QStringLiteral("Shift belum dapat ditutup."));
    EXPECT_TRUE(full.startsWith(QStringLiteral("Shift belum dapat ditutup.\n") + kStorageFullSentence +
                                QStringLiteral("\nKode error: ")))
        << full.toStdString();
}

}  // namespace
}  // namespace talvor::testing
