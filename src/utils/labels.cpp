/*
 * Maps codes stored in the database to Indonesian display labels through constant tables of code
 * and label pairs, and masks phone numbers. Every public function trims its code first. The two
 * status functions also upper-case it and share status_label(), while the payment method and
 * movement functions look the code up as given. Each function falls back differently for unknown
 * or empty codes.
 */
#include "utils/labels.h"

#include <QStringView>
#include <algorithm>
#include <optional>
#include <span>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

using LabelEntry = std::pair<QStringView, QStringView>;

constexpr LabelEntry kPaymentMethodLabels[] = {
    {u"Cash", u"Tunai"},
    {u"QRIS", u"QRIS"},
    {u"Transfer", u"Transfer"},
    {u"Hutang", u"Hutang"},
    {u"Split", u"Pembayaran Gabungan"},
    {u"Debt Reduction", u"Pengurangan Hutang"},
};

// English and Indonesian spellings of a code map to the same label, so either stored form displays
// alike.
constexpr LabelEntry kPaymentStatusLabels[] = {
    {u"PAID", u"LUNAS"},        {u"LUNAS", u"LUNAS"},          {u"PARTIAL", u"SEBAGIAN"},
    {u"SEBAGIAN", u"SEBAGIAN"}, {u"UNPAID", u"BELUM DIBAYAR"}, {u"BELUM_DIBAYAR", u"BELUM DIBAYAR"},
};

constexpr LabelEntry kTransactionStatusLabels[] = {
    {u"COMPLETED", u"SELESAI"},
    {u"SELESAI", u"SELESAI"},
    {u"CANCELLED", u"DIBATALKAN"},
    {u"DIBATALKAN", u"DIBATALKAN"},
    {u"PARTIAL_RETURN", u"RETUR SEBAGIAN"},
    {u"RETUR_SEBAGIAN", u"RETUR SEBAGIAN"},
    {u"FULL_RETURN", u"RETUR PENUH"},
    {u"RETUR_PENUH", u"RETUR PENUH"},
};

constexpr LabelEntry kCashMovementLabels[] = {
    {u"SALE_CASH", u"Penjualan Tunai"},         {u"DEBT_PAYMENT_CASH", u"Pembayaran Hutang Tunai"},
    {u"RETURN_CASH", u"Refund Retur Tunai"},    {u"CASH_IN_MANUAL", u"Kas Masuk Manual"},
    {u"CASH_OUT_MANUAL", u"Kas Keluar Manual"}, {u"OWNER_WITHDRAWAL", u"Penarikan Pemilik"},
    {u"CORRECTION_IN", u"Koreksi Kas Masuk"},   {u"CORRECTION_OUT", u"Koreksi Kas Keluar"},
    {u"EXPENSE_CASH", u"Pengeluaran Tunai"},    {u"SUPPLIER_PAYMENT_CASH", u"Pembayaran Supplier Tunai"},
    {u"SUPPLIER_RETURN", u"Retur ke Supplier"}, {u"OPERATING_EXPENSE_CASH", u"Pengeluaran Operasional Tunai"},
};

constexpr LabelEntry kStockMovementLabels[] = {
    {u"IN", u"Barang Masuk"},
    {u"RETURN_IN", u"Retur Masuk"},
    {u"SALE_OUT", u"Penjualan"},
    {u"ADJUSTMENT", u"Penyesuaian Stok"},
    {u"PURCHASE_RECEIPT", u"Penerimaan Pembelian"},
    {u"SUPPLIER_RETURN", u"Retur ke Supplier"},
    {u"OUT", u"Stok Keluar"},
};

// Linear scan where the first matching code wins; the label is returned as a new QString.
std::optional<QString> find_label(std::span<const LabelEntry> table, const QString& code) {
    const auto it =
        std::find_if(table.begin(), table.end(), [&](const LabelEntry& e) { return e.first == code; });
    if (it == table.end()) return std::nullopt;
    return it->second.toString();
}

QString status_label(std::span<const LabelEntry> table, const QString& code) {
    const QString key = code.trimmed().toUpper();
    if (key.isEmpty()) return u"DATA LAMA"_s;
    // Unknown codes are shown with underscores as blanks: "ON_HOLD" becomes "ON HOLD".
    return find_label(table, key).value_or(QString(key).replace(u'_', u' '));
}

// "cash_in_extra" -> "Cash In Extra": a word starts after any blank.
QString capitalise_words(const QString& text) {
    // Lower-cases everything first, so only each word's first letter ends up upper case:
    // "CASH_IN_EXTRA", after underscores become blanks, turns into "Cash In Extra".
    QString result = text.toLower();
    bool at_word_start = true;
    for (QChar& ch : result) {
        if (ch.isSpace()) {
            at_word_start = true;
        } else if (at_word_start) {
            ch = ch.toUpper();
            at_word_start = false;
        }
    }
    return result;
}

}  // namespace

QString payment_method_label(const QString& code) {
    const QString key = code.trimmed();
    if (key.isEmpty()) return u"Data Lama"_s;
    return find_label(kPaymentMethodLabels, key).value_or(key);
}

QString payment_status_label(const QString& code) {
    return status_label(kPaymentStatusLabels, code);
}

QString transaction_status_label(const QString& code) {
    return status_label(kTransactionStatusLabels, code);
}

QString movement_label(const QString& code) {
    const QString key = code.trimmed();
    if (key.isEmpty()) return u"Data Lama"_s;
    if (auto label = find_label(kCashMovementLabels, key)) return *label;
    // Only the cash movement table is searched; an unknown code such as "REFUND_BANK" becomes
    // "Refund Bank".
    return capitalise_words(QString(key).replace(u'_', u' '));
}

QString inventory_movement_label(const QString& code) {
    // Unlike the other functions, an unknown stock code gets the same fixed label as an empty one.
    return find_label(kStockMovementLabels, code.trimmed()).value_or(u"Data Lama"_s);
}

QString masked_phone(const QString& phone) {
    const QString text = phone.trimmed();
    if (text.isEmpty()) return u"-"_s;
    // A quarter at each end keeps the hidden part at least half, so a short number is not spelled out.
    const qsizetype keep = std::min<qsizetype>(3, text.size() / 4);
    const qsizetype hidden = std::max<qsizetype>(3, text.size() - 2 * keep);
    return text.left(keep) + QString(hidden, u'*') + text.right(keep);
}

}  // namespace talvor
