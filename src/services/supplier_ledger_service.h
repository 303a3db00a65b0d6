/*
 * Two services for the supplier side of purchasing: one records supplier invoices against receipts
 * and pays them, the other drafts, completes or cancels returns and applies the resulting credits
 * to invoices. Each pairs the session it was built with and a model constructed from an optional
 * database connection. Every public call is a const method, so a single instance serves the whole
 * life of the page holding it. The model types are declared in the included model headers.
 */
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "access/user_session.h"
#include "models/supplier_ledger.h"
#include "models/supplier_payable_model.h"
#include "models/supplier_return_model.h"

namespace talvor {

// Supplier invoices and payments: `supplier_payable.create`, `.pay` or `.view`.
class SupplierPayableService {
  public:
    // The session and connection are fixed for the instance's life; a different user needs a new
    // service.
    explicit SupplierPayableService(UserRef current_user, std::optional<Database> db = std::nullopt);

    SupplierInvoice create_invoice(const SupplierInvoiceRequest& request) const;
    SupplierPayment pay_invoice(const SupplierPaymentRequest& request) const;
    std::vector<BillableReceipt> list_unbilled_receipts(std::optional<std::int64_t> supplier_id = {}) const;
    std::vector<SupplierInvoice> list_invoices(std::optional<std::int64_t> supplier_id = {},
                                               const std::optional<QString>& status = {}) const;
    std::optional<SupplierInvoice> get_invoice(std::int64_t invoice_id) const;
    SupplierPayablesSummary summary(std::optional<std::int64_t> supplier_id = {}) const;

  private:
    // The session every call is checked against.
    UserRef current_user_;
    // The model the service's calls are handed to.
    SupplierPayableModel model_;
};

// Supplier returns and credit notes: `supplier_return.create`, `.complete`, `.view` and
// `supplier_credit.apply`.
class SupplierReturnService {
  public:
    // Takes the same session and optional connection as the payable service.
    explicit SupplierReturnService(UserRef current_user, std::optional<Database> db = std::nullopt);

    SupplierReturn create_draft(const SupplierReturnDraft& draft) const;
    // The optional request_key is passed with the completion; absent by default.
    SupplierReturn complete_return(std::int64_t return_id, const std::optional<QString>& request_key = {}) const;
    SupplierReturn cancel_return(std::int64_t return_id, const QString& reason) const;
    // The amount is in Rupiah, the same unit the invoice is kept in.
    SupplierCredit apply_credit(std::int64_t credit_id, std::int64_t invoice_id, Rupiah amount,
                                const std::optional<QString>& request_key = {}) const;
    std::vector<BillableReceipt> list_receipts(std::optional<std::int64_t> supplier_id = {}) const;
    std::vector<ReturnableItem> list_returnable_items(std::int64_t receipt_id) const;
    std::optional<SupplierReturn> get_return(std::int64_t return_id) const;
    std::vector<SupplierReturn> list_returns() const;
    std::optional<SupplierCredit> get_credit(std::int64_t credit_id) const;
    // Lists every credit by default; true narrows the list to allocatable credits.
    std::vector<SupplierCredit> list_credits(bool allocatable_only = false) const;
    std::vector<SupplierInvoice> list_open_invoices(std::int64_t supplier_id) const;

  private:
    // The session every call is checked against.
    UserRef current_user_;
    // The model the service's calls are handed to.
    SupplierReturnModel model_;
};

}  // namespace talvor
