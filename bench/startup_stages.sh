#!/usr/bin/env bash
# Times each stage of a start on a large shop from the program's own startup markers, beside the bare
# cost of the same SQLite work done by the sqlite3 command line tool.
#
#   bench/startup_stages.sh [--runs N] [--program PATH] [--seeder PATH] [--work DIR]
#                           (--shop FILE | --seed "SEEDER FLAGS")
#
#   --shop FILE   a ready shop database (copied once into the work folder)
#   --seed FLAGS  seeds a shop first, e.g. --seed "--products 100000 --members 300000"
#   --work DIR    where the shop, its backups and logs live (default /tmp/talvor-startup-bench)
#   --same-day    keep today's backup between runs: later starts of the day, which only check
#
# Each run starts the program once against the same shop, by default with no backup of today yet (the
# first start of the day, the slowest), waits until the login window is shown and every background stage has ended,
# then stops it. Prints each run's stages, then the minimum and the median of each.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=5
program="$root/build/test/src/talvor_pos"
seeder="$root/build/test/tools/demo_seed/talvor_demo_seed"
work=/tmp/talvor-startup-bench
shop=""
seed=""
same_day=0
while (($#)); do
    case "$1" in
        --runs) runs=$2; shift 2 ;;
        --program) program=$2; shift 2 ;;
        --seeder) seeder=$2; shift 2 ;;
        --work) work=$2; shift 2 ;;
        --shop) shop=$2; shift 2 ;;
        --seed) seed=$2; shift 2 ;;
        --same-day) same_day=1; shift ;;
        *) echo "unknown argument: $1" >&2; exit 2 ;;
    esac
done
if [[ -z "$shop" && -z "$seed" ]]; then
    echo "give --shop FILE or --seed \"SEEDER FLAGS\"" >&2
    exit 2
fi

local_app_data="$work/local"
data_root="$local_app_data/TALVOR POS"
database="$data_root/data/pos.db"
startup_log="$data_root/logs/startup.log"
mkdir -p "$data_root/data" "$work/profile"

if [[ -n "$seed" ]]; then
    if [[ ! -f "$database" ]]; then
        # shellcheck disable=SC2086
        "$seeder" $seed --out "$database"
    fi
elif [[ "$(realpath "$shop")" != "$(realpath -m "$database")" ]]; then
    cp "$shop" "$database"
fi
echo "shop: $database ($(du -h "$database" | cut -f1))"

# "min median" of the numbers on standard input.
summary() {
    sort -n | awk '{ v[NR] = $1 } END { if (!NR) { print "- -"; exit }
        print v[1], (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# elapsed_ms of the first marker of a stage ("-" when missing); with a third argument, its duration_ms.
marker() {
    awk -v stage="stage=$1" -v field="${2:-elapsed_ms}" '
        index($0, "startup_marker " stage " ") {
            for (i = 1; i <= NF; ++i) if (index($i, field "=") == 1) { split($i, kv, "="); print kv[2]; exit }
        }' "$startup_log"
}

# Bare SQLite: the same full checks and the copy, without the program.
bare() {
    local start end
    start=$(now_ms)
    sqlite3 -readonly "$database" 'PRAGMA integrity_check' >/dev/null
    end=$(now_ms)
    echo -n "$((end - start)) "
    start=$(now_ms)
    sqlite3 -readonly "$database" 'PRAGMA foreign_key_check' >/dev/null
    end=$(now_ms)
    echo -n "$((end - start)) "
    rm -f "$work/bare_copy.db"
    start=$(now_ms)
    sqlite3 -readonly "$database" ".backup '$work/bare_copy.db'"
    end=$(now_ms)
    rm -f "$work/bare_copy.db"
    echo "$((end - start))"
}

# Stages as columns: the marker and which of its figures to print.
columns=(
    "database_ms:startup_post_database_enter:elapsed_ms"
    "login_visible_ms:target_window_visible:elapsed_ms"
    "splash_closed_ms:startup_splash_closed:elapsed_ms"
    "copy_ms:background_copy_completed:duration_ms"
    "backup_ms:background_backup_completed:duration_ms"
    "check_ms:background_check_completed:duration_ms"
    "verified_ms:background_verification_completed:elapsed_ms"
)
declare -A values
header=$(printf '%-4s %10s' run wall_ms)
for column in "${columns[@]}"; do header+=$(printf ' %17s' "${column%%:*}"); done
echo "$header"
for ((run = 1; run <= runs; ++run)); do
    rm -rf "$data_root/logs" "$data_root/locks"
    ((same_day)) || rm -rf "$data_root/backups"
    start=$(now_ms)
    LOCALAPPDATA="$local_app_data" USERPROFILE="$work/profile" QT_QPA_PLATFORM=offscreen \
        TALVOR_NONINTERACTIVE=1 "$program" >/dev/null 2>&1 &
    pid=$!
    wall="-"
    # The login window is up at the splash's close; the background stages end with the verification.
    while kill -0 "$pid" 2>/dev/null; do
        if [[ "$wall" == "-" ]] && grep -q "stage=startup_splash_closed" "$startup_log" 2>/dev/null; then
            wall=$(($(now_ms) - start))
        fi
        if [[ "$wall" != "-" ]] && { grep -q "stage=background_verification_completed" "$startup_log" ||
            ! grep -q "stage=background_verification_started" "$startup_log"; }; then
            break
        fi
        sleep 0.02
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    line=$(printf '%-4s %10s' "$run" "$wall")
    values[wall]+="$wall "
    for column in "${columns[@]}"; do
        IFS=: read -r name stage field <<<"$column"
        value=$(marker "$stage" "$field")
        value=${value:--}
        line+=$(printf ' %17s' "$value")
        [[ "$value" != "-" ]] && values[$name]+="$value "
    done
    echo "$line"
done

echo "min / median:"
for name in wall $(for column in "${columns[@]}"; do echo "${column%%:*}"; done); do
    read -r low middle < <(tr ' ' '\n' <<<"${values[$name]:-}" | grep -v '^$' | summary)
    printf '  %-17s min %10s  median %10s\n' "$name" "$low" "$middle"
done

echo "bare sqlite3 (ms): integrity_check foreign_key_check backup_copy"
for ((run = 1; run <= 3; ++run)); do bare; done
