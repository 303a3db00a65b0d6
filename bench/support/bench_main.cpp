// Shared main of the benchmark programs. Besides Google Benchmark's own flags (--benchmark_filter,
// --benchmark_out, ...) it takes:
//   --products=N   size of the seeded shop (default 100000)
//   --seed=N       seed of the demo seeder (default 42)
//   --members=N, --days=N, --sales-per-day=N   members and a sales history in the seeded shop (default 0)
//   --shop=DIR     keep the seeded shop in DIR and reuse it on the next run with the same settings

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>

#include "access/user_session.h"
#include "support/bench_shop.h"
#include "support/ratio_reporter.h"

namespace {

// Takes "--name=value" out of argv; returns the value or nullptr.
const char* take_flag(int& argc, char** argv, const char* name) {
    const std::size_t length = std::strlen(name);
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], name, length) == 0 && argv[i][length] == '=') {
            const char* value = argv[i] + length + 1;
            for (int j = i; j + 1 < argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            return value;
        }
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    talvor::bench::ShopSettings settings;
    if (const char* value = take_flag(argc, argv, "--products")) settings.products = std::atoll(value);
    if (const char* value = take_flag(argc, argv, "--seed"))
        settings.seed = std::strtoull(value, nullptr, 10);
    if (const char* value = take_flag(argc, argv, "--members")) settings.members = std::atoll(value);
    if (const char* value = take_flag(argc, argv, "--days")) settings.days = std::atoll(value);
    if (const char* value = take_flag(argc, argv, "--sales-per-day"))
        settings.sales_per_day = std::atoll(value);
    if (const char* value = take_flag(argc, argv, "--shop"))
        settings.keep_dir = QString::fromLocal8Bit(value);
    if (settings.products < 1) {
        std::fprintf(stderr, "--products needs a whole number of at least 1\n");
        return 1;
    }
    talvor::bench::BenchShop::configure(settings);

    // Whatever the program writes besides the shop (logs, exports) stays in a temporary folder.
    QTemporaryDir environment;
    QDir(environment.path()).mkpath(QStringLiteral("LocalAppData"));
    QDir(environment.path()).mkpath(QStringLiteral("Profile"));
    qputenv("LOCALAPPDATA", QDir(environment.path()).filePath(QStringLiteral("LocalAppData")).toUtf8());
    qputenv("USERPROFILE", QDir(environment.path()).filePath(QStringLiteral("Profile")).toUtf8());

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    talvor::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    talvor::SessionRegistry::clear();
    return 0;
}
