#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "access/user_session.h"
#include "database/database.h"
#include "models/ledger_check_model.h"

namespace talvor {

// "Periksa Data": whether every running figure (stock, member points, sale payments, shift cash) is
// still explained by its ledger. Administrators only; reads, never repairs.
class DataCheckService {
  public:
    explicit DataCheckService(UserRef current_user, std::optional<Database> db = std::nullopt);

    // Every disagreement found, stock first; empty when the data agrees.
    std::vector<LedgerDisagreement> check_ledgers() const;

    using Check = std::function<std::vector<LedgerDisagreement>()>;
    // The same check as a job for a thread beside the interface. The right is checked now, on the
    // caller's thread; the job reads through a read-only connection of its own to the shop's file, so
    // it never waits for a sale nor holds one up. It throws as check_ledgers() does.
    Check background_check() const;
    // Stops every background check still reading (each then throws OperationCancelled) and returns once
    // their connections are closed: a restore must not swap the file under a reader.
    static void stop_all();

  private:
    UserRef current_user_;
    std::optional<Database> db_;
};

}  // namespace talvor
