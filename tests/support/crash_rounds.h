#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>

// Runs a writer process again and again and kills it at instants spread over its start-up, its first
// write and a run of writes. The writer prints "attempt <n>" before and "done <n> <id> <replayed>" after
// each write, and "exhausted" when it has nothing left to write; every run starts at the attempt the
// previous one may have been cut off in.
namespace talvor::testing {

struct CrashRounds {
    std::map<std::int64_t, std::int64_t> reported;  // attempt -> id the writer saw committed
    std::int64_t last_attempt = 0;
    int killed = 0;
    bool exhausted = false;
};

// `arguments` gives the writer's arguments for the attempt it starts at. Reports through gtest a writer
// that ended on its own with an error and an attempt that reported two different ids.
CrashRounds run_crash_rounds(const QString& program, const std::function<QStringList(std::int64_t first)>& arguments,
                             int rounds = 30);

}  // namespace talvor::testing
