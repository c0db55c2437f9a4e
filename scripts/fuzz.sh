#!/usr/bin/env bash
# Runs every fuzz target in a fuzz build for a bounded time each.
# usage: fuzz.sh <build dir> <seconds per target>
set -euo pipefail
build="$1"; seconds="$2"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
shopt -s nullglob
targets=("$build"/tests/fuzz/fuzz_*)
if ((${#targets[@]} == 0)); then
    echo "no fuzz targets built in $build" >&2
    exit 1
fi
for target in "${targets[@]}"; do
    [[ -x "$target" && -f "$target" ]] || continue
    name="$(basename "$target")"
    corpus="$build/corpus/$name"
    mkdir -p "$corpus"
    seeds="$root/tests/fuzz/seeds/$name"
    [[ -d "$seeds" ]] || seeds=""
    echo "-- $name"
    "$target" -max_total_time="$seconds" -print_final_stats=1 "$corpus" $seeds 2>&1 | tail -n 15
    test "${PIPESTATUS[0]}" -eq 0
done
