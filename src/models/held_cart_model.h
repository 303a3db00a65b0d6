#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "access/user_session.h"
#include "database/base_model.h"
#include "models/cart_item.h"
#include "models/member_model.h"
#include "utils/errors.h"
#include "utils/money.h"

namespace talvor {

inline constexpr QStringView kHoldStatusHeld = u"HELD";
inline constexpr QStringView kHoldStatusResumed = u"RESUMED";
inline constexpr QStringView kHoldStatusCancelled = u"CANCELLED";

// A resume refused for stock: one line per problem under a fixed heading.
class HeldCartStockError : public ValueError {
  public:
    explicit HeldCartStockError(QStringList problems);
    const QStringList& problems() const noexcept { return problems_; }
    const char* type_name() const noexcept override { return "HeldCartStockError"; }

  private:
    QStringList problems_;
};

// One row of held_carts.
struct HeldCart {
    std::int64_t id = 0;
    std::int64_t shift_id = 0;
    std::int64_t user_id = 0;
    QString label;
    std::optional<std::int64_t> member_id;
    std::optional<QString> customer_name_snapshot;
    QString status;
    std::int64_t total_item_snapshot = 0;
    Rupiah total_snapshot = 0;
    QString created_at;
    std::optional<QString> resumed_at;
    std::optional<QString> cancelled_at;
    std::optional<QString> cancellation_reason;
};

// One row of held_cart_items.
struct HeldCartItem {
    std::int64_t id = 0;
    std::int64_t held_cart_id = 0;
    std::optional<std::int64_t> product_id;
    QString product_name_snapshot;
    QString sale_unit;
    std::int64_t conversion_qty = 1;
    std::int64_t qty = 0;
    std::int64_t qty_base = 0;
    Rupiah unit_price_snapshot = 0;
    Rupiah subtotal_snapshot = 0;
};

// The held cart's manual discount: the request and its resolution, never an approval.
struct HeldCartDiscount {
    QString discount_mode;
    std::int64_t requested_value = 0;
    Rupiah resolved_discount_amount = 0;
    Rupiah gross_subtotal = 0;
    Rupiah net_total = 0;
    QString reason;
    QString policy_version;
    QString created_at;
};

// A hold with its lines (by id) and its discount; with a discount the total is the discount's net total.
struct HeldCartRecord : HeldCart {
    std::vector<HeldCartItem> items;
    std::optional<HeldCartDiscount> discount;
};

// A row of the held-carts list.
struct ActiveHeldCart : HeldCart {
    Rupiah display_total_snapshot = 0;
    QString cashier_name;
    std::optional<QString> member_name;
    std::int64_t item_types = 0;
};

// What the cashier page loads when a hold is resumed.
struct HeldCartResume {
    HeldCart hold;
    CartItems cart_items;
    std::optional<Member> member;
    QString customer_name;
    std::optional<ManualDiscountRequest> discount;
};

// A cart to park, as the cashier page has it.
struct HoldRequest {
    CartItems items;
    QString label;  // empty: the automatic "Antrean #001" label
    std::optional<Member> member;
    QString customer_name;
    std::optional<ManualDiscountRequest> discount;
};

// Parked carts: frozen copies of a cart with the evidence of their prices, owned by their user and the
// open shift they were made in. Holding moves no stock and no money. Every write is one immediate
// transaction with its audit row; status changes are conditional on the hold still being HELD.
class HeldCartModel : public BaseModel {
  public:
    using BaseModel::BaseModel;

    using LoadAction = std::function<void(const HeldCartResume&)>;
    using RollbackAction = std::function<void()>;

    static inline const QString kNeedsShiftMessage =
        QStringLiteral("Hold memerlukan shift aktif milik user.");
    static inline const QString kLabelTakenMessage =
        QStringLiteral("Label tersebut sudah digunakan pada shift aktif.");
    static inline const QString kNotAccessibleMessage =
        QStringLiteral("Hold tidak ditemukan atau tidak dapat diakses.");
    static inline const QString kNotResumableMessage =
        QStringLiteral("Hold ini tidak lagi dapat dilanjutkan.");
    static inline const QString kNotCancellableMessage =
        QStringLiteral("Hold ini tidak lagi dapat dibatalkan.");
    static inline const QString kShiftClosedMessage = QStringLiteral("Shift asal hold sudah tidak aktif.");
    static inline const QString kMemberGoneMessage =
        QStringLiteral("Member pada hold tidak lagi tersedia atau aktif.");
    static inline const QString kReasonRequiredMessage = QStringLiteral("Alasan pembatalan wajib diisi.");
    static inline const QString kReasonTooLongMessage =
        QStringLiteral("Alasan pembatalan maksimal 500 karakter.");
    static inline const QString kCallbackMessage = QStringLiteral("Callback pemuatan hold wajib tersedia.");
    static constexpr int kMaxReasonLength = 500;

    HeldCartRecord create_hold(const UserRef& actor, const HoldRequest& request) const;
    std::optional<HeldCartRecord> get_by_id(std::int64_t hold_id) const;
    // The caller's HELD carts of the caller's open shift, oldest first.
    std::vector<ActiveHeldCart> list_active(const UserRef& actor) const;
    // Checks the hold and its stock, rebuilds the cart and hands it to `load` inside the transaction that
    // marks the hold RESUMED. When anything fails once `load` was reached, `rollback` runs before the
    // error propagates, and the hold stays HELD.
    HeldCartResume resume_hold(const UserRef& actor, std::int64_t hold_id, const LoadAction& load,
                               const RollbackAction& rollback) const;
    // `any_owner` (an administrator closing another user's shift) lifts the rule that the hold must be
    // the caller's own; the hold's shift must still be open.
    HeldCartRecord cancel_hold(const UserRef& actor, std::int64_t hold_id, const QString& reason,
                               bool any_owner = false) const;
    // Every hold still held in the shift, whoever made it, oldest first.
    std::vector<ActiveHeldCart> list_held_in_shift(std::int64_t shift_id) const;

    // The lines as they are stored, or the refusal of the first that cannot be: minimums, names, base
    // quantities, duplicates of one product and unit. Absent regular and promoted prices take the price.
    static CartItems normalize_lines(const CartItems& items);
    // "Antrean #" and three digits from `start` up, the first no label of `taken` uses (any case).
    static QString queue_label(std::int64_t start, const QStringList& taken);

  private:
    static std::optional<HeldCartRecord> read_record(Cursor& cursor, std::int64_t hold_id);
    // The shift's held carts, only `user_id`'s when given.
    std::vector<ActiveHeldCart> list_held(std::int64_t shift_id, std::optional<std::int64_t> user_id) const;
};

}  // namespace talvor
