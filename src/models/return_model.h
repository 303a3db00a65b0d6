#pragma once

#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "access/user_session.h"
#include "database/base_model.h"
#include "models/customer_return.h"

namespace talvor {

// Customer returns against a sale's invoice. A return is worked out and written in one immediate
// transaction: the lines and their promotion and discount allocations, the point effect, the stock
// brought back, the sale's debt reduced, the cash refunded on the operator's shift and the audit rows;
// or nothing at all. Returns are final.
class ReturnModel : public BaseModel {
  public:
    using BaseModel::BaseModel;

    static inline const QString kQtyMessage = QStringLiteral("Qty retur tidak valid.");
    static inline const QString kItemNotFoundMessage = QStringLiteral("Item transaksi tidak ditemukan.");
    static inline const QString kOverRemainingMessage =
        QStringLiteral("Qty melebihi sisa yang dapat diretur.");
    static inline const QString kSaleNotFoundMessage = QStringLiteral("Transaksi tidak ditemukan.");
    static inline const QString kReasonMessage = QStringLiteral("Alasan retur wajib diisi.");
    static inline const QString kRefundMethodMessage = QStringLiteral("Pilih metode untuk refund aktual.");
    static inline const QString kSnapshotMessage =
        QStringLiteral("Snapshot otorisasi tidak sesuai dengan isi retur.");
    static inline const QString kNoShiftMessage = QStringLiteral(
        "Refund tunai memerlukan shift aktif milik Anda. Buka shift terlebih dahulu atau pilih QRIS/Transfer.");
    static inline const QString kZeroValueMessage = QStringLiteral(
        "Barang yang dipilih bernilai Rp 0 setelah promo dan diskon, sehingga tidak ada nilai yang dapat "
        "diretur.");
    static inline const QString kNoItemsMessage = QStringLiteral("Belum ada barang diretur.");
    static inline const QString kSessionMessage = QStringLiteral("Session retur tidak valid.");
    static inline const QString kKasirApprovalMessage =
        QStringLiteral("Retur oleh kasir memerlukan otorisasi supervisor.");
    static inline const QString kRequestKeyMessage = QStringLiteral("Identitas retur tidak valid.");
    static inline const QString kFailedMessage = QStringLiteral("Retur gagal diproses.");

    std::optional<ReturnSale> find_invoice(const QString& invoice) const;
    std::vector<ReturnableSale> list_returnable_transactions(const QString& keyword = {},
                                                             std::int64_t limit = 100) const;
    bool is_returnable_transaction(std::int64_t transaction_id) const;
    std::vector<ReturnableLine> get_items(std::int64_t transaction_id) const;
    static std::vector<ReturnableLine> get_items(Cursor& cursor, std::int64_t transaction_id);
    std::int64_t get_returned_qty(std::int64_t transaction_id, std::int64_t product_id) const;

    // The figures of the return without writing; refusals are ValueError with their sentence.
    ReturnPreview preview_return(std::int64_t transaction_id, const std::vector<ReturnItemRequest>& items) const;
    static ReturnPreview preview_return(Cursor& cursor, std::int64_t transaction_id,
                                        const std::vector<ReturnItemRequest>& items);

    // What a supervisor approves; refusals are ValueError. Also refuses, before any approval is asked
    // for, what the return would refuse anyway: a cash refund without the operator's own open shift.
    QJsonObject build_authorization_context(const ReturnRequest& request, const UserRef& current_user) const;

    // Writes the return. `approval` is the consumed approval of a cashier's return. Every refusal
    // comes back as the result's sentence with nothing written, and is logged.
    ReturnResult process_return(const ReturnRequest& request, const UserRef& current_user,
                                const std::optional<ReturnApproval>& approval = std::nullopt) const;

    std::optional<StoredReturn> get_by_id(std::int64_t return_id) const;
    static std::optional<StoredReturn> get_by_id(Cursor& cursor, std::int64_t return_id);
    // Newest first; all without a limit.
    std::vector<ReturnHistoryRow> get_history(std::optional<std::int64_t> limit = std::nullopt) const;
};

}  // namespace talvor
