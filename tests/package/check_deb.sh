#!/usr/bin/env bash
# Makes the Debian package from a build tree, installs it with dpkg into a
# scratch root (its own dpkg database, nothing of this machine touched) and
# checks what a user gets: a package lintian finds no error in, exactly the
# expected files (the licence in Debian's copyright form among them), stripped programs that
# answer --version with the package's version, a valid desktop entry and
# AppStream metadata, manual pages that render without warnings, icons of the
# sizes their folders say, and a removal that leaves nothing behind.
# usage: check_deb.sh <build dir> <scratch dir> <version>
set -euo pipefail
build="$(cd "$1" && pwd)"; scratch="$2"; version="$3"

failures=0
passes=0
check() {   # <description> <command...>: runs the command, counts the outcome
    local what="$1"; shift
    if "$@"; then
        passes=$((passes + 1))
    else
        echo "FAIL: $what"
        failures=$((failures + 1))
    fi
}

rm -rf "$scratch"
mkdir -p "$scratch/out"
root="$scratch/root"
admin="$root/var/lib/dpkg"
mkdir -p "$admin/info" "$admin/updates"
: >"$admin/status"
: >"$admin/available"

if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1; then
    cat "$scratch/cpack.log"
    exit 1
fi
deb="$(find "$scratch/out" -maxdepth 1 -name 'tarvex_*.deb' -print -quit)"
[[ -n "$deb" ]] || { echo "FAIL: cpack made no tarvex_*.deb"; cat "$scratch/cpack.log"; exit 1; }
echo "package: $(basename "$deb")"

# The control fields: one version everywhere, library dependencies found.
field() { dpkg-deb -f "$deb" "$1"; }
check "the package's version is $version" test "$(field Version)" = "$version"
check "the package is named tarvex" test "$(field Package)" = tarvex
depends="$(field Depends)"
for dependency in libc6 libqt6widgets6 libqt6gui6 libqt6core6 libxcb1 libxcb-xinput0 fonts-liberation; do
    check "Depends names $dependency ($depends)" grep -q "\b$dependency\b" <<<"$depends"
done
check "every file in the package belongs to root" \
    bash -c "dpkg-deb -c '$deb' | awk '{ if (\$2 != \"root/root\") bad = 1 } END { exit bad }'"

# Debian's own checks of the package: no error (warnings are shown).
lintian_log="$scratch/lintian.log"
lintian_status=0
lintian --fail-on error --display-info "$deb" >"$lintian_log" 2>&1 || lintian_status=$?
check "lintian runs and fails nothing (status $lintian_status)" test "$lintian_status" -eq 0
check "lintian reports no error" bash -c "! grep -q '^E:' '$lintian_log'"
if [[ -s "$lintian_log" ]]; then
    echo "lintian:"
    sed 's/^/  /' "$lintian_log"
fi

# Installed into the scratch root by dpkg itself.
force=(--force-depends --force-script-chrootless)
((EUID == 0)) || force+=(--force-not-root)
dpkg --root="$root" "${force[@]}" --install "$deb" >"$scratch/dpkg.log" 2>&1 ||
    { cat "$scratch/dpkg.log"; exit 1; }
check "dpkg records tarvex $version as installed" test \
    "$(dpkg-query --admindir="$admin" -W -f='${Status} ${Version}' tarvex)" \
    = "install ok installed $version"

expected="$scratch/expected.txt"
{
    echo /usr/bin/tarvex
    echo /usr/bin/tarvex-ecusim
    echo /usr/share/applications/tarvex.desktop
    echo /usr/share/doc/tarvex/changelog.gz
    echo /usr/share/doc/tarvex/copyright
    echo /usr/share/metainfo/org.tarvex.tarvex.metainfo.xml
    echo /usr/share/man/man1/tarvex.1.gz
    echo /usr/share/man/man1/tarvex-ecusim.1.gz
    echo /usr/share/icons/hicolor/scalable/apps/tarvex.svg
    for size in 16 32 48 64 128 256; do
        echo "/usr/share/icons/hicolor/${size}x${size}/apps/tarvex.png"
    done
} | sort >"$expected"
installed="$scratch/installed.txt"
dpkg-query --admindir="$admin" -L tarvex | while read -r path; do
    [[ -d "$root$path" ]] || echo "$path"
done | sort >"$installed"
check "the package installs exactly the expected files" diff -u "$expected" "$installed"

for program in tarvex tarvex-ecusim; do
    binary="$root/usr/bin/$program"
    check "$program is executable" test -x "$binary"
    check "$program has no symbol table or debug information" \
        bash -c "! readelf -S --wide '$binary' | grep -Eq '\\.symtab|\\.debug_'"
    check "$program --version prints '$program $version'" \
        test "$(env -i PATH=/usr/bin:/bin "$binary" --version)" = "$program $version"
done

desktop="$root/usr/share/applications/tarvex.desktop"
check "desktop-file-validate accepts the desktop entry" desktop-file-validate "$desktop"
check "the desktop entry starts the installed panel" grep -qx 'Exec=tarvex' "$desktop"
check "the desktop entry's icon is installed" grep -qx 'Icon=tarvex' "$desktop"

metainfo="$root/usr/share/metainfo/org.tarvex.tarvex.metainfo.xml"
check "appstreamcli accepts the metadata" appstreamcli validate --no-net --pedantic "$metainfo" >/dev/null
check "the metadata launches the installed desktop entry" \
    grep -q '<launchable type="desktop-id">tarvex.desktop</launchable>' "$metainfo"

for program in tarvex tarvex-ecusim; do
    page="$root/usr/share/man/man1/$program.1.gz"
    check "the manual page of $program renders without warnings" \
        bash -c "test -z \"\$(zcat '$page' | groff -man -ww -z 2>&1)\""
    check "the manual page of $program names version $version" \
        bash -c "zcat '$page' | head -n 1 | grep -qF 'Tarvex $version'"
    check "the manual page of $program documents --version" \
        bash -c "zcat '$page' | grep -qF 'B \\-\\-version'"
done

for size in 16 32 48 64 128 256; do
    icon="$root/usr/share/icons/hicolor/${size}x${size}/apps/tarvex.png"
    check "the ${size}x${size} icon is ${size} x ${size} pixels" \
        bash -c "file '$icon' | grep -q 'PNG image data, $size x $size'"
done

dpkg --root="$root" "${force[@]}" --purge tarvex >>"$scratch/dpkg.log" 2>&1 ||
    { cat "$scratch/dpkg.log"; exit 1; }
left="$(find "$root" -path "$admin" -prune -o -type f -print | head -n 5)"
check "removing the package leaves no file (${left})" test -z "$left"

echo "$passes passed, $failures failed"
((failures == 0))
