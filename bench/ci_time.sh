#!/usr/bin/env bash
# How long the CI run takes on two cores without a compiler cache: a fresh clone of the given commit
# (default HEAD) is run cold, then again with nothing changed (warm), and the minutes of each
# configuration are printed. Run it by hand; it is not a test.
#   bench/ci_time.sh [COMMIT] [CPU-LIST]      e.g. bench/ci_time.sh HEAD 0,1
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
commit="${1:-HEAD}"
cpus="${2:-0,1}"
work="$(mktemp -d "${TMPDIR:-/tmp}/tolvaran-ci-time.XXXXXX")"

git -C "$root" worktree add --detach "$work/tree" "$commit" >/dev/null 2>&1 ||
    git clone --quiet "$root" "$work/tree"
git -C "$work/tree" checkout --quiet --detach "$commit"
# The logs stay for reading; the tree and its build folders go.
trap 'git -C "$root" worktree remove --force "$work/tree" >/dev/null 2>&1 || rm -rf "$work/tree"' EXIT

minutes() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", (b - a) / 60 }'; }

# Runs the CI script once and prints "<configuration> <minutes>" for each step it announces.
timed_run() {
    local label="$1" start stage stage_start now line
    start=$(date +%s)
    stage=setup
    stage_start=$start
    while IFS= read -r line; do
        printf '%s\n' "$line" >>"$work/$label.log"
        if [[ "$line" == "== "* ]]; then
            now=$(date +%s)
            printf '%-6s %-40s %6s min\n' "$label" "$stage" "$(minutes "$stage_start" "$now")"
            stage="${line#== }"
            stage_start=$now
        fi
    done < <(cd "$work/tree" && CCACHE_DISABLE=1 taskset -c "$cpus" .ci/run 2>&1; echo "== exit status $?")
    now=$(date +%s)
    printf '%-6s %-40s %6s min\n' "$label" "whole run" "$(minutes "$start" "$now")"
}

echo "commit $(git -C "$work/tree" rev-parse --short HEAD), cpus $cpus ($(taskset -c "$cpus" nproc) cores), logs in $work"
timed_run cold
timed_run warm
grep -h "tests passed\|tests failed" "$work/cold.log" "$work/warm.log" || true
