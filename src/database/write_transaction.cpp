#include "database/write_transaction.h"

#include <atomic>
#include <stdexcept>
#include <string>

#include "database/connection.h"

namespace talvor {
namespace {

QString next_savepoint_name() {
    static std::atomic<std::uint64_t> counter{0};
    return QStringLiteral("write_%1").arg(counter.fetch_add(1, std::memory_order_relaxed) + 1);
}

}  // namespace

WriteTransaction::WriteTransaction(Cursor& cursor, TransactionBehaviour behaviour) : cursor_(cursor) {
    if (cursor_.in_transaction()) {
        savepoint_ = next_savepoint_name();
        cursor_.control(QStringLiteral("SAVEPOINT ") + savepoint_);
    } else {
        cursor_.control(behaviour == TransactionBehaviour::Immediate ? QStringLiteral("BEGIN IMMEDIATE")
                                                                     : QStringLiteral("BEGIN DEFERRED"));
    }
}

WriteTransaction::~WriteTransaction() {
    if (open_) undo();
}

void WriteTransaction::commit() {
    if (!open_) throw std::logic_error("write transaction committed after it ended");
    // Whatever happens next, this guard is done: a failed COMMIT is rolled back by the caller's
    // unwinding through the outer guard or by SQLite itself.
    open_ = false;
    if (nested()) {
        cursor_.control(QStringLiteral("RELEASE ") + savepoint_);
    } else {
        try {
            cursor_.control(QStringLiteral("COMMIT"));
        } catch (...) {
            undo();
            throw;
        }
    }
}

void WriteTransaction::rollback() {
    if (!open_) return;
    open_ = false;
    undo();
}

void WriteTransaction::undo() noexcept {
    try {
        if (!cursor_.in_transaction()) return;  // SQLite already rolled the whole transaction back
        if (nested()) {
            cursor_.control(QStringLiteral("ROLLBACK TO ") + savepoint_);
            cursor_.control(QStringLiteral("RELEASE ") + savepoint_);
        } else {
            cursor_.control(QStringLiteral("ROLLBACK"));
        }
    } catch (...) {
        // The connection is closed or SQLite ended the transaction itself: nothing is left to undo.
    }
}

void require_transaction(const Cursor& cursor, const char* writer) {
    if (!cursor.in_transaction()) {
        throw std::logic_error(std::string(writer) +
                               " writes on the caller's cursor and needs an open transaction");
    }
}

}  // namespace talvor
