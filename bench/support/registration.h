#pragma once

#include <benchmark/benchmark.h>

#include <string>
#include <utility>

namespace talvor::bench {

// Registers `function`, called with the state and `args`, measured in wall-clock time; the benchmark
// is returned for further settings such as ->Iterations().
template <typename Function, typename... Args>
benchmark::internal::Benchmark* register_real_time(const std::string& name, benchmark::TimeUnit unit,
                                                   Function function, Args&&... args) {
    return benchmark::RegisterBenchmark(name.c_str(), function, std::forward<Args>(args)...)
        ->Unit(unit)
        ->UseRealTime();
}

}  // namespace talvor::bench
