#include "services/data_check_service.h"

#include "access/permission_service.h"

namespace talvor {

DataCheckService::DataCheckService(UserRef current_user, std::optional<Database> db)
    : current_user_(std::move(current_user)), db_(std::move(db)) {}

std::vector<LedgerDisagreement> DataCheckService::check_ledgers() const {
    // Database maintenance belongs with backup and restore.
    PermissionService::require(current_user_, u"backup.manage");
    return LedgerCheckModel(db_).run();
}

}  // namespace talvor
