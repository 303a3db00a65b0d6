#!/usr/bin/env bash
# The product page's first open in a fresh process, the way a cashier meets it after the program
# starts: each measurement is a process of its own running one open of the page, then one of the
# bare reads. Prints every measurement, then the minimum and the median of each.
#
#   bench/first_paint_cold.sh BENCH_PROGRAM [RUNS] [more flags for the program, e.g. --shop=DIR]
set -euo pipefail

program=${1:?usage: first_paint_cold.sh BENCH_PROGRAM [RUNS] [flags...]}
runs=${2:-5}
shift $(($# >= 2 ? 2 : 1))

# One iteration of one benchmark in its own process; prints "real_ms construct_ms load_ms paint_ms"
# (both benchmarks report milliseconds).
measure() {
    "$program" "$@" --benchmark_min_time=0.000001 --benchmark_out="$out" --benchmark_out_format=csv \
        >/dev/null 2>&1
    awk -F, '
            /^name,/ { for (i = 1; i <= NF; ++i) column[$i] = i; next }
            $1 ~ /^"ProductPageWidget\/open\// {
                c = column["\"construct_ms\""]; l = column["\"load_ms\""]; p = column["\"paint_ms\""]
                printf "%.1f %s %s %s\n", $column["real_time"], (c ? $c : "-"), (l ? $l : "-"), (p ? $p : "-")
            }' "$out"
}

out=$(mktemp)
trap 'rm -f "$out"' EXIT

# "min median" of the numbers on standard input.
summary() { sort -n | awk '{ v[NR] = $1 } END { print v[1], (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

page_times=()
bare_times=()
printf '%-4s %10s %14s %9s %10s %10s\n' run page_ms construct_ms load_ms paint_ms bare_ms
for ((run = 1; run <= runs; ++run)); do
    read -r page construct load paint < <(measure "$@" --benchmark_filter='^ProductPageWidget/open/page')
    read -r bare _ < <(measure "$@" --benchmark_filter='^ProductPageWidget/open/bare')
    page_times+=("$page")
    bare_times+=("$bare")
    printf '%-4s %10s %14s %9s %10s %10s\n' "$run" "$page" "$construct" "$load" "$paint" "$bare"
done
read -r page_min page_median < <(printf '%s\n' "${page_times[@]}" | summary)
read -r bare_min bare_median < <(printf '%s\n' "${bare_times[@]}" | summary)
printf 'page: min %s ms, median %s ms; bare: min %s ms, median %s ms\n' \
    "$page_min" "$page_median" "$bare_min" "$bare_median"
