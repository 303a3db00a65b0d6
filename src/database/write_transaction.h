#pragma once

#include <QString>

namespace talvor {

class Cursor;

// How the outer transaction starts.
enum class TransactionBehaviour {
    // BEGIN IMMEDIATE: the write lock is taken before the first read, so a read, a check and a write form
    // one step. Every write.
    Immediate,
    // BEGIN DEFERRED: no lock until the first read, which fixes a snapshot that later reads share; other
    // connections keep writing. For a consistent read (a backup copy, a replay look-up), never to write.
    Deferred,
};

// The one way to write, and to read several statements as one snapshot. At the outer level it opens a
// transaction on the cursor's connection with the given behaviour; inside a transaction that is already
// open it becomes a savepoint with a name of its own, so writers compose: a checkout runs the stock ledger,
// the cash book, the point ledger and the audit writer in one transaction, and a writer that fails undoes
// exactly its own work. commit() ends it (COMMIT or RELEASE); destruction without commit() rolls it back.
// Nothing else commits: the cursor keeps its transaction statements private.
class WriteTransaction {
  public:
    explicit WriteTransaction(Cursor& cursor,
                              TransactionBehaviour behaviour = TransactionBehaviour::Immediate);
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;

    void commit();
    // Undoes the work now, for a writer that refuses after it started writing.
    void rollback();

    bool nested() const { return !savepoint_.isEmpty(); }

  private:
    void undo() noexcept;

    Cursor& cursor_;
    QString savepoint_;  // empty at the outer level
    bool open_ = true;
};

// Writers that take the caller's cursor never commit and must run inside the caller's transaction. Calling
// one outside a transaction is a programming error, not a user's: it throws std::logic_error naming the
// writer.
void require_transaction(const Cursor& cursor, const char* writer);

}  // namespace talvor
