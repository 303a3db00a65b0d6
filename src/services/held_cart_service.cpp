/*
 * Checks the session's rights and the caller's input before each held-cart operation, then
 * delegates storage to HeldCartModel with the current user. Every instance operation passes
 * through require(). active_count and the member-aware automatic_label go through list_active, so
 * they inherit its checks. The static label builder is pure: it takes the clock and the taken
 * labels as arguments, and the instance overload supplies them.
 */
#include "services/held_cart_service.h"

#include <QSet>

#include "access/permission_service.h"
#include "utils/time_utils.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {

HeldCartService::HeldCartService(UserRef current_user, std::optional<Database> db)
    : current_user_(std::move(current_user)), model_(std::move(db)) {}

void HeldCartService::require() const {
    PermissionService::require(current_user_, u"cashier.access");
    PermissionService::require(current_user_, u"sale.create");
}

HeldCartRecord HeldCartService::create_hold(const CartItems& items, const QString& label,
                                            const std::optional<Member>& member, const QString& customer_name,
                                            const std::optional<ManualDiscountRequest>& discount) const {
    require();
    // A member with a non-positive id is refused, but no member at all is accepted. Lengths are
    // measured after trimming, so outer blanks never count against the limits, and the trimmed
    // text is what the model stores.
    if (member && member->id <= 0) throw ValueError(kMemberMessage);
    const QString trimmed_label = label.trimmed();
    if (trimmed_label.size() > kMaxLabelLength) throw ValueError(kLabelLengthMessage);
    const QString trimmed_customer = customer_name.trimmed();
    if (trimmed_customer.size() > kMaxCustomerNameLength) throw ValueError(kCustomerLengthMessage);
    return model_.create_hold(current_user_,
                              HoldRequest{items, trimmed_label, member, trimmed_customer, discount});
}

std::vector<ActiveHeldCart> HeldCartService::list_active() const {
    require();
    return model_.list_active(current_user_);
}

std::int64_t HeldCartService::active_count() const {
    return static_cast<std::int64_t>(list_active().size());
}

HeldCartResume HeldCartService::resume_hold(std::int64_t hold_id, const HeldCartModel::LoadAction& load,
                                            const HeldCartModel::RollbackAction& rollback) const {
    require();
    return model_.resume_hold(current_user_, hold_id, load, rollback);
}

HeldCartRecord HeldCartService::cancel_hold(std::int64_t hold_id, const QString& reason) const {
    require();
    const QString text = reason.trimmed();
    if (text.isEmpty()) throw ValueError(HeldCartModel::kReasonRequiredMessage);
    if (text.size() > HeldCartModel::kMaxReasonLength) throw ValueError(HeldCartModel::kReasonTooLongMessage);
    // Without `shift.close_any` the model is told false, leaving the caller to cancel only what
    // the model treats as their own.
    const bool any_owner = PermissionService::has_permission(current_user_, u"shift.close_any");
    return model_.cancel_hold(current_user_, hold_id, text, any_owner);
}

std::vector<ActiveHeldCart> HeldCartService::list_held_in_shift(std::int64_t shift_id) const {
    require();
    PermissionService::require(current_user_, u"shift.close_any");
    return model_.list_held_in_shift(shift_id);
}

QString HeldCartService::automatic_label(const QDateTime& now, const std::optional<Member>& member,
                                         std::int64_t total_item, const QStringList& taken) {
    QString who = u"Non-member"_s;
    if (member) {
        who = member->name.simplified().left(kMaxMemberNameInLabel);
        if (who.isEmpty()) who = u"Member"_s;
    }
    // Converted through UTC to the fixed shop offset, so the label's time depends neither on the
    // computer's zone nor on the QDateTime's own time spec.
    const QDateTime local = now.toUTC().toOffsetFromUtc(kLocalOffsetSeconds);
    const QString base =
        u"%1 · %2 · %3 item"_s.arg(local.toString(u"HH:mm:ss"_s), who, QString::number(total_item));
    QSet<QString> used;
    for (const QString& label : taken)
        used.insert(label.toLower());
    QString label = base;
    // Comparison is case-folded. With "10:15:00 · Non-member · 3 item" and its " · #2" form both
    // taken, the loop tries the base, then #2, and returns the " · #3" form.
    for (int number = 2; used.contains(label.toLower()); ++number)
        label = base + u" · #"_s + QString::number(number);
    return label;
}

QString HeldCartService::automatic_label(const std::optional<Member>& member, std::int64_t total_item) const {
    QStringList taken;
    for (const ActiveHeldCart& hold : list_active())
        taken << hold.label;
    return automatic_label(utc_now(), member, total_item, taken);
}

}  // namespace talvor
