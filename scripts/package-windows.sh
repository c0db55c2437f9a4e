#!/usr/bin/env bash
# The Windows release: tarvex.exe and README-windows.txt in
# tarvex-<version>-windows-x86_64.zip, the version being the project's (from
# CMake). Builds first.
#
# usage: scripts/package-windows.sh [build folder]    (default: build/win)
#   The zip is written to <build folder>/tarvex-<version>-windows-x86_64.zip.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(realpath -m "${1:-$root/build/win}")"

"$root/scripts/build-windows.sh" "$build"

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
[[ -n "$version" ]] || { echo "no project version in $build/CMakeCache.txt" >&2; exit 1; }
program="$build/panel/tarvex.exe"
[[ -f "$program" ]] || { echo "no $program: the Windows build has no program" >&2; exit 1; }

stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
x86_64-w64-mingw32-strip -o "$stage/tarvex.exe" "$program"
sed "s/@VERSION@/$version/g" "$root/docs/README-windows.txt" |
    sed 's/$/\r/' >"$stage/README-windows.txt"

zip_file="$build/tarvex-$version-windows-x86_64.zip"
rm -f "$zip_file"
(cd "$stage" && zip -q -X "$zip_file" tarvex.exe README-windows.txt)
echo "$zip_file"
