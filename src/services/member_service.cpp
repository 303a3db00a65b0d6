/*
 * Puts permission checks in front of the member and point models. Each method calls `require` with
 * one permission and then forwards to its model, and writes also pass the session user along.
 * MemberService reads with member.read, writes with member.manage and shows point history with
 * member_points.view. For that history it uses a point model built on its member model's database.
 * MemberPointService holds its own point model: balance and history need member_points.view and
 * the integrity report needs audit.view.
 */
#include "services/member_service.h"

#include "access/permission_service.h"

namespace talvor {
namespace {

constexpr QStringView kRead = u"member.read";
constexpr QStringView kManage = u"member.manage";
constexpr QStringView kPointsView = u"member_points.view";

}  // namespace

// `points_` takes `model_.db()`, which relies on `model_` being declared before `points_`; it is.
MemberService::MemberService(UserRef current_user, std::optional<Database> db)
    : current_user_(std::move(current_user)), model_(db), points_(model_.db()) {}

std::vector<Member> MemberService::get_all() const {
    PermissionService::require(current_user_, kRead);
    return model_.get_all();
}

std::optional<Member> MemberService::get_by_id(std::int64_t member_id) const {
    PermissionService::require(current_user_, kRead);
    return model_.get_by_id(member_id);
}

std::vector<Member> MemberService::search(const QString& keyword) const {
    PermissionService::require(current_user_, kRead);
    return model_.search(keyword);
}

std::optional<Member> MemberService::find_for_cashier(const QString& keyword) const {
    PermissionService::require(current_user_, kRead);
    return model_.find_for_cashier(keyword);
}

MemberSummary MemberService::get_summary() const {
    PermissionService::require(current_user_, kRead);
    return model_.get_summary();
}

std::optional<MemberActivity> MemberService::get_activity_summary(std::int64_t member_id) const {
    PermissionService::require(current_user_, kRead);
    return model_.get_activity_summary(member_id);
}

// Unlike the reads, writes hand the session user to the model.
std::int64_t MemberService::insert(const MemberFields& fields, std::int64_t points_balance) const {
    PermissionService::require(current_user_, kManage);
    return model_.insert(fields, points_balance, current_user_);
}

void MemberService::update(std::int64_t member_id, const MemberFields& fields,
                           std::optional<std::int64_t> points_balance) const {
    PermissionService::require(current_user_, kManage);
    model_.update(member_id, fields, points_balance, current_user_);
}

void MemberService::remove(std::int64_t member_id) const {
    PermissionService::require(current_user_, kManage);
    model_.remove(member_id, current_user_);
}

// This needs member_points.view, not member.read, so a user who holds only member.read can list
// members but cannot see their point history.
std::vector<PointHistoryEntry> MemberService::get_point_history(std::int64_t member_id) const {
    PermissionService::require(current_user_, kPointsView);
    return points_.history(member_id);
}

MemberPointService::MemberPointService(UserRef current_user, std::optional<Database> db)
    : current_user_(std::move(current_user)), model_(db) {}

std::int64_t MemberPointService::get_balance(std::int64_t member_id) const {
    PermissionService::require(current_user_, kPointsView);
    return model_.balance(member_id);
}

std::vector<PointHistoryEntry> MemberPointService::get_history(std::int64_t member_id) const {
    PermissionService::require(current_user_, kPointsView);
    return model_.history(member_id);
}

// The report is guarded by audit.view rather than by any point permission.
PointIntegrityReport MemberPointService::reconcile() const {
    PermissionService::require(current_user_, u"audit.view");
    return model_.reconcile();
}

}  // namespace talvor
