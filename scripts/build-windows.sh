#!/usr/bin/env bash
# Cross-builds Tarvex for 64-bit Windows with mingw-w64 on Debian: the
# program (panel/tarvex.exe) and the Windows tests, with a static runtime.
#
# usage: scripts/build-windows.sh [build folder]      (default: build/win)
#   CMAKE_BUILD_TYPE (default Release) and extra CMake arguments in
#   TARVEX_WINDOWS_CMAKE_ARGS are passed on.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/win}"

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

# shellcheck disable=SC2086
cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-Release}" \
    -DTARVEX_WITH_UI=ON "${launcher[@]}" ${TARVEX_WINDOWS_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j "$(nproc)"
