#!/usr/bin/env bash
# Runs the whole test suite of the plain build and of the ThreadSanitizer
# build several times while stress-ng keeps every core busy: the way to check
# a change for tests that pass or fail by chance. A loaded machine makes the
# program slow, never wrong, so every run must pass.
#
# usage: scripts/test-loaded.sh [<runs, 5 unless given>]
# Uses the build trees that scripts/test.sh makes (build/default and
# build/tsan); build them first. Prints one line per run and ends with 1 when
# any run failed; each failed run's output is kept in build/loaded/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

runs="${1:-5}"
jobs="$(nproc)"
for tree in build/default build/tsan; do
    [[ -f "$tree/CTestTestfile.cmake" ]] || { echo "no $tree: run scripts/test.sh first" >&2; exit 2; }
done
mkdir -p build/loaded

stress-ng --cpu "$jobs" --quiet &
load=$!
trap 'kill "$load" 2>/dev/null || true; wait "$load" 2>/dev/null || true' EXIT

failed=0
run_tree() {  # <name> <run> <command...>
    local name="$1" run="$2" log="build/loaded/$1-$2.log"
    shift 2
    local started=$SECONDS
    if "$@" >"$log" 2>&1; then
        echo "$name run $run: passed ($((SECONDS - started)) s)"
        rm -f "$log"
    else
        echo "$name run $run: FAILED ($((SECONDS - started)) s), output in $log"
        grep -E '^ *[0-9]+ - |tests passed' "$log" || true
        failed=1
    fi
}

for run in $(seq "$runs"); do
    run_tree plain "$run" \
        ctest --test-dir build/default -j "$jobs" --output-on-failure --timeout 600
done
for run in $(seq "$runs"); do
    # As in scripts/test.sh: TSan needs the classic address-space layout.
    run_tree tsan "$run" env \
        TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/tests/tsan.supp" \
        setarch "$(uname -m)" -R \
        ctest --test-dir build/tsan -j "$jobs" --output-on-failure --timeout 600
done
exit "$failed"
