#!/usr/bin/env bash
# The "Info.." window asks the window manager for a title and a border only: a manager that
# honours the hints draws no buttons and no window menu on it.
#   check-about-frame.sh PROGRAM WORK_DIR
set -euo pipefail
program=$1 work=$2

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

if [ -z "${TAMBERLY_UNDER_XVFB:-}" ]; then
    export TAMBERLY_UNDER_XVFB=1
    exec xvfb-run -a -s "-screen 0 1280x800x24" bash "$0" "$@"
fi

rm -rf "$work"
source "$(dirname "$0")/program.sh"
start_program "$program" "$work"

wait_for_window() {
    local found=
    for _ in $(seq 300); do
        found=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1) || true
        [ -n "$found" ] && break
        expect_running "the program ended"
        sleep 0.1
    done
    [ -n "$found" ] || fail "no window named $1 came up"
    echo "$found"
}

browser=$(wait_for_window '^Tamberly Preview Browser')
# The Info button: the toolbar's last, at 211 to 250 across and 1 to 39 down.
xdotool mousemove --window "$browser" 230 20 click 1
about=$(wait_for_window '^Info\.\.$')

# flags, functions, decorations, input mode, status
hints=$(xprop -id "$about" _MOTIF_WM_HINTS)
echo "$hints"
read -r flags functions decorations _ <<<"$(echo "${hints#*= }" | tr -d ',')"
(( (flags & 2) != 0 )) || fail "the hint names no decorations"
(( decorations == (2 | 8) )) || fail "decorations $decorations are not a border and a title alone"
(( (flags & 1) == 0 || (functions & 1) == 0 )) || fail "every function is offered"
