#!/usr/bin/env bash
# Installs every Debian package that Tarvex needs and that is missing. Only
# this step needs root: as root it runs apt-get, as another user it runs
# apt-get through sudo (saying so first), and without sudo it prints the
# apt-get line to run as root.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

mapfile -t wanted < <(grep -v '^\s*#' "$here/packages.txt" | grep -v '^\s*$')
missing=()
for pkg in "${wanted[@]}"; do
    status="$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)"
    [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done

if ((${#missing[@]} == 0)); then
    exit 0
fi
install=(apt-get install -y -qq --no-install-recommends "${missing[@]}")
if ((EUID == 0)); then
    echo "Installing: ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${install[@]}"
elif command -v sudo >/dev/null; then
    echo "Missing Debian packages: ${missing[*]}"
    echo "Installing them with sudo (it may ask for your password)."
    sudo apt-get update -qq
    sudo env DEBIAN_FRONTEND=noninteractive "${install[@]}"
else
    echo "Missing Debian packages, and no sudo to install them; run as root:" >&2
    echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
    exit 1
fi
