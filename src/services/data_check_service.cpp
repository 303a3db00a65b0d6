#include "services/data_check_service.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <set>

#include "access/permission_service.h"
#include "database/connection.h"
#include "database/sqlite_copy.h"
#include "services/startup_verification.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

// The connections of the background checks now reading, so a restore can interrupt them.
struct RunningChecks {
    std::mutex mutex;
    std::condition_variable ended;
    std::set<std::shared_ptr<Connection>> open;
    std::uint64_t stops = 0;  // how many stop_all calls have begun
};

RunningChecks& running() {
    static RunningChecks checks;
    return checks;
}

// A check's read-only connection, entered from when the check is made until it ends, so a stop that
// begins before the check's thread has even started still finds it.
class RunningCheck {
  public:
    explicit RunningCheck(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {
        RunningChecks& checks = running();
        std::lock_guard lock(checks.mutex);
        checks.open.insert(connection_);
        stops_seen_ = checks.stops;
    }
    ~RunningCheck() { end(); }
    RunningCheck(const RunningCheck&) = delete;
    RunningCheck& operator=(const RunningCheck&) = delete;

    const std::shared_ptr<Connection>& connection() const { return connection_; }

    // True when a stop began after this check was made.
    bool stopped() const {
        RunningChecks& checks = running();
        std::lock_guard lock(checks.mutex);
        return checks.stops != stops_seen_;
    }

    // Closes the connection and leaves the register; under the lock, so stop_all never interrupts a
    // handle being closed.
    void end() {
        RunningChecks& checks = running();
        std::lock_guard lock(checks.mutex);
        connection_->close();
        checks.open.erase(connection_);
        checks.ended.notify_all();
    }

  private:
    std::shared_ptr<Connection> connection_;
    std::uint64_t stops_seen_ = 0;
};

}  // namespace

DataCheckService::DataCheckService(UserRef current_user, std::optional<Database> db)
    : current_user_(std::move(current_user)), db_(std::move(db)) {}

namespace {

// The file's own verdict (the one the start-up check, backups and restore reach) comes first; the
// ledgers are read only from a sound file.
std::vector<LedgerDisagreement> check_file_and_ledgers(Cursor& cursor, const std::atomic<bool>* cancel) {
    const DatabaseVerdict verdict = judge_database(cursor, cancel);
    if (!verdict.sound()) return {LedgerDisagreement{u"DATABASE"_s, 0, 0, 0, verdict.message()}};
    return LedgerCheckModel::run(cursor);
}

}  // namespace

std::vector<LedgerDisagreement> DataCheckService::check_ledgers() const {
    // Database maintenance belongs with backup and restore.
    PermissionService::require(current_user_, u"backup.manage");
    const Database db = db_ ? *db_ : Database();
    return check_file_and_ledgers(db.cursor(), nullptr);
}

DataCheckService::Check DataCheckService::background_check() const {
    PermissionService::require(current_user_, u"backup.manage");
    const QString path = (db_ ? *db_ : Database()).connection()->path();
    // Opened here, on the caller's thread, so it is registered before the job's thread starts.
    const auto check = std::make_shared<RunningCheck>(open_reading_connection(path));
    return [check] {
        std::vector<LedgerDisagreement> found;
        std::exception_ptr failure;
        try {
            if (!check->stopped()) {
                Cursor cursor(check->connection());
                found = check_file_and_ledgers(cursor, nullptr);
            }
        } catch (...) {
            failure = std::current_exception();
        }
        // Ended here, not when the job is dropped: a waiting stop_all goes on as soon as the reading ends.
        const bool stopped = check->stopped();
        check->end();
        if (stopped) throw OperationCancelled(u"Pemeriksaan data dihentikan."_s);
        if (failure) std::rethrow_exception(failure);
        return found;
    };
}

void DataCheckService::stop_all() {
    RunningChecks& checks = running();
    std::unique_lock lock(checks.mutex);
    ++checks.stops;
    // A check that entered after the interrupt is interrupted on the next round.
    while (!checks.open.empty()) {
        for (const std::shared_ptr<Connection>& connection : checks.open) {
            connection->interrupt();
        }
        checks.ended.wait_for(lock, std::chrono::milliseconds(50));
    }
}

}  // namespace talvor
