#!/usr/bin/env bash
# Builds Tarvex, starts the virtual controller in the background and then the
# panel, which lists the controller's port SIM0. Closing the panel stops the
# controller. Run it as yourself: only the installation of missing Debian
# packages needs root, and scripts/setup.sh asks sudo for that alone; the
# build in build/run belongs to the user who runs this.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/run"

if ((EUID == 0)) && [[ -n "${SUDO_USER:-}" && "${SUDO_USER}" != root ]]; then
    echo "Run ./scripts/run.sh as ${SUDO_USER}, without sudo: it asks sudo for the" >&2
    echo "package installation only, and a build made as root is not yours to rebuild." >&2
    exit 1
fi
# A build tree left by an earlier run as another user (root) cannot be
# rebuilt: say how to clear it rather than fail half-way through the build.
if [[ -e "$build" ]]; then
    foreign="$(find "$build" ! -user "$(id -u)" -print -quit 2>/dev/null || true)"
    if [[ -n "$foreign" || ! -w "$build" ]]; then
        echo "$build was made by another user (an earlier run as root?)." >&2
        echo "Remove it once, then run this again:" >&2
        echo "  sudo rm -rf '$build'" >&2
        exit 1
    fi
fi

"$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DTARVEX_WITH_TESTS=OFF -DTARVEX_WITH_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"

sim="$build/tools/ecusim/tarvex-ecusim"
panel="$build/panel/tarvex"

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
