/*
 * Four thin services over the purchasing models, each holding the session user and one model and
 * checking a permission before every delegated call. Suppliers and purchase orders share one view
 * permission and one manage permission. Goods receipts have their own view and create permissions.
 * Cost valuation needs inventory_cost.view and the administrator role. Every write passes the user
 * to the model along with the data.
 */
#include "services/purchasing_service.h"

#include "access/permission_service.h"
#include "utils/errors.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

// kView and kManage serve both SupplierService and PurchaseOrderService, so renaming either one
// changes access to both.
const auto kView = u"purchasing.view";
const auto kManage = u"purchasing.manage";
const auto kReceiptView = u"purchase_receipt.view";
const auto kReceiptCreate = u"purchase_receipt.create";

}  // namespace

// The optional database is moved straight into the model; the service itself keeps only the user.
SupplierService::SupplierService(UserRef current_user, std::optional<Database> db)
    : current_user_(std::move(current_user)), model_(std::move(db)) {}

Supplier SupplierService::create(const SupplierFields& fields, const std::optional<QString>& code) const {
    PermissionService::require(current_user_, kManage);
    return model_.create(fields, code, current_user_);
}

Supplier SupplierService::update(std::int64_t supplier_id, const SupplierFields& fields) const {
    PermissionService::require(current_user_, kManage);
    return model_.update(supplier_id, fields, current_user_);
}

Supplier SupplierService::deactivate(std::int64_t supplier_id) const {
    PermissionService::require(current_user_, kManage);
    return model_.deactivate(supplier_id, current_user_);
}

std::optional<Supplier> SupplierService::get_by_id(std::int64_t supplier_id) const {
    PermissionService::require(current_user_, kView);
    return model_.get_by_id(supplier_id);
}

std::vector<Supplier> SupplierService::list_filtered(const QString& keyword, std::optional<bool> active) const {
    PermissionService::require(current_user_, kView);
    return model_.list_filtered(keyword, active);
}

PurchaseOrderService::PurchaseOrderService(UserRef current_user, std::optional<Database> db)
    : current_user_(std::move(current_user)), model_(std::move(db)) {}

PurchaseOrder PurchaseOrderService::save_draft(const PurchaseOrderDraft& draft) const {
    PermissionService::require(current_user_, kManage);
    return model_.save_draft(draft, current_user_);
}

// The service checks no order state here; the id and the user go straight to the model.
PurchaseOrder PurchaseOrderService::mark_ordered(std::int64_t po_id) const {
    PermissionService::require(current_user_, kManage);
    return model_.mark_ordered(po_id, current_user_);
}

PurchaseOrder PurchaseOrderService::cancel(std::int64_t po_id, const QString& reason) const {
    PermissionService::require(current_user_, kManage);
    return model_.cancel(po_id, reason, current_user_);
}

std::optional<PurchaseOrder> PurchaseOrderService::get_by_id(std::int64_t po_id) const {
    PermissionService::require(current_user_, kView);
    return model_.get_by_id(po_id);
}

std::vector<PurchaseOrder> PurchaseOrderService::list_filtered(const PurchaseOrderFilter& filter) const {
    PermissionService::require(current_user_, kView);
    return model_.list_filtered(filter);
}

PurchaseReceiptService::PurchaseReceiptService(UserRef current_user, std::optional<Database> db)
    : current_user_(std::move(current_user)), model_(std::move(db)) {}

// Receiving needs only purchase_receipt.create, not purchasing.manage, so receiving goods can be
// granted without the right to order them.
PurchaseReceipt PurchaseReceiptService::create_receipt(const PurchaseReceiptRequest& request) const {
    PermissionService::require(current_user_, kReceiptCreate);
    return model_.create_receipt(request, current_user_);
}

std::vector<PurchaseOrder> PurchaseReceiptService::list_receivable_orders() const {
    PermissionService::require(current_user_, kReceiptView);
    return model_.list_receivable_orders();
}

std::optional<PurchaseOrder> PurchaseReceiptService::get_order_for_receipt(std::int64_t po_id) const {
    PermissionService::require(current_user_, kReceiptView);
    return model_.get_order_for_receipt(po_id);
}

std::optional<PurchaseReceipt> PurchaseReceiptService::get_by_id(std::int64_t receipt_id) const {
    PermissionService::require(current_user_, kReceiptView);
    return model_.get_by_id(receipt_id);
}

// limit is passed on unchanged; the default of 100 is set in the declaration.
std::vector<PurchaseReceipt> PurchaseReceiptService::list_history(std::int64_t limit) const {
    PermissionService::require(current_user_, kReceiptView);
    return model_.list_history(limit);
}

PurchaseCostValuationService::PurchaseCostValuationService(UserRef current_user, std::optional<Database> db)
    : current_user_(std::move(current_user)), model_(std::move(db)) {}

// There are two gates, in order. First the cost permission, whose refusal comes from
// PermissionService. Then the role from normalize_user: a user granted inventory_cost.view who is
// not kRoleAdmin still gets PermissionError with kAdminOnlyMessage.
void PurchaseCostValuationService::require_admin() const {
    PermissionService::require(current_user_, u"inventory_cost.view");
    if (PermissionService::normalize_user(current_user_).role != PermissionService::kRoleAdmin)
        throw PermissionError(kAdminOnlyMessage);
}

std::vector<CostValuationRow> PurchaseCostValuationService::list_products(const CostValuationFilter& filter) const {
    require_admin();
    return model_.list_products(filter);
}

CostValuationSummary PurchaseCostValuationService::summary(const CostValuationFilter& filter) const {
    require_admin();
    return model_.summary(filter);
}

// The id check comes after the role gate, so a non-administrator gets the permission error, not
// the product error. Zero and negative ids are refused before the model is asked; the date bounds
// and supplier filter pass through unchanged.
std::vector<CostHistoryEntry> PurchaseCostValuationService::history(std::int64_t product_id,
                                                                    const std::optional<QString>& date_from,
                                                                    const std::optional<QString>& date_to,
                                                                    std::optional<std::int64_t> supplier_id) const {
    require_admin();
    if (product_id <= 0) throw ValueError(u"Produk tidak valid."_s);
    return model_.history(product_id, date_from, date_to, supplier_id);
}

// Even the supplier and category lists used as filter choices sit behind the administrator gate,
// since each public method here calls require_admin first.
std::vector<std::pair<std::int64_t, QString>> PurchaseCostValuationService::suppliers() const {
    require_admin();
    return model_.suppliers();
}

QStringList PurchaseCostValuationService::categories() const {
    require_admin();
    return model_.categories();
}

}  // namespace talvor
