/*
 * Read-only access to past sales: lists, keyword search and one sale's header, lines and payments.
 * Each method checks the one view permission against the session held by the service before it
 * asks the model, so the check is repeated on every call rather than once at construction.
 */
#include "services/transaction_history_service.h"

#include "access/permission_service.h"

namespace talvor {
namespace {

// The single permission behind every read in this file.
constexpr QStringView kView = u"transaction.view";

}  // namespace

// The connection is moved into the model; the service keeps no other handle to it.
TransactionHistoryService::TransactionHistoryService(UserRef current_user, std::optional<Database> db)
    : current_user_(std::move(current_user)), model_(std::move(db)) {}

std::vector<SaleHistoryRow> TransactionHistoryService::list_filtered(const SaleHistoryFilter& filter) const {
    // The check comes first, so a session without the permission gets the thrown refusal and the
    // model is never queried.
    PermissionService::require(current_user_, kView);
    return model_.list_filtered(filter);
}

std::vector<SaleHistoryRow> TransactionHistoryService::get_all() const {
    PermissionService::require(current_user_, kView);
    return model_.get_all();
}

std::vector<SaleHistoryRow> TransactionHistoryService::search(const QString& keyword) const {
    PermissionService::require(current_user_, kView);
    return model_.search(keyword);
}

// Absent when the model finds no header for the id.
std::optional<SaleHeader> TransactionHistoryService::get_header(std::int64_t transaction_id) const {
    PermissionService::require(current_user_, kView);
    return model_.get_header(transaction_id);
}

std::vector<SaleDetailLine> TransactionHistoryService::get_detail(std::int64_t transaction_id) const {
    PermissionService::require(current_user_, kView);
    return model_.get_detail(transaction_id);
}

std::vector<SalePayment> TransactionHistoryService::get_payments(std::int64_t transaction_id) const {
    PermissionService::require(current_user_, kView);
    return model_.get_payments(transaction_id);
}

}  // namespace talvor
