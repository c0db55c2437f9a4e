#!/usr/bin/env bash
# The Windows release: tarvex.exe, README-windows.txt, LICENSE.txt and the
# notices of what is linked into tarvex.exe (licences/) in
# tarvex-<version>-windows-x86_64.zip, the version being the project's (from
# CMake). Builds first.
#
# tarvex.exe carries the mingw-w64 runtime, winpthreads and libstdc++/libgcc
# linked in statically, so their licences travel with it; the texts are the
# copyright files of the Debian packages the program was built with.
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

# Windows line ends, so that Notepad shows the texts as they are.
with_crlf() { sed 's/\r$//; s/$/\r/' "$1"; }
with_crlf "$root/LICENSE" >"$stage/LICENSE.txt"
mkdir "$stage/licences"
# The mingw-w64 runtime and winpthreads (mingw-w64-x86-64-dev), and GCC's
# runtime, libstdc++ and libgcc, under the GCC Runtime Library Exception
# (gcc-mingw-w64-base); both packages come with g++-mingw-w64-x86-64-posix.
mingw_notice=/usr/share/doc/mingw-w64-x86-64-dev/copyright
gcc_notice=/usr/share/doc/gcc-mingw-w64-base/copyright
for notice in "$mingw_notice" "$gcc_notice"; do
    [[ -f "$notice" ]] || { echo "no $notice: is its Debian package installed?" >&2; exit 1; }
done
with_crlf "$mingw_notice" >"$stage/licences/mingw-w64-runtime-and-winpthreads.txt"
with_crlf "$gcc_notice" >"$stage/licences/gcc-runtime-libstdc++-libgcc.txt"

zip_file="$build/tarvex-$version-windows-x86_64.zip"
rm -f "$zip_file"
(cd "$stage" && zip -q -X -r -D "$zip_file" tarvex.exe README-windows.txt LICENSE.txt licences)
echo "$zip_file"
