#!/usr/bin/env bash
# On X11 a desktop matches a window to its menu entry by the window's class: the entry's
# StartupWMClass must be the class the program's window really has.
#   check-window-class.sh PROGRAM DESKTOP_ENTRY WORK_DIR
set -euo pipefail
program=$1 desktop=$2 work=$3

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

if [ -z "${TAMBERLY_UNDER_XVFB:-}" ]; then
    export TAMBERLY_UNDER_XVFB=1
    exec xvfb-run -a -s "-screen 0 1280x800x24" bash "$0" "$@"
fi

wanted=$(sed -n 's/^StartupWMClass=//p' "$desktop")
[ -n "$wanted" ] || fail "the desktop entry names no StartupWMClass"

rm -rf "$work"
source "$(dirname "$0")/program.sh"
start_program "$program" "$work"

window=
for _ in $(seq 300); do
    window=$(xdotool search --onlyvisible --name '^Tamberly Preview Browser' 2>/dev/null | head -1) || true
    [ -n "$window" ] && break
    expect_running "the program ended at start"
    sleep 0.1
done
[ -n "$window" ] || fail "no window came up"

# WM_CLASS(STRING) = "instance", "class"
class=$(xprop -id "$window" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = ".*", "\(.*\)"$/\1/p')
echo "WM_CLASS class: $class; the desktop entry's StartupWMClass: $wanted"
[ "$class" = "$wanted" ] || fail "the window's class $class is not the entry's $wanted"
