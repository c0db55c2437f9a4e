#!/usr/bin/env bash
# Checks that the project's own C++ files follow .clang-format, without
# changing any of them, and names each file that drifts. Build trees and
# anything git does not track are left out; outside a git checkout every
# C++ file below the top folder is checked except those in build trees.
# To fix the drift: the same file list through `clang-format -i`.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files -- '*.cpp' '*.h' '*.hpp' '*.cc')
else
    mapfile -t files < <(find . \( -path ./build -o -path './build-*' -o -path ./.git \) -prune \
        -o -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.hpp' -o -name '*.cc' \) -print |
        sed 's|^\./||' | sort)
fi

if ((${#files[@]} == 0)); then
    echo "check-format: no C++ files found under $root" >&2
    exit 1
fi

# One clang-format run for all files; each drifting line is reported as
# "<file>:<line>:<column>: error: code should be clang-formatted".
status=0
report="$(clang-format --dry-run --Werror "${files[@]}" 2>&1)" || status=$?
if ((status == 0)); then
    echo "check-format: ${#files[@]} files follow .clang-format"
    exit 0
fi
mapfile -t drifting < <(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' \
    <<<"$report" | sort -u)
if ((${#drifting[@]} == 0)); then
    # clang-format itself failed (an unreadable file or a broken .clang-format).
    echo "$report" >&2
    exit "$status"
fi
echo "These files do not follow .clang-format (clang-format --dry-run --Werror):" >&2
printf '  %s\n' "${drifting[@]}" >&2
echo "Fix: clang-format -i ${drifting[*]}" >&2
exit 1
