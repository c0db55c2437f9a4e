#!/usr/bin/env bash
# Checks that every program the scripts and tests call is there, and names
# the Debian package of each one that is missing, so that a machine without
# it fails here, at once, instead of in the middle of a test run.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

# Debian keeps Wine's own programs out of PATH; tests/support/wine_run.sh
# puts this folder first.
PATH="$PATH:/usr/lib/wine"

missing=0
while read -r program package; do
    [[ -z "$program" || "$program" == \#* ]] && continue
    if ! grep -qx "$package" "$here/packages.txt"; then
        echo "scripts/programs.txt: $program comes from $package, which packages.txt does not list" >&2
        missing=1
    elif ! command -v "$program" >/dev/null; then
        echo "missing program: $program (Debian package $package)" >&2
        missing=1
    fi
done <"$here/programs.txt"
exit "$missing"
