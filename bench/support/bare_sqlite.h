#pragma once

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QString>
#include <cstdint>
#include <string>

namespace talvor::bench {

// The baseline the benchmarks compare against: SQLite's C API with nothing in between, the
// connection set up as the program sets up its own (WAL, synchronous NORMAL, foreign keys, the
// same busy timeout), statements prepared once and reused.
class BareDatabase {
  public:
    explicit BareDatabase(const QString& path);
    ~BareDatabase();
    BareDatabase(const BareDatabase&) = delete;
    BareDatabase& operator=(const BareDatabase&) = delete;

    sqlite3* handle() const { return db_; }
    // Runs statements without results; aborts the benchmark run on an error.
    void exec(const char* sql) const;

  private:
    sqlite3* db_ = nullptr;
};

class BareStatement {
  public:
    BareStatement(const BareDatabase& db, const char* sql);
    ~BareStatement();
    BareStatement(const BareStatement&) = delete;
    BareStatement& operator=(const BareStatement&) = delete;

    BareStatement& bind(int index, std::int64_t value);
    BareStatement& bind(int index, double value);
    BareStatement& bind(int index, const std::string& utf8);
    BareStatement& bind_null(int index);
    // True while a row is available.
    bool step();
    void reset();
    // Touches every column of the current row the way a reader must (integers, reals, and text
    // pointers with their length) and folds them into a value the optimiser cannot drop.
    std::uint64_t read_row() const;
    // Steps to completion, reading every row; returns the number of rows.
    std::int64_t read_all();
    // Steps a statement without rows to completion.
    void run();

    sqlite3_stmt* handle() const { return statement_; }

  private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* statement_ = nullptr;
};

// Aborts the process with SQLite's message: a baseline that fails measures nothing.
[[noreturn]] void bare_failure(sqlite3* db, const char* what);

// The product page's reads on the seeded shop, bare: the count and the whole catalogue.
void page_reads_bare(benchmark::State& state);

}  // namespace talvor::bench
