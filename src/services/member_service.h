#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "access/user_session.h"
#include "models/cart_item.h"
#include "models/member_model.h"
#include "models/member_point_model.h"

namespace talvor {

// Members for the session that owns the service: reads need `member.read`, writes `member.manage`.
class MemberService {
  public:
    explicit MemberService(UserRef current_user, std::optional<Database> db = std::nullopt);

    const UserRef& current_user() const { return current_user_; }

    std::vector<Member> get_all() const;
    std::optional<Member> get_by_id(std::int64_t member_id) const;
    std::vector<Member> search(const QString& keyword) const;
    std::optional<Member> find_for_cashier(const QString& keyword) const;
    MemberSummary get_summary() const;
    std::optional<MemberActivity> get_activity_summary(std::int64_t member_id) const;

    std::int64_t insert(const MemberFields& fields, std::int64_t points_balance = 0) const;
    void update(std::int64_t member_id, const MemberFields& fields,
                std::optional<std::int64_t> points_balance = std::nullopt) const;
    void remove(std::int64_t member_id) const;

    // Needs `member_points.view`.
    std::vector<PointHistoryEntry> get_point_history(std::int64_t member_id) const;

  private:
    UserRef current_user_;
    MemberModel model_;
    MemberPointModel points_;
};

// Point balances and history for the screens, and the read-only integrity report.
class MemberPointService {
  public:
    explicit MemberPointService(UserRef current_user, std::optional<Database> db = std::nullopt);

    std::int64_t get_balance(std::int64_t member_id) const;
    std::vector<PointHistoryEntry> get_history(std::int64_t member_id) const;
    // The cashier's point figures for the cart (needs `member_points.redeem`): the cart's member-price
    // and promotion claims are checked against the current rules, then the cart is priced with the
    // products' current costs and the policy applied to its profit, `total` and the member's balance.
    // Called with 0 points it gives the balance and the redeem limit. Refusals are ValueError.
    PointPolicy preview_checkout(
        std::int64_t member_id, const CartItems& items, Rupiah total, std::int64_t redeemed_points = 0,
        const std::optional<ManualDiscountRequest>& manual_discount = std::nullopt) const;
    // Needs `audit.view`.
    PointIntegrityReport reconcile() const;

  private:
    UserRef current_user_;
    MemberPointModel model_;
};

}  // namespace talvor
