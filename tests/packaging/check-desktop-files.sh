#!/usr/bin/env bash
# Installs the build into a throwaway root and checks what a desktop reads from it: the menu
# entry, the icons and the metainfo, with the validators the desktops' tools use.
#   check-desktop-files.sh BUILD_DIR WORK_DIR APP_ID VERSION
set -euo pipefail
build=$1 work=$2 app_id=$3 version=$4

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

rm -rf "$work"
DESTDIR="$work" cmake --install "$build" --prefix /usr >/dev/null
root=$work/usr
desktop=$root/share/applications/$app_id.desktop
metainfo=$root/share/metainfo/$app_id.metainfo.xml

[ -x "$root/bin/tamberly-preview-browser" ] || fail "no program in bin/"
[ -f "$desktop" ] || fail "no desktop entry named after the application id $app_id"
[ -f "$metainfo" ] || fail "no metainfo named after the application id $app_id"

desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the desktop entry"
key() { sed -n "s/^$1=//p" "$desktop"; }
[ "$(key Icon)" = "$app_id" ] || fail "the desktop entry's icon is not $app_id"
[ -x "$root/bin/$(key Exec)" ] || fail "the desktop entry starts no installed program"
# The program takes no address from its command line: it must not claim links or files.
! grep -q '^MimeType=' "$desktop" || fail "the desktop entry claims MIME types"
! key Exec | grep -q '%' || fail "the desktop entry passes arguments"

[ -f "$root/share/icons/hicolor/scalable/apps/$app_id.svg" ] || fail "no scalable icon"
for size in 16 22 24 32 48 64 128 256; do
    icon=$root/share/icons/hicolor/${size}x${size}/apps/$app_id.png
    [ -f "$icon" ] || fail "no ${size}x${size} icon"
    # A PNG's width and height are the big-endian words at bytes 16 and 20.
    read -r width height < <(od -An -tu1 -j16 -N8 "$icon" |
        awk '{ print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }')
    [ "$width x $height" = "$size x $size" ] || fail "the ${size}x${size} icon is ${width}x${height}"
done

appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects the metainfo"
# The installed tree as a whole: the launchable desktop entry must be there too.
appstreamcli validate-tree --no-net "$work" || fail "appstreamcli rejects the installed tree"
value() { xmllint --xpath "string($1)" "$metainfo"; }
[ "$(value /component/id)" = "$app_id" ] || fail "the metainfo's id is not $app_id"
[ "$(value "/component/launchable[@type='desktop-id']")" = "$app_id.desktop" ] ||
    fail "the metainfo launches no $app_id.desktop"
[ "$(value '/component/releases/release[1]/@version')" = "$version" ] ||
    fail "the metainfo's newest release is not $version"
echo "Desktop files: installed and valid."
