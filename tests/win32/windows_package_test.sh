#!/usr/bin/env bash
# Checks the Windows release zip that scripts/package-windows.sh made: it
# holds tarvex.exe, README-windows.txt, LICENSE.txt and the licences of the
# runtime linked into the program, and nothing else; the program is a
# stripped 64-bit windowed Windows executable that loads only DLLs every
# Windows has (the runtime is linked in, so no mingw-w64 or Qt DLL may be
# named) and carries its icon (with every size Windows asks for), its
# version resource and an application manifest (common controls 6.0,
# Windows 10/11, PerMonitorV2); the README names the version and has
# Windows line ends.
#
# usage: windows_package_test.sh <zip> <version>
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
zip_file="$1"
version="$2"

# The DLLs a Windows installation itself provides. Anything else would have
# to travel in the zip, and the zip carries only the program and its texts.
readonly system_dlls=(advapi32.dll comctl32.dll gdi32.dll kernel32.dll msvcrt.dll user32.dll
    shell32.dll ole32.dll comdlg32.dll setupapi.dll cfgmgr32.dll ws2_32.dll
    winmm.dll)

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

[[ -f "$zip_file" ]] || { echo "FAIL: no $zip_file" >&2; exit 1; }
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT

readonly mingw_notice=licences/mingw-w64-runtime-and-winpthreads.txt
readonly gcc_notice=licences/gcc-runtime-libstdc++-libgcc.txt
entries="$(unzip -Z1 "$zip_file" | LC_ALL=C sort | tr '\n' ' ')"
expected="$(printf '%s\n' tarvex.exe README-windows.txt LICENSE.txt "$mingw_notice" "$gcc_notice" |
    LC_ALL=C sort | tr '\n' ' ')"
[[ "$entries" == "$expected" ]] || fail "the zip holds '$entries', not '$expected'"
unzip -q "$zip_file" -d "$stage"

has_crlf_lines() {   # <file>: every line ends in CR LF
    local lines crlf
    lines="$(wc -l <"$1")"
    crlf="$(grep -c $'\r$' "$1" || true)"
    [[ "$lines" -gt 0 && "$crlf" -eq "$lines" ]]
}

# The project's licence, and the notices of what tarvex.exe links in
# statically: the mingw-w64 runtime with winpthreads, and libstdc++ and
# libgcc under the GCC Runtime Library Exception.
if [[ -f "$stage/LICENSE.txt" ]]; then
    diff -q <(tr -d '\r' <"$stage/LICENSE.txt") "$root/LICENSE" >/dev/null ||
        fail "LICENSE.txt is not the project's LICENSE"
    has_crlf_lines "$stage/LICENSE.txt" || fail "LICENSE.txt has not Windows line ends throughout"
fi
if [[ -f "$stage/$mingw_notice" ]]; then
    grep -q 'mingw-w64-libraries/winpthreads' "$stage/$mingw_notice" ||
        fail "$mingw_notice does not cover winpthreads"
    grep -q 'mingw-w64-crt' "$stage/$mingw_notice" ||
        fail "$mingw_notice does not cover the mingw-w64 runtime"
fi
if [[ -f "$stage/$gcc_notice" ]]; then
    grep -q 'GCC RUNTIME LIBRARY EXCEPTION' "$stage/$gcc_notice" ||
        fail "$gcc_notice does not carry the GCC Runtime Library Exception"
    grep -q 'libstdc++' "$stage/$gcc_notice" || fail "$gcc_notice does not name libstdc++"
fi

program="$stage/tarvex.exe"
if [[ -f "$program" ]]; then
    # Read whole, then searched: grep -q leaving a pipe early would fail the
    # pipeline under pipefail.
    header="$(x86_64-w64-mingw32-objdump -f "$program")"
    private="$(x86_64-w64-mingw32-objdump -p "$program")"
    symbols="$(x86_64-w64-mingw32-objdump -t "$program" 2>/dev/null || true)"
    grep -q 'file format pei-x86-64' <<<"$header" ||
        fail "tarvex.exe is not a 64-bit Windows executable"
    grep -Eq '^Subsystem[[:space:]]+0+2[[:space:]]' <<<"$private" ||
        fail "tarvex.exe is not a windowed (GUI subsystem) program"
    mapfile -t imports < <(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$private" |
        tr '[:upper:]' '[:lower:]' | sort -u)
    ((${#imports[@]} > 0)) || fail "tarvex.exe names no DLL at all (objdump found no import table)"
    for dll in "${imports[@]}"; do
        if [[ " ${system_dlls[*]} " != *" $dll "* ]]; then
            fail "tarvex.exe needs $dll, which Windows does not bring"
        fi
    done
    echo "tarvex.exe imports: ${imports[*]}"
    # The application manifest (resource 1 of type 24) declares the program
    # DPI-aware, so that Windows does not stretch its windows as bitmaps.
    # Wine takes every program as DPI-aware whatever it declares, so this is
    # checked here, in the file, and not by running it. A manifest that is
    # not well-formed XML would keep Windows from starting the program.
    /usr/bin/python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])' \
        "$root/platform/ui/win32/application.manifest" ||
        fail "the application manifest is not well-formed XML"
    resources="$(x86_64-w64-mingw32-windres -J coff -O rc -i "$program" 2>/dev/null || true)"
    grep -q '^1 24' <<<"$resources" || fail "tarvex.exe carries no application manifest"
    if ! grep -q '>true/pm</dpiAware>' <<<"$resources" ||
        ! grep -q '>PerMonitorV2, PerMonitor</dpiAwareness>' <<<"$resources"; then
        fail "tarvex.exe's manifest does not declare it per-monitor DPI-aware (PerMonitorV2)"
    fi
    # windres writes the manifest as a string of the resource script, with
    # every quote doubled.
    grep -Eq 'name="+Microsoft\.Windows\.Common-Controls"+ version="+6\.0\.0\.0' <<<"$resources" ||
        fail "tarvex.exe's manifest does not ask for the common controls 6.0"
    grep -Eqi 'supportedOS Id="+\{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a\}' <<<"$resources" ||
        fail "tarvex.exe's manifest does not name Windows 10/11 as a supported system"
    # The icon Explorer and the taskbar show (an icon group, type 14) and the
    # version resource (type 16) with the project's version.
    grep -Eq '^1 (14|GROUP_ICON)|^1 ICON' <<<"$resources" || fail "tarvex.exe carries no icon"
    # The icon's images, as Windows finds them: every size it asks for from
    # 100 % to 200 % scaling (small 16 to 32, large 32 to 64) and 256.
    x86_64-w64-mingw32-windres -J coff -O res -i "$program" -o "$stage/resources.res" ||
        fail "windres could not read tarvex.exe's resources"
    icon_sizes="$(/usr/bin/python3 "$root/tests/win32/icon_sizes.py" "$stage/resources.res" || true)"
    [[ "$icon_sizes" == "16 20 24 32 40 48 64 256" ]] ||
        fail "tarvex.exe's icon has the sizes '$icon_sizes', not 16 20 24 32 40 48 64 256"
    grep -q "VALUE \"ProductVersion\", \"$version\"" <<<"$resources" ||
        fail "tarvex.exe's version resource does not name version $version"
    grep -q "FILEVERSION ${version//./, }, 0" <<<"$resources" ||
        fail "tarvex.exe's version resource has no file version $version"
    # Stripped: the release carries no symbol table.
    grep -q '^\[' <<<"$symbols" && fail "tarvex.exe in the zip still has its symbol table"
fi

readme="$stage/README-windows.txt"
if [[ -f "$readme" ]]; then
    head -n 1 "$readme" | grep -q "^Tarvex $version for Windows" ||
        fail "the README's first line does not name version $version"
    grep -q '@VERSION@' "$readme" && fail "the README still holds @VERSION@"
    has_crlf_lines "$readme" || fail "the README has not Windows line ends throughout"
fi

if ((failures > 0)); then
    exit 1
fi
echo "ok: $(basename "$zip_file"): tarvex.exe (system DLLs only), README-windows.txt ($version), LICENSE.txt and the runtime's licences"
