#!/bin/sh
# quorvdesk's window on a display smaller than --scale asks for (Xvfb of the
# test's own, on a free display number): the largest scale that fits is
# used and the desktop says so, the window lies inside the display, and the
# strip's keys line is whole at a narrow screen. Every wait is bounded as a
# deadlock guard only.
# Usage: window_fit_test.sh path/to/quorvdesk
set -u
BIN=$1
for tool in Xvfb xdotool xwd convert; do
    command -v $tool >/dev/null 2>&1 || { echo "$tool is not installed (make test installs it): skipped"; exit 77; }
done

DIR=$(mktemp -d)
XPID=
QPID=
cleanup() {
    [ -n "$QPID" ] && kill "$QPID" 2>/dev/null && wait "$QPID" 2>/dev/null
    [ -n "$XPID" ] && kill "$XPID" 2>/dev/null && wait "$XPID" 2>/dev/null
    rm -rf "$DIR"
}
trap cleanup EXIT INT TERM
LOG=
fail() {
    echo "FAIL: $*"
    [ -n "$LOG" ] && tail -n 20 "$LOG"
    exit 1
}
. "$(dirname "$0")/waits.sh"

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$DIR/display" >"$DIR/xvfb.log" 2>&1 &
XPID=$!
wait_until '[ -s "$DIR/display" ]' "Xvfb started"
DISPLAY=:$(head -n 1 "$DIR/display")
export DISPLAY
unset WAYLAND_DISPLAY
mkdir -p "$DIR/home/.cache"

# Starts quorvdesk with the options given, in a configuration of its own;
# W is its window.
start() {
    LOG=$DIR/$1/quorvdesk.log
    cfg=$1
    shift
    HOME=$DIR/home XDG_CACHE_HOME=$DIR/home/.cache "$BIN" --config "$DIR/$cfg" "$@" >"$DIR/out" 2>&1 &
    QPID=$!
    wait_until 'W=$(xdotool search --name "Workbench Screen - quorvdesk" 2>/dev/null | head -n 1); [ -n "$W" ]' \
        "the window opened"
}
stop() {
    kill "$QPID" 2>/dev/null
    wait "$QPID" 2>/dev/null
    QPID=
}
geometry() { xdotool getwindowgeometry "$W"; }
# The window's box lies inside the 1280x1024 display.
inside() {
    geometry | awk '/Position:/ { split($2, p, ","); x = p[1]; y = p[2] }
                    /Geometry:/ { split($2, g, "x"); w = g[1]; h = g[2] }
                    END { exit !(x >= 0 && y >= 0 && x + w <= 1280 && y + h <= 1024) }'
}

echo "--scale 2 of an 800x600 screen on a 1280x1024 display: scale 1, said, inside the display"
start big --scale 2
wait_until 'geometry | grep -q "Geometry: 800x632"' "the window at scale 1 ($(geometry))"
inside || fail "the window is not inside the display: $(geometry)"
wait_until 'grep -qF -- "--scale 2 does not fit the display (1280x1024): the window is at scale 1" "$LOG"' \
    "the desktop said so"
stop

echo "--scale 2 of a 640x480 screen fits the display just so: kept"
start small --scale 2 --screen 640x480
wait_until 'geometry | grep -q "Geometry: 1280x1024"' "the window at scale 2 ($(geometry))"
inside || fail "the window is not inside the display: $(geometry)"
grep -qF "does not fit" "$LOG" && fail "a scale that fits was said not to"
# The keys' line, the strip's last row: its last hint whole, the blue of
# the row clear of text at its right end.
xwd -silent -id "$W" >"$DIR/shot.xwd" && convert "$DIR/shot.xwd" "$DIR/shot.png"
ink=$(convert "$DIR/shot.png" -crop 24x16+1256+1004 -depth 8 txt:- | grep -vc "#6688BB")
[ "$ink" -le 1 ] || fail "the keys line runs to the strip's edge ($ink pixels not blue)"
stop
echo "ok"
