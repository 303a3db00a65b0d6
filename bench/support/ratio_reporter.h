#pragma once

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace talvor::bench {

// The console report, followed by each measured path as a multiple of its bare SQLite baseline:
// every benchmark named "<group>/<variant>" is compared with "<group>/bare" of the same run. With
// --benchmark_repetitions the medians are compared.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

  private:
    struct Measured {
        std::string name;
        double seconds = 0;  // real time per iteration
        bool median = false;
    };
    void record(const std::string& name, double seconds, bool median);

    std::vector<Measured> measured_;  // in the order the benchmarks ran
};

}  // namespace talvor::bench
