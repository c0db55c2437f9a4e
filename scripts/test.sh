#!/usr/bin/env bash
# Checks that our C++ files follow .clang-format, then builds Tarvex and
# runs every test: the bounded fuzz run, the
# ThreadSanitizer build, the AddressSanitizer + UndefinedBehaviorSanitizer
# build, and last the plain build, a Release build as a packager makes it
# (unit, widget, whole-program and package tests). Every build here treats
# warnings in our own code as errors (TARVEX_WERROR); a user's build does not.
# Last, the Windows build (mingw-w64), whose tests run under Wine in a
# private mount namespace that no serial device can be reached from.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

"$root/scripts/setup.sh"
"$root/scripts/check-programs.sh"
"$root/scripts/check-format.sh"

fuzz_seconds="${TARVEX_FUZZ_SECONDS:-30}"
jobs="$(nproc)"

configure_and_build() {   # <dir> <cmake args...>
    local dir="$1"; shift
    cmake -S "$root" -B "$dir" -G Ninja -DTARVEX_WERROR=ON "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
}

run_ctest() {             # <dir>
    ctest --test-dir "$1" -j "$jobs" --output-on-failure --timeout 600
}

echo "== fuzz (libFuzzer, ${fuzz_seconds} s per target)"
configure_and_build build/fuzz -DTARVEX_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++-14
"$root/scripts/fuzz.sh" build/fuzz "$fuzz_seconds"

echo "== thread sanitizer"
configure_and_build build/tsan -DTARVEX_SANITIZE=thread -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTARVEX_WITH_BENCH=OFF
# TSan needs the classic address-space layout on kernels with high mmap entropy.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/tests/tsan.supp" \
    setarch "$(uname -m)" -R ctest --test-dir build/tsan -j "$jobs" --output-on-failure --timeout 600

echo "== address + undefined sanitizers"
configure_and_build build/asan -DTARVEX_SANITIZE=address -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTARVEX_WITH_BENCH=OFF
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1" \
    run_ctest build/asan

echo "== plain build (Release)"
configure_and_build build/default -DCMAKE_BUILD_TYPE=Release
run_ctest build/default

echo "== windows (mingw-w64, Wine)"
# The Linux virtual controller of the plain build is the Windows program's
# far end in the whole-program test.
TARVEX_WINDOWS_CMAKE_ARGS="-DTARVEX_WERROR=ON -DTARVEX_LINUX_ECUSIM=$root/build/default/tools/ecusim/tarvex-ecusim" \
    "$root/scripts/build-windows.sh" build/win
# One Wine prefix, used by one test at a time (tests/support/wine_run.sh).
ctest --test-dir build/win --output-on-failure --timeout 600
# The release zip, made as a packager makes it, and what it carries.
zip_file="$(TARVEX_WINDOWS_CMAKE_ARGS= "$root/scripts/package-windows.sh" build/win | tail -n 1)"
"$root/tests/win32/windows_package_test.sh" "$zip_file" \
    "$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/win/CMakeCache.txt)"
