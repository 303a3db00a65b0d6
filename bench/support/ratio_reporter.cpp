/*
 * Extends the console report with a table that sets each benchmark beside the "bare" variant of
 * its group. ReportRuns prints as usual, then reduces each run to a plain name and seconds per
 * iteration and passes it to record. record keeps one entry per name, in the order first seen.
 * Finalize prints the console footer, collects the bare time of each group and prints a ratio line
 * for every other entry whose group has one.
 */
#include "support/ratio_reporter.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace talvor::bench {
namespace {

constexpr const char* kBaseline = "bare";

// Everything before the last slash: "catalogue/bare" gives "catalogue", and a name without a slash
// gives an empty group.
std::string group_of(const std::string& name) {
    const auto slash = name.rfind('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash);
}

std::string variant_of(const std::string& name) {
    const auto slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// Google Benchmark appends settings such as "/iterations:3" and "/real_time" to a run's name.
std::string plain_name(const std::string& name) {
    static const char* const kSettings[] = {
        "iterations:", "repeats:", "min_time:", "threads:", "real_time", "manual_time", "process_time"};
    std::string plain;
    std::size_t start = 0;
    // Splits on every slash and keeps only segments that start with none of the prefixes:
    // "catalogue/bare/iterations:3/real_time" becomes "catalogue/bare".
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find('/', start), name.size());
        const std::string segment = name.substr(start, end - start);
        bool setting = false;
        for (const char* prefix : kSettings)
            setting = setting || segment.rfind(prefix, 0) == 0;
        if (!setting) plain += (plain.empty() ? "" : "/") + segment;
        start = end + 1;
    }
    return plain;
}

// Examples: 2.5 prints "2.50 s", 0.0042 prints "4.2 ms" and 0.0000031 prints "3.10 us".
std::string readable(double seconds) {
    char text[32];
    if (seconds >= 1.0) {
        std::snprintf(text, sizeof text, "%.2f s", seconds);
    } else if (seconds >= 1e-3) {
        std::snprintf(text, sizeof text, "%.1f ms", seconds * 1e3);
    } else {
        std::snprintf(text, sizeof text, "%.2f us", seconds * 1e6);
    }
    return text;
}

}  // namespace

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        if (run.error_occurred) continue;
        // Only single iterations and, with repetitions, the median aggregate are kept; mean,
        // stddev and any other aggregate are skipped.
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        if (run.run_type != Run::RT_Iteration && !median) continue;
        // The adjusted time is in the run's own unit, and dividing by that unit's multiplier gives
        // seconds: 4.2 in milliseconds becomes 0.0042.
        const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        record(plain_name(run.run_name.str()), seconds, median);
    }
}

void RatioReporter::record(const std::string& name, double seconds, bool median) {
    // Repetitions report the same name several times; this scan keeps a single entry per name, so
    // the table prints each benchmark once.
    for (Measured& known : measured_) {
        if (known.name != name) continue;
        // A median, once there, stands for all the repetitions.
        if (median || !known.median) known = {name, seconds, median};
        return;
    }
    measured_.push_back({name, seconds, median});
}

void RatioReporter::Finalize() {
    ConsoleReporter::Finalize();
    std::map<std::string, double> baselines;
    for (const Measured& run : measured_) {
        if (variant_of(run.name) == kBaseline) baselines[group_of(run.name)] = run.seconds;
    }
    // With no bare baseline in any group, the extra table is not printed.
    if (baselines.empty()) return;
    std::printf("\nCompared with the bare SQLite baseline (real time per iteration)\n");
    std::printf("%-52s %12s %12s %8s\n", "benchmark", "time", "bare", "ratio");
    for (const Measured& run : measured_) {
        const auto baseline = baselines.find(group_of(run.name));
        if (baseline == baselines.end() || variant_of(run.name) == kBaseline) continue;
        // The ratio is time over bare time: 6 us against 2 us prints 3.00x.
        std::printf("%-52s %12s %12s %7.2fx\n", run.name.c_str(), readable(run.seconds).c_str(),
                    readable(baseline->second).c_str(), run.seconds / baseline->second);
    }
    std::fflush(stdout);
}

}  // namespace talvor::bench
