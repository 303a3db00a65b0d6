#include "services/data_check_service.h"

#include "access/permission_service.h"
#include "database/connection.h"
#include "services/startup_verification.h"

namespace talvor {

DataCheckService::DataCheckService(UserRef current_user, std::optional<Database> db)
    : current_user_(std::move(current_user)), db_(std::move(db)) {}

std::vector<LedgerDisagreement> DataCheckService::check_ledgers() const {
    // Database maintenance belongs with backup and restore.
    PermissionService::require(current_user_, u"backup.manage");
    return LedgerCheckModel(db_).run();
}

DataCheckService::Check DataCheckService::background_check() const {
    PermissionService::require(current_user_, u"backup.manage");
    const QString path = (db_ ? *db_ : Database()).connection()->path();
    return [path] {
        const std::shared_ptr<Connection> connection = open_reading_connection(path);
        std::vector<LedgerDisagreement> found;
        {
            const Cursor cursor(connection);
            found = LedgerCheckModel::run(cursor);
        }
        connection->close();
        return found;
    };
}

}  // namespace talvor
