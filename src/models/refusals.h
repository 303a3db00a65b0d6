#pragma once

#include <QString>

// Refusal sentences that more than one place says: a writer and the check before it (the cart before the
// checkout, the service before its model, a dialog before its service), or two writers of one rule. A
// sentence that only one place says stays there.
namespace talvor::refusals {

// Selling.
inline const QString kEmptyCart = QStringLiteral("Keranjang masih kosong.");
inline const QString kInactiveProduct = QStringLiteral("Produk ini sedang nonaktif dan tidak dapat dijual.");
inline const QString kSaleQty = QStringLiteral("Qty transaksi harus berupa bilangan bulat lebih dari 0.");
inline const QString kCashShort = QStringLiteral("Uang tunai yang diterima tidak mencukupi.");
inline const QString kInvalidSalePoints = QStringLiteral("Nominal poin tidak valid untuk transaksi ini.");
inline const QString kPointsNeedMember = QStringLiteral("Poin hanya dapat digunakan oleh member valid.");
inline const QString kCashierSession = QStringLiteral("Session kasir tidak valid.");
inline const QString kNegativeNetLine = QStringLiteral("Subtotal net item tidak boleh negatif.");

// Stock and prices.
inline const QString kStockInReason = QStringLiteral("Alasan stok masuk wajib diisi.");
inline const QString kInventoryCost = QStringLiteral("Biaya persediaan harus berupa rupiah yang valid.");
inline const QString kDeactivationReason = QStringLiteral("Alasan penonaktifan wajib diisi.");
inline const QString kNoPackUnit = QStringLiteral("Produk tidak mendukung satuan kemasan.");

// Passwords.
inline const QString kWrongCurrentPassword = QStringLiteral("Password lama tidak sesuai.");
inline const QString kPasswordConfirmation = QStringLiteral("Konfirmasi password tidak sama.");

}  // namespace talvor::refusals
