#include "support/bare_sqlite.h"

#include <QFile>
#include <cstdio>
#include <cstdlib>

#include "support/bench_shop.h"
#include "support/catalogue_sql.h"

namespace talvor::bench {

void bare_failure(sqlite3* db, const char* what) {
    std::fprintf(stderr, "bare SQLite baseline failed (%s): %s\n", what,
                 db ? sqlite3_errmsg(db) : "no handle");
    std::abort();
}

BareDatabase::BareDatabase(const QString& path) {
    const QByteArray encoded = QFile::encodeName(path);
    // QFile::encodeName gives the path in the file system's encoding; SQLITE_OPEN_NOMUTEX drops
    // SQLite's per-connection locking, which holds only while the connection stays on one thread.
    if (sqlite3_open_v2(encoded.constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        bare_failure(db_, "open");
    }
    sqlite3_busy_timeout(db_, 5000);
    exec(
        "PRAGMA foreign_keys = ON; PRAGMA recursive_triggers = ON; PRAGMA journal_mode = WAL; "
        "PRAGMA synchronous = NORMAL; PRAGMA busy_timeout = 5000;");
}

BareDatabase::~BareDatabase() {
    sqlite3_close_v2(db_);
}

void BareDatabase::exec(const char* sql) const {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) bare_failure(db_, sql);
}

BareStatement::BareStatement(const BareDatabase& db, const char* sql) : db_(db.handle()) {
    // A length of -1 reads the SQL up to its terminating NUL, and PERSISTENT marks the statement
    // as long-lived, since it is reused across iterations.
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement_, nullptr) != SQLITE_OK)
        bare_failure(db_, sql);
}

BareStatement::~BareStatement() {
    sqlite3_finalize(statement_);
}

BareStatement& BareStatement::bind(int index, std::int64_t value) {
    if (sqlite3_bind_int64(statement_, index, value) != SQLITE_OK) bare_failure(db_, "bind");
    return *this;
}

BareStatement& BareStatement::bind(int index, double value) {
    if (sqlite3_bind_double(statement_, index, value) != SQLITE_OK) bare_failure(db_, "bind");
    return *this;
}

BareStatement& BareStatement::bind(int index, const std::string& utf8) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the string may be destroyed right after the
    // bind.
    if (sqlite3_bind_text(statement_, index, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT) !=
        SQLITE_OK) {
        bare_failure(db_, "bind");
    }
    return *this;
}

BareStatement& BareStatement::bind_null(int index) {
    if (sqlite3_bind_null(statement_, index) != SQLITE_OK) bare_failure(db_, "bind");
    return *this;
}

bool BareStatement::step() {
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW) return true;
    // SQLITE_DONE ends the rows normally; any other code aborts, with the statement's own SQL as
    // the context.
    if (rc != SQLITE_DONE) bare_failure(db_, sqlite3_sql(statement_));
    return false;
}

void BareStatement::reset() {
    sqlite3_reset(statement_);
    // Clearing the bindings after the reset leaves every parameter NULL for the next use.
    sqlite3_clear_bindings(statement_);
}

std::uint64_t BareStatement::read_row() const {
    std::uint64_t fold = 0;
    const int columns = sqlite3_column_count(statement_);
    for (int i = 0; i < columns; ++i) {
        switch (sqlite3_column_type(statement_, i)) {
            case SQLITE_INTEGER:
                fold += static_cast<std::uint64_t>(sqlite3_column_int64(statement_, i));
                break;
            case SQLITE_FLOAT:
                fold += static_cast<std::uint64_t>(sqlite3_column_double(statement_, i));
                break;
            case SQLITE_TEXT:
                // The fold takes the text's address and byte count, not its characters, so the
                // value differs between runs and only keeps the reads from being dropped.
                fold += reinterpret_cast<std::uintptr_t>(sqlite3_column_text(statement_, i)) +
                        static_cast<std::uint64_t>(sqlite3_column_bytes(statement_, i));
                break;
            default:
                break;
        }
    }
    return fold;
}

std::int64_t BareStatement::read_all() {
    std::int64_t rows = 0;
    std::uint64_t fold = 0;
    while (step()) {
        fold += read_row();
        ++rows;
    }
    // Resetting here lets the next iteration step the same prepared statement from its first row.
    reset();
    benchmark::DoNotOptimize(fold);
    return rows;
}

void BareStatement::run() {
    while (step()) {
    }
    reset();
}

void page_reads_bare(benchmark::State& state) {
    // The connection and both statements are set up before the timed loop, so the iterations
    // measure only stepping and reading.
    const BareDatabase db(BenchShop::instance().path());
    BareStatement count(db, catalogue_sql::kCount);
    BareStatement all(db, catalogue_sql::kAll);
    for (auto _ : state) {
        benchmark::DoNotOptimize(count.read_all());
        benchmark::DoNotOptimize(all.read_all());
    }
}

}  // namespace talvor::bench
