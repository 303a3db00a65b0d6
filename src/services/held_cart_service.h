#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#include "access/user_session.h"
#include "models/held_cart_model.h"

namespace talvor {

// Held carts for the session that owns the service. Every operation needs both `cashier.access` and
// `sale.create`; a hold is only ever seen, resumed or cancelled by its own user in its own open shift,
// except that an administrator may list and cancel the holds of a shift they are closing.
class HeldCartService {
  public:
    explicit HeldCartService(UserRef current_user, std::optional<Database> db = std::nullopt);

    static inline const QString kMemberMessage = QStringLiteral("Data member hold tidak valid.");
    static inline const QString kLabelLengthMessage = QStringLiteral("Label hold maksimal 80 karakter.");
    static inline const QString kCustomerLengthMessage =
        QStringLiteral("Nama pelanggan maksimal 120 karakter.");
    static constexpr int kMaxLabelLength = 80;
    static constexpr int kMaxCustomerNameLength = 120;
    static constexpr int kMaxMemberNameInLabel = 28;

    const UserRef& current_user() const { return current_user_; }

    HeldCartRecord create_hold(const CartItems& items, const QString& label = {},
                               const std::optional<Member>& member = std::nullopt,
                               const QString& customer_name = {},
                               const std::optional<ManualDiscountRequest>& discount = std::nullopt) const;
    std::vector<ActiveHeldCart> list_active() const;
    std::int64_t active_count() const;
    HeldCartResume resume_hold(std::int64_t hold_id, const HeldCartModel::LoadAction& load,
                               const HeldCartModel::RollbackAction& rollback) const;
    // The caller's own hold; an administrator (`shift.close_any`) may cancel another user's hold too,
    // so that an absent cashier's shift can be closed.
    HeldCartRecord cancel_hold(std::int64_t hold_id, const QString& reason) const;
    // Every hold still held in `shift_id`, whoever made it: for closing another user's shift.
    std::vector<ActiveHeldCart> list_held_in_shift(std::int64_t shift_id) const;

    // The quick-hold label: "{HH:MM:SS} · {member} · {n} item" at `now` in the shop's time, the member's
    // name with its blanks collapsed and cut short ("Member" when it has none, "Non-member" without
    // one), n the base units. A label already in `taken` (any case) gets " · #2", " · #3", ….
    static QString automatic_label(const QDateTime& now, const std::optional<Member>& member,
                                   std::int64_t total_item, const QStringList& taken);
    // The same at the clock's now, against the labels of the caller's held carts.
    QString automatic_label(const std::optional<Member>& member, std::int64_t total_item) const;

  private:
    void require() const;

    UserRef current_user_;
    HeldCartModel model_;
};

}  // namespace talvor
