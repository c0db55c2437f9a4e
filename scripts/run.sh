#!/usr/bin/env bash
# Builds Tarvex, starts the virtual controller in the background and then the
# panel, which lists the controller's port SIM0. Closing the panel stops the
# controller.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/run"

"$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTARVEX_WITH_TESTS=OFF -DTARVEX_WITH_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"

sim="$build/tools/ecusim/tarvex-ecusim"
panel="$build/panel/tarvex"
if [[ ! -x "$sim" ]]; then
    echo "The virtual controller is not built yet."
    exit 1
fi
if [[ ! -x "$panel" ]]; then
    echo "Built what there is; the panel window is still to come."
    exit 0
fi

# The controller says where it published its port once the port exists;
# start the panel only then, so that SIM0 is in its first list.
log="$build/ecusim.log"
: >"$log"
"$sim" >"$log" 2>&1 &
sim_pid=$!
trap 'kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
    [[ -s "$log" ]] && break
    kill -0 "$sim_pid" 2>/dev/null || { cat "$log"; exit 1; }
    sleep 0.1
done
head -n 1 "$log"
"$panel"
