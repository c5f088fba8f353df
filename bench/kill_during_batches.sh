#!/bin/sh
# Batches of jobs through the real, headless tolvaran, which is killed with SIGKILL at a random
# moment and started again, many times over; then one run to the end. Prints how many jobs there
# were, how many were delivered, delivered twice, left in the spool, kept in Failed Jobs and lost.
# The run itself is the end-to-end test tst_e2e_killed, made large through its environment.
#
# Usage: bench/kill_during_batches.sh [--build DIR] [--kills N] [--batch N] [--seed N]
#   --build  the build folder holding tests/e2e/tst_e2e_killed (build)
#   --kills  how many times the program is killed (500)
#   --batch  jobs written before each start (50)
#   --seed   the seed of the kill moments (random; the run prints it)
# Build first: ninja -C build tolvaran tst_e2e_killed
set -eu

build=build
kills=500
batch=50
seed=

while [ $# -gt 0 ]; do
    case "$1" in
        --build) build=$2; shift 2 ;;
        --kills) kills=$2; shift 2 ;;
        --batch) batch=$2; shift 2 ;;
        --seed) seed=$2; shift 2 ;;
        -h|--help) sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "unknown argument: $1" >&2; exit 2 ;;
    esac
done

program="$build/tests/e2e/tst_e2e_killed"
if [ ! -x "$program" ]; then
    echo "$program is missing: build it with ninja -C $build tolvaran tst_e2e_killed" >&2
    exit 2
fi

output=$(mktemp)
trap 'rm -f "$output"' EXIT

status=0
# No watchdog on the test function: a run of 500 kills takes minutes.
env QT_QPA_PLATFORM=offscreen QTEST_FUNCTION_TIMEOUT=86400000 ASAN_OPTIONS=detect_leaks=0 \
    TOLVARAN_KILLS="$kills" TOLVARAN_KILL_BATCH="$batch" ${seed:+TOLVARAN_KILL_SEED="$seed"} \
    "$program" noJobIsLostWhenTheProgramIsKilledDuringBatches >"$output" 2>&1 || status=$?

figures=$(sed -n 's/.*figures: //p' "$output")
if [ -z "$figures" ]; then
    cat "$output"
    echo "the run ended before its figures (exit status $status)" >&2
    exit 1
fi

figure() {
    printf '%s\n' "$figures" | sed -n "s/.*$1=\([0-9]*\).*/\1/p"
}

printf '%-22s %s\n' \
    "seed" "$(figure seed)" \
    "kills" "$(figure kills)" \
    "  before the bus name" "$(figure 'killed before owning the bus name')" \
    "jobs" "$(figure jobs)" \
    "delivered" "$(figure delivered)" \
    "delivered twice" "$(figure 'delivered twice')" \
    "in spool" "$(figure 'in spool')" \
    "in Failed Jobs" "$(figure 'in Failed Jobs')" \
    "lost" "$(figure lost)" \
    "incomplete copies" "$(figure 'incomplete copies')"
sed -n 's/.*incomplete copies: /incomplete copies on the Desktop: /p' "$output"

if [ "$status" -ne 0 ]; then
    grep -E '^(FAIL|   Loc)' "$output" >&2 || true
    exit 1
fi
