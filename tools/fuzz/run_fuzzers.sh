#!/bin/sh
# Builds the libFuzzer targets with clang (address and undefined-behaviour sanitizers) in
# build/fuzz and runs each for the given number of seconds on its corpus under fuzz/corpus/<target>.
# Crashing inputs are written to fuzz/findings/<target>/; keep each as a test case once mended.
#   tools/fuzz/run_fuzzers.sh [seconds per target, default 600] [target ...]
set -eu
cd "$(dirname "$0")/../.."
seconds=${1:-600}
[ "$#" -gt 0 ] && shift
targets=${*:-"fuzz_csv fuzz_xlsx fuzz_number fuzz_manifest fuzz_receipt_profiles"}
build=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTALVOR_BUILD_TESTS=OFF -DTALVOR_BUILD_TOOLS=OFF -DTALVOR_BUILD_FUZZERS=ON >/dev/null
# shellcheck disable=SC2086
cmake --build "$build" --parallel "${FUZZ_JOBS:-2}" --target $targets
for target in $targets; do
    corpus=fuzz/corpus/$target
    findings=fuzz/findings/$target
    work=$build/corpus/$target
    mkdir -p "$corpus" "$findings" "$work"
    echo "== $target for ${seconds}s"
    # New inputs go to the scratch corpus; the checked-in seeds are only read.
    "$build/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$findings/" "$work" "$corpus" 2>&1 | tail -n 20
done
