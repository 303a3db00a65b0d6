/*
 * Two permission-gated layers over supplier models. SupplierPayableService handles supplier
 * invoices and their payments; SupplierReturnService handles returns to suppliers and the credits
 * they yield. Each method first requires one fixed permission of the session the service was built
 * with, then forwards to its model, passing that session along for writes. A missing permission
 * throws before the model is reached.
 */
#include "services/supplier_ledger_service.h"

#include "access/permission_service.h"

namespace talvor {
namespace {

// Wraps the char16_t literal in a QStringView so call sites can pass u"..." directly. Failure
// behaves as PermissionService::require does.
void require(const UserRef& user, const char16_t* permission) {
    PermissionService::require(user, QStringView(permission));
}

}  // namespace

// The session is moved into the service, and the optional database goes to the model as is.
SupplierPayableService::SupplierPayableService(UserRef current_user, std::optional<Database> db)
    : current_user_(std::move(current_user)), model_(std::move(db)) {}

// Writes pass current_user_ to the model; reads pass only their filters.
SupplierInvoice SupplierPayableService::create_invoice(const SupplierInvoiceRequest& request) const {
    require(current_user_, u"supplier_payable.create");
    return model_.create_invoice(request, current_user_);
}

SupplierPayment SupplierPayableService::pay_invoice(const SupplierPaymentRequest& request) const {
    require(current_user_, u"supplier_payable.pay");
    return model_.pay_invoice(request, current_user_);
}

// Each read in this service needs supplier_payable.view, whatever its filter.
std::vector<BillableReceipt> SupplierPayableService::list_unbilled_receipts(std::optional<std::int64_t> supplier_id) const {
    require(current_user_, u"supplier_payable.view");
    return model_.list_unbilled_receipts(supplier_id);
}

std::vector<SupplierInvoice> SupplierPayableService::list_invoices(std::optional<std::int64_t> supplier_id,
                                                                   const std::optional<QString>& status) const {
    require(current_user_, u"supplier_payable.view");
    return model_.list_invoices(supplier_id, status);
}

std::optional<SupplierInvoice> SupplierPayableService::get_invoice(std::int64_t invoice_id) const {
    require(current_user_, u"supplier_payable.view");
    return model_.get_invoice(invoice_id);
}

SupplierPayablesSummary SupplierPayableService::summary(std::optional<std::int64_t> supplier_id) const {
    require(current_user_, u"supplier_payable.view");
    return model_.summary(supplier_id);
}

SupplierReturnService::SupplierReturnService(UserRef current_user, std::optional<Database> db)
    : current_user_(std::move(current_user)), model_(std::move(db)) {}

SupplierReturn SupplierReturnService::create_draft(const SupplierReturnDraft& draft) const {
    require(current_user_, u"supplier_return.create");
    return model_.create_draft(draft, current_user_);
}

// request_key reaches the model unchanged, together with the session.
SupplierReturn SupplierReturnService::complete_return(std::int64_t return_id,
                                                      const std::optional<QString>& request_key) const {
    require(current_user_, u"supplier_return.complete");
    return model_.complete_return(return_id, request_key, current_user_);
}

// Cancelling needs only the create permission, not the complete permission, so a user who may
// draft may also cancel.
SupplierReturn SupplierReturnService::cancel_return(std::int64_t return_id, const QString& reason) const {
    require(current_user_, u"supplier_return.create");
    return model_.cancel_return(return_id, reason, current_user_);
}

// Applying a credit needs its own supplier_credit.apply permission, while viewing credits needs
// supplier_return.view.
SupplierCredit SupplierReturnService::apply_credit(std::int64_t credit_id, std::int64_t invoice_id, Rupiah amount,
                                                   const std::optional<QString>& request_key) const {
    require(current_user_, u"supplier_credit.apply");
    return model_.apply_credit(credit_id, invoice_id, amount, request_key, current_user_);
}

std::vector<BillableReceipt> SupplierReturnService::list_receipts(std::optional<std::int64_t> supplier_id) const {
    require(current_user_, u"supplier_return.view");
    return model_.list_receipts(supplier_id);
}

std::vector<ReturnableItem> SupplierReturnService::list_returnable_items(std::int64_t receipt_id) const {
    require(current_user_, u"supplier_return.view");
    return model_.list_returnable_items(receipt_id);
}

std::optional<SupplierReturn> SupplierReturnService::get_return(std::int64_t return_id) const {
    require(current_user_, u"supplier_return.view");
    return model_.get_return(return_id);
}

std::vector<SupplierReturn> SupplierReturnService::list_returns() const {
    require(current_user_, u"supplier_return.view");
    return model_.list_returns();
}

std::optional<SupplierCredit> SupplierReturnService::get_credit(std::int64_t credit_id) const {
    require(current_user_, u"supplier_return.view");
    return model_.get_credit(credit_id);
}

// allocatable_only is passed through to the model, which does the filtering.
std::vector<SupplierCredit> SupplierReturnService::list_credits(bool allocatable_only) const {
    require(current_user_, u"supplier_return.view");
    return model_.list_credits(allocatable_only);
}

// Open invoices are listed under the return view permission, not the payable one.
std::vector<SupplierInvoice> SupplierReturnService::list_open_invoices(std::int64_t supplier_id) const {
    require(current_user_, u"supplier_return.view");
    return model_.list_open_invoices(supplier_id);
}

}  // namespace talvor
