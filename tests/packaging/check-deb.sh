#!/usr/bin/env bash
# Builds the Debian package from the built tree, checks its files and control fields, then
# unpacks it into a throwaway root and starts the unpacked program until its window is up.
#   check-deb.sh BUILD_DIR WORK_DIR VERSION APP_ID HOME_HOST
set -euo pipefail
build=$1 work=$2 version=$3 app_id=$4 home_host=$5

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

rm -rf "$work"
mkdir -p "$work"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" ||
    { cat "$work/cpack.log"; fail "cpack could not build the package"; }
deb=$(find "$work/out" -maxdepth 1 -name 'tamberly-preview-browser_*.deb')
[ -f "$deb" ] || fail "cpack made no tamberly-preview-browser package"

contents=$(dpkg-deb -c "$deb")
for file in ./usr/bin/tamberly-preview-browser \
    "./usr/share/applications/$app_id.desktop" \
    "./usr/share/metainfo/$app_id.metainfo.xml" \
    "./usr/share/icons/hicolor/scalable/apps/$app_id.svg" \
    "./usr/share/icons/hicolor/48x48/apps/$app_id.png" \
    "./usr/share/icons/hicolor/256x256/apps/$app_id.png"; do
    grep -qE " $file\$" <<<"$contents" || fail "the package lacks $file"
done
grep -qE '^-rwxr-xr-x root/root .* \./usr/bin/tamberly-preview-browser$' <<<"$contents" ||
    fail "the program is not an executable owned by root"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = tamberly-preview-browser ] || fail "package name: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "version: $(field Version), not $version"
[ "$(field Section)" = web ] || fail "section: $(field Section)"
depends=$(field Depends)
# Worked out from the binary, so the engine's own library packages must be among them.
for package in libqt6webenginecore6 libqt6webenginewidgets6 libqt6widgets6 libc6; do
    grep -qE "(^|, )$package( |,|$)" <<<"$depends" || fail "Depends lacks $package: $depends"
done

root=$work/root
dpkg-deb -x "$deb" "$root"
source "$(dirname "$0")/program.sh"
export QT_QPA_PLATFORM=offscreen
start_program "$root/usr/bin/tamberly-preview-browser" "$work/run"

# Start-up opens the start page, which puts it into the history file; then the window shows.
for _ in $(seq 300); do
    [ -s adressen.txt ] && break
    expect_running "the program ended at start"
    sleep 0.1
done
expected=$(printf 'https://%s\r\n' "$home_host" | od -An -tx1)
[ "$(od -An -tx1 adressen.txt)" = "$expected" ] ||
    fail "adressen.txt holds $(od -An -c adressen.txt), not the start page and CR LF"
# Still running a few seconds later: the window came up and the event loop runs.
for _ in $(seq 30); do
    expect_running "the program ended"
    sleep 0.1
done
echo "Debian package: $(basename "$deb") is complete and its program starts."
