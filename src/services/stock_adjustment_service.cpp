/*
 * Checks permissions and argument ranges for stock counts (opname sessions) and one-off stock
 * adjustments, then hands the work to model_ along with the current user. Every call first passes
 * PermissionService::require with one of four permission names. Writes that change stock,
 * completing a count with a variance and creating an adjustment, also go through
 * consume_if_required. There an admin needs nothing, a kasir must spend a supervisor authorization
 * bound to the operation's context, and any other role is refused. The context is built before the
 * authorization is consumed, so the approval covers exactly that data.
 */
#include "services/stock_adjustment_service.h"

#include <QJsonArray>

#include "access/permission_service.h"
#include "utils/errors.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

// Viewing, creating and correcting draft lines are checked separately: updating and deleting count
// items need kDraftCorrect rather than kCreate.
constexpr QStringView kView = u"stock_count.view";
constexpr QStringView kCreate = u"stock_count.create";
constexpr QStringView kDraftCorrect = u"stock_count.draft_correct";
constexpr QStringView kAdjust = u"stock_adjustment.create";

// Ids must be positive. Zero and negatives are refused with the field's own name in the message,
// e.g. "Produk tidak valid.".
void require_id(std::int64_t value, const QString& name) {
    if (value <= 0) throw ValueError(name + u" tidak valid."_s);
}

// A physical count of zero passes; only negatives are refused.
void require_physical(std::int64_t value) {
    if (value < 0) throw ValueError(u"Stok fisik tidak valid."_s);
}

// True when any item in the context's "items" array has a non-zero qty_delta. A missing array or a
// missing qty_delta counts as no variance, since toArray and toInteger then yield an empty array
// and 0.
bool any_variance(const QJsonObject& context) {
    for (const QJsonValue& item : context.value(u"items"_s).toArray()) {
        if (item.toObject().value(u"qty_delta"_s).toInteger() != 0) return true;
    }
    return false;
}

}  // namespace

StockAdjustmentService::StockAdjustmentService(UserRef current_user,
                                               std::shared_ptr<SupervisorAuthorizationService> authorization,
                                               std::optional<Database> db)
    : current_user_(std::move(current_user)),
      authorization_(authorization ? std::move(authorization)
                                   : std::make_shared<SupervisorAuthorizationService>()),
      model_(std::move(db)) {}

bool StockAdjustmentService::needs_approval() const {
    return PermissionService::normalize_user(current_user_).role == PermissionService::kRoleKasir;
}

std::optional<ApprovalAudit> StockAdjustmentService::consume_if_required(
    const std::optional<SupervisorAuthorization>& authorization, const QJsonObject& context) const {
    const QString role = PermissionService::normalize_user(current_user_).role;
    // Admins pass without spending an approval and get no audit. The role is normalised first, in
    // the same way as in needs_approval().
    if (role == PermissionService::kRoleAdmin) return std::nullopt;
    // Any role other than admin and kasir is refused here, even if it holds the permission the
    // caller already checked.
    if (role != PermissionService::kRoleKasir) throw PermissionError(u"Akses penyesuaian stok ditolak."_s);
    if (!authorization)
        throw PermissionError(u"Penyesuaian stok oleh kasir memerlukan otorisasi supervisor."_s);
    // Consumption is bound to the context and the current user. Its result fills the audit handed
    // to the model, with an empty record_id when none came back.
    const ConsumedSupervisorAuthorization consumed = authorization_->consume(authorization, context, current_user_);
    ApprovalAudit approval;
    approval.value = SupervisorAuthorizationService::success_audit_value(consumed);
    approval.record_type = consumed.record_type;
    approval.record_id = consumed.record_id.value_or(QString());
    return approval;
}

StockCount StockAdjustmentService::create_count() const {
    PermissionService::require(current_user_, kCreate);
    return model_.create_count(current_user_);
}

StockCountItem StockAdjustmentService::save_count_item(std::int64_t count_id, std::int64_t product_id,
                                                       std::int64_t physical_qty, const QString& reason) const {
    PermissionService::require(current_user_, kCreate);
    require_id(count_id, u"Sesi opname"_s);
    require_id(product_id, u"Produk"_s);
    require_physical(physical_qty);
    return model_.save_count_item(count_id, product_id, physical_qty, reason, current_user_);
}

StockCountItem StockAdjustmentService::update_count_item(std::int64_t count_id, std::int64_t product_id,
                                                         std::int64_t physical_qty, const QString& reason) const {
    PermissionService::require(current_user_, kDraftCorrect);
    require_id(count_id, u"Sesi opname"_s);
    require_id(product_id, u"Produk"_s);
    require_physical(physical_qty);
    return model_.update_count_item(count_id, product_id, physical_qty, reason, current_user_);
}

bool StockAdjustmentService::delete_count_item(std::int64_t count_id, std::int64_t product_id) const {
    PermissionService::require(current_user_, kDraftCorrect);
    require_id(count_id, u"Sesi opname"_s);
    require_id(product_id, u"Produk"_s);
    return model_.delete_count_item(count_id, product_id, current_user_);
}

QJsonObject StockAdjustmentService::build_count_context(std::int64_t count_id) const {
    PermissionService::require(current_user_, kCreate);
    require_id(count_id, u"Sesi opname"_s);
    return model_.build_count_context(count_id, current_user_);
}

StockCount StockAdjustmentService::complete_count(std::int64_t count_id,
                                                  const std::optional<SupervisorAuthorization>& authorization) const {
    PermissionService::require(current_user_, kCreate);
    require_id(count_id, u"Sesi opname"_s);
    // A posted or missing session says so before any approval is spent on it.
    const std::optional<StockCount> count = model_.get_count(count_id);
    // A count that is no longer a draft gets the same message as a missing one.
    if (!count || !count->is_draft()) throw ValueError(u"Sesi opname sudah selesai atau tidak ditemukan."_s);
    const QJsonObject context = model_.build_count_context(count_id, current_user_);
    const std::optional<ApprovalAudit> approval =
        any_variance(context) ? consume_if_required(authorization, context) : std::nullopt;
    return model_.complete_count(count_id, current_user_, approval);
}

StockCount StockAdjustmentService::cancel_count(std::int64_t count_id, const QString& reason) const {
    PermissionService::require(current_user_, kCreate);
    require_id(count_id, u"Sesi opname"_s);
    return model_.cancel_count(count_id, reason, current_user_);
}

QJsonObject StockAdjustmentService::build_adjustment_context(std::int64_t product_id, std::int64_t qty_delta,
                                                             const QString& adjustment_type,
                                                             const QString& reason) const {
    PermissionService::require(current_user_, kAdjust);
    require_id(product_id, u"Produk"_s);
    // A zero change is refused before the model is asked, so every adjustment has a variance and
    // create_adjustment always goes through consume_if_required.
    if (qty_delta == 0) throw ValueError(u"Perubahan stok tidak boleh nol."_s);
    return model_.build_adjustment_context(product_id, qty_delta, adjustment_type, reason);
}

StockAdjustment StockAdjustmentService::create_adjustment(std::int64_t product_id, std::int64_t qty_delta,
                                                          const QString& adjustment_type, const QString& reason,
                                                          const std::optional<SupervisorAuthorization>& authorization,
                                                          const std::optional<QString>& request_key) const {
    // Building the context first repeats the permission and argument checks and gives the
    // authorization the exact data it is consumed against.
    const QJsonObject context = build_adjustment_context(product_id, qty_delta, adjustment_type, reason);
    const std::optional<ApprovalAudit> approval = consume_if_required(authorization, context);
    const QJsonObject item = context.value(u"items"_s).toArray().first().toObject();
    AdjustmentRequest request;
    request.product_id = product_id;
    request.qty_delta = qty_delta;
    request.adjustment_type = adjustment_type;
    request.reason = reason;
    request.request_key = request_key;
    // The model receives the quantity before and the unit cost from the same context the approval
    // was consumed against.
    request.expected_before = item.value(u"qty_before"_s).toInteger();
    request.expected_unit_cost = item.value(u"unit_cost_snapshot"_s).toInteger();
    return model_.create_adjustment(request, current_user_, approval);
}

std::vector<StockCount> StockAdjustmentService::list_counts(int limit) const {
    PermissionService::require(current_user_, kView);
    return model_.list_counts(limit);
}

std::vector<StockCountItem> StockAdjustmentService::get_count_items(std::int64_t count_id) const {
    PermissionService::require(current_user_, kView);
    return model_.get_count_items(count_id);
}

std::vector<StockAdjustment> StockAdjustmentService::list_adjustments(const QString& adjustment_type,
                                                                      int limit) const {
    PermissionService::require(current_user_, kView);
    return model_.list_adjustments(adjustment_type, limit);
}

// Accepts only 1 to 15 ASCII digits after trimming, with no sign. So " 42 " gives 42, while "-3",
// "4.5" and "" give nothing. Fifteen digits stay below the 19 digits of the int64 maximum, so
// toLongLong cannot overflow.
std::optional<std::int64_t> StockAdjustmentService::read_physical_qty(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > 15) return std::nullopt;
    for (const QChar c : trimmed) {
        if (c < u'0' || c > u'9') return std::nullopt;
    }
    return trimmed.toLongLong();
}

}  // namespace talvor
