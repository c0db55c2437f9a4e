#!/usr/bin/env bash
# scripts/setup.sh and scripts/run.sh as a normal user meets them: setup.sh
# installs only what is missing and only through sudo, saying so, or prints
# the line to run as root when there is no sudo; run.sh refuses to run under
# sudo and explains a build tree left behind by root instead of failing in the
# middle of a build. The scripts run as the user nobody from a copy of the
# scripts folder; a stand-in sudo on PATH records what it was asked to run.
# Needs root (to become nobody); exits 77 (skipped) otherwise.
# usage: user_scripts_test.sh <source dir>
set -euo pipefail
source_dir="$1"
if ((EUID != 0)); then
    echo "skipped: needs root to run the scripts as the user nobody"
    exit 77
fi

work="$(mktemp -d /tmp/tarvex-scripts-XXXXXX)"
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
repo="$work/repo"
mkdir -p "$repo/scripts" "$work/bin" "$work/nosudo"
cp "$source_dir/scripts/setup.sh" "$source_dir/scripts/run.sh" "$repo/scripts/"
chmod -R a+rX "$repo"
# The stand-in sudo: records its arguments, one call a line, and succeeds.
cat >"$work/bin/sudo" <<'STUB'
#!/bin/sh
echo "$*" >>"$SUDO_LOG"
STUB
chmod 755 "$work/bin/sudo"
touch "$work/sudo.log"
chmod 666 "$work/sudo.log"

failures=0
passes=0
expect() {   # <description> <command...>
    local what="$1"; shift
    if "$@"; then passes=$((passes + 1)); else echo "FAIL: $what"; failures=$((failures + 1)); fi
}
as_nobody() {   # <PATH> <command...>: runs as nobody with a clean environment
    local path="$1"; shift
    setpriv --reuid=nobody --regid=nogroup --clear-groups \
        env -i PATH="$path" HOME=/nonexistent SUDO_LOG="$work/sudo.log" "$@"
}
run_setup() {   # <PATH> <packages...>: runs setup.sh as nobody; sets rc, out, err
    local path="$1"; shift
    printf '%s\n' "# a comment" "" "$@" >"$repo/scripts/packages.txt"
    : >"$work/sudo.log"
    rc=0
    as_nobody "$path" bash "$repo/scripts/setup.sh" >"$work/out" 2>"$work/err" || rc=$?
    out="$(cat "$work/out")"; err="$(cat "$work/err")"
}
absent=tarvex-no-such-package
with_sudo="$work/bin:/usr/bin:/bin"

# Nothing missing: nothing said, sudo never asked.
printf '%s\n' bash coreutils >"$repo/scripts/packages.txt"
: >"$work/sudo.log"
rc=0
as_nobody "$with_sudo" bash "$repo/scripts/setup.sh" >"$work/out" 2>&1 || rc=$?
expect "setup.sh with nothing missing exits 0 (got $rc)" test "$rc" -eq 0
expect "setup.sh with nothing missing says nothing" test ! -s "$work/out"
expect "setup.sh with nothing missing does not call sudo" test ! -s "$work/sudo.log"

# One package missing: installed through sudo, the installed ones left out.
run_setup "$with_sudo" bash "$absent" coreutils
expect "setup.sh through sudo exits 0 (got $rc: $err)" test "$rc" -eq 0
expect "setup.sh says it uses sudo ($out)" grep -q "Installing them with sudo" <<<"$out"
expect "setup.sh names the missing package ($out)" grep -q "$absent" <<<"$out"
expect "sudo ran apt-get update, then the install of the missing package alone" diff -u \
    <(printf '%s\n' "apt-get update -qq" \
        "env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $absent") \
    "$work/sudo.log"

# No sudo at all: the line to run as root, and a failure.
if ! PATH=/usr/bin:/bin command -v sudo >/dev/null; then
    run_setup /usr/bin:/bin bash "$absent"
    expect "setup.sh without sudo exits 1 (got $rc)" test "$rc" -eq 1
    expect "setup.sh without sudo prints the apt-get line ($err)" \
        grep -qF "apt-get update && apt-get install -y $absent" <<<"$err"
else
    echo "note: this machine has sudo in /usr/bin; the case without sudo is left out"
fi

# run.sh under sudo: refused before anything is built.
rc=0
env -i PATH="$with_sudo" SUDO_USER=nobody SUDO_LOG="$work/sudo.log" \
    bash "$repo/scripts/run.sh" >"$work/out" 2>"$work/err" || rc=$?
expect "run.sh under sudo exits 1 (got $rc)" test "$rc" -eq 1
expect "run.sh under sudo says to run it without sudo" grep -q "without sudo" "$work/err"
expect "run.sh under sudo made no build tree" test ! -e "$repo/build"

# run.sh as nobody over a build tree that root made: told how to clear it.
mkdir -p "$repo/build/run"
touch "$repo/build/run/CMakeCache.txt"
chmod -R a+rX "$repo/build"
: >"$work/sudo.log"
rc=0
as_nobody "$with_sudo" bash "$repo/scripts/run.sh" >"$work/out" 2>"$work/err" || rc=$?
expect "run.sh over root's build exits 1 (got $rc)" test "$rc" -eq 1
expect "run.sh over root's build says how to remove it ($(cat "$work/err"))" \
    grep -qF "sudo rm -rf '$repo/build/run'" "$work/err"
expect "run.sh over root's build asked sudo for nothing" test ! -s "$work/sudo.log"

# check-programs.sh: a missing program is named with its package; a program
# whose package packages.txt does not list is named too; all there passes.
cp "$source_dir/scripts/check-programs.sh" "$repo/scripts/"
printf '%s\n' "# program package" "bash coreutils" >"$repo/scripts/programs.txt"
printf '%s\n' coreutils tarvex-absent-package >"$repo/scripts/packages.txt"
rc=0
bash "$repo/scripts/check-programs.sh" >"$work/out" 2>"$work/err" || rc=$?
expect "check-programs.sh with every program there exits 0 (got $rc: $(cat "$work/err"))" \
    test "$rc" -eq 0
printf '%s\n' "bash coreutils" "tarvex-absent-program tarvex-absent-package" \
    "sh tarvex-unlisted-package" >"$repo/scripts/programs.txt"
rc=0
bash "$repo/scripts/check-programs.sh" >"$work/out" 2>"$work/err" || rc=$?
expect "check-programs.sh with a program missing exits 1 (got $rc)" test "$rc" -eq 1
expect "check-programs.sh names the missing program's package ($(cat "$work/err"))" \
    grep -q "missing program: tarvex-absent-program (Debian package tarvex-absent-package)" \
    "$work/err"
expect "check-programs.sh names a package that packages.txt lacks" \
    grep -q "sh comes from tarvex-unlisted-package, which packages.txt does not list" "$work/err"

echo "$passes passed, $failures failed"
((failures == 0))
