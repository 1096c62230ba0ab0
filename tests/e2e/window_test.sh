#!/bin/sh
# quorvdesk in a window of its own on an X display the test starts itself
# (Xvfb, on a display number it finds free): xdotool moves the pointer,
# presses the buttons and types, xwd takes the window's pixels, and the log
# says what the panes showed and what the person did. Every wait is bounded
# as a deadlock guard only.
# Usage: window_test.sh path/to/quorvdesk
set -u
BIN=$1
for tool in Xvfb xdotool xwd convert compare identify; do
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

fail() {
    echo "FAIL: $*"
    echo "---- log ----"
    tail -n 30 "$LOG" 2>/dev/null
    echo "---- output ----"
    cat "$DIR/out" 2>/dev/null
    if [ -n "${QV_WINDOW_SHOTS:-}" ]; then
        shot && cp "$DIR/shot.png" "$QV_WINDOW_SHOTS/failed.png"
        cp "$DIR/screen.png" "${picture:-/nonexistent}" "$QV_WINDOW_SHOTS/" 2>/dev/null
    fi
    exit 1
}
. "$(dirname "$0")/waits.sh"

echo "the options: --scale and --display refuse what they cannot do"
refused() { # expected text, then the options
    want=$1; shift
    "$BIN" --config "$DIR/refused" "$@" >"$DIR/out" 2>&1
    [ $? = 2 ] && grep -qF -- "$want" "$DIR/out" || fail "$* was not refused with: $want"
}
refused "--scale takes a whole number from 1 to 8: 9" --scale 9
refused "--display takes window, terminal or none: wall" --display wall
DISPLAY=/nonexistent/display refused "quorvdesk: no window can open" --display window

# Xvfb picks a free display itself and writes its number to the descriptor given.
Xvfb -displayfd 3 -screen 0 1800x1400x24 -nolisten tcp 3>"$DIR/display" >"$DIR/xvfb.log" 2>&1 &
XPID=$!
wait_until '[ -s "$DIR/display" ]' "Xvfb started ($(cat "$DIR/xvfb.log"))"
DISPLAY=:$(head -n 1 "$DIR/display")
export DISPLAY
unset WAYLAND_DISPLAY

LOG=$DIR/cfg/quorvdesk.log
# The display's libraries keep a cache: in a home of its own.
mkdir -p "$DIR/home/.cache"
HOME=$DIR/home XDG_CACHE_HOME=$DIR/home/.cache "$BIN" --config "$DIR/cfg" >"$DIR/out" 2>&1 &
QPID=$!
wait_until 'W=$(xdotool search --name "Workbench Screen - quorvdesk" 2>/dev/null | head -n 1); [ -n "$W" ]' \
    "the window opened"
# The pointer goes where the window is, by the screen's pixels (1:1);
# without a window manager the keys go to the window under it.
at() { xdotool mousemove --window "$W" "$1" "$2"; }
# The window as xwd takes it, as a PNG; pixel x y gives one of its colours.
shot() { xwd -silent -id "$W" >"$DIR/shot.xwd" && convert "$DIR/shot.xwd" "$DIR/shot.png"; }
pixel() { convert "$DIR/shot.png" -crop "1x1+$1+$2" -depth 8 txt:- | tail -n 1 | awk '{ print $3 }'; }
logged() { grep -qF -- "$1" "$LOG" 2>/dev/null; }
count() { grep -cF -- "$1" "$LOG" 2>/dev/null; }
# The close gadget of an active window whose outer top-left is x y: its
# black frame and its white inside on the blue of the title bar, at the
# left end of the bar.
close_gadget_at() {
    [ "$(pixel $(($1 + 10)) $(($2 + 4)))" = "#000000" ] && [ "$(pixel $(($1 + 10)) $(($2 + 7)))" = "#FFFFFF" ] &&
        [ "$(pixel $(($1 + 3)) $(($2 + 7)))" = "#6688BB" ]
}

echo "the window shows the screen with both panes filling"
wait_until 'logged "pane M68K: unit 1 " && logged "pane PowerPC: unit 1 "' "both panes' first units"
xdotool getwindowgeometry "$W" | grep -q "Geometry: 800x632" || fail "not the screen 1:1: $(xdotool getwindowgeometry "$W")"
shot
close_gadget_at 0 0 || fail "no window at the top-left corner"

# The menu bar the right button shows: titles from x 4, each 8 pixels a
# character and 16 more; the items from y 12, 10 pixels a row.
echo "the right button picks 68K Client / Pause: that client pauses, the other goes on"
at 124 5
xdotool mousedown 3
at 110 17
xdotool mouseup 3
wait_until 'logged "menu: 68K Client / Pause"' "the pick logged"
wait_until 'grep -q "pane M68K: .*paused" "$LOG"' "the 68K client paused"
grep -q "pane PowerPC: .*paused" "$LOG" && fail "the PPC client paused too"
ppc=$(count "pane PowerPC:")
m68k=$(count "pane M68K:")
wait_until '[ "$(count "pane PowerPC:")" -gt $((ppc + 2)) ]' "the PPC client went on"
[ "$(count "pane M68K:")" = "$m68k" ] || fail "the paused 68K client went on"

echo "a keyboard shortcut: the command key (Super) and P picks Pause All"
at 400 300
xdotool key super+p
wait_until 'logged "key: command+P, menu: Project / Pause All"' "the shortcut picked Pause All"
wait_until 'grep -q "pane PowerPC: .*paused" "$LOG"' "the PPC client paused by Pause All"

echo "a screenshot of the window is the pixel screen's picture at the same moment"
# Both clients paused: the screen stays as it is. Ctrl-P writes the picture.
ppc=$(count "pane PowerPC:")
xdotool key ctrl+p
wait_until 'logged "picture saved: "' "the picture saved"
shot
picture=$(grep -o "picture saved: .*" "$LOG" | tail -n 1 | cut -d' ' -f3-)
convert "$DIR/shot.png" -crop 800x600+0+0 +repage "$DIR/screen.png"
diff=$(compare -metric AE "$DIR/screen.png" "$picture" null: 2>&1)
[ "$diff" = "0" ] || fail "the window differs from the picture in $diff pixels"
[ "$(count "pane PowerPC:")" = "$ppc" ] || fail "the screen changed meanwhile: the comparison proves nothing"

echo "dragging the window by its drag bar moves it"
at 200 5
xdotool mousedown 1
at 260 45
at 300 85
xdotool mouseup 1
wait_until 'logged "drag bar: \"Quorvia client\" moved to 100,80"' "the window moved to 100,80"
wait_until 'shot && close_gadget_at 100 80' "the window drawn at 100,80"
close_gadget_at 0 0 && fail "the window is still drawn at 0,0"

echo "Hide, then a double-click on the app icon brings the window back"
xdotool mousedown 3
at 8 5      # Project
at 20 27
at 20 49    # Hide, below Pause All, Clear Window and their bars
xdotool mouseup 3
wait_until 'logged "menu: Project / Hide"' "Hide picked"
# The app icon "quorv": Workbench's default image, 32x20, in the column at
# the left below the bar.
wait_until 'shot && [ "$(pixel 20 19)" = "#FFFFFF" ] && ! close_gadget_at 100 80' "the window hidden, its app icon shown"
at 28 29
xdotool click --repeat 2 --delay 80 1
wait_until 'logged "app icon \"quorv\" opened"' "the double-click opened the app icon"
# The window object keeps its box: it opens again where it was left.
wait_until 'shot && close_gadget_at 100 80' "the window back where it was dragged to"
wait_until 'shot && [ "$(pixel 20 19)" = "#AAAAAA" ]' "the app icon gone"
close_gadget_at 0 0 && fail "the window is drawn at its first place too"
x0=100 y0=80


echo "the ARexx prompt, a REXX script, the help and the log, as in the terminal"
at 400 300
xdotool key ctrl+a
xdotool type "NOSUCHLINE"
xdotool key Return
wait_until 'logged "ARexx prompt: \"NOSUCHLINE\" to QUORV.1: RC 10"' "the ARexx command answered"
printf "say 'hello from' rc\n" >"$DIR/hello.rexx"
xdotool key ctrl+r ctrl+u
xdotool type "$DIR/hello.rexx"
xdotool key Return
wait_until 'logged "rexx: hello from"' "the REXX script ran"
# The help: a window of the screen, active, so its title bar is the only
# one in the fill pen; at its right (x 700) no other window lies.
help_bar() { convert "$DIR/shot.png" -crop 1x600+700+0 -depth 8 txt:- | awk -F'[,:]' '/#6688BB/ { print $2; exit }'; }
# Where the fill pen begins on that bar: the close gadget's ground, inside its light edge.
bar_start() { convert "$DIR/shot.png" -crop 800x1+0+$1 -depth 8 txt:- | awk -F'[,:]' '/#6688BB/ { print $1; exit }'; }
shot
[ -z "$(help_bar)" ] || fail "a title bar where the help goes"
cp "$DIR/shot.png" "$DIR/before.png"
xdotool key F1
wait_until 'shot && [ -n "$(help_bar)" ]' "the help's window shown"
xdotool key space
sleep 0.3
shot
[ -n "$(help_bar)" ] || fail "a key other than Esc closed the help"
xdotool key Escape
wait_until 'shot && [ -z "$(help_bar)" ]' "the help closed by Esc"
xdotool key F1
wait_until 'shot && [ -n "$(help_bar)" ]' "the help's window shown again"
# Its close gadget, at the title bar's left end.
y=$(($(help_bar) + 5))
at $(($(bar_start $y) + 8)) $y
xdotool click 1
wait_until 'shot && [ -z "$(help_bar)" ]' "the help closed by its close gadget"
# The screen above the strip, whose messages leave it after their 5 seconds meanwhile.
same() {
    [ "$(compare -metric AE "$DIR/shot.png[800x600+0+0]" "$DIR/before.png[800x600+0+0]" null: 2>&1)" = "0" ]
}
# The log: a window of the screen too, as wide as the screen, the only
# active title bar; its outer top the row above the bar's fill.
xdotool key ctrl+l
wait_until 'shot && [ -n "$(help_bar)" ]' "the log's window shown"
top=$(($(help_bar) - 1))
close_gadget_at 0 $top || fail "the log's window has no close gadget at its top-left"
[ "$(pixel 799 $((top + 300)))" = "#000000" ] && [ "$(pixel 0 $((top + 300)))" = "#FFFFFF" ] ||
    fail "the log's window has not the platform's frame"
xdotool key Escape
wait_until 'shot && same' "the log window closed by Esc, the screen as it was"
# Found, an entry is lit: the fill pen across its row, just inside the
# text's margin; its rows of entries from 22 below its top (the bar, the
# border and a margin), 53 of them, 10 pixels each.
lit_rows() { convert "$DIR/shot.png" -crop 1x530+11+$((top + 22)) -depth 8 txt:- | grep -c "#6688BB"; }
xdotool key ctrl+l
wait_until 'shot && [ -n "$(help_bar)" ]' "the log's window shown again"
[ "$(lit_rows)" = 0 ] || fail "a row of the log is lit before anything is found"
xdotool key slash
xdotool type "nosuchLine" # a capital L typed into the find prompt is one L
xdotool key Return
wait_until 'shot && [ "$(lit_rows)" = 10 ]' "the entry found lit, one row of the ROM font"
# The wheel turned away from the person shows older entries: the one found moves down.
lit_at() { convert "$DIR/shot.png" -crop 1x530+11+$((top + 22)) -depth 8 txt:- | awk -F'[,:]' '/#6688BB/ { print $2; exit }'; }
was=$(lit_at)
xdotool click 4
wait_until 'shot && [ "$(lit_rows)" = 10 ] && [ "$(lit_at)" -gt "$was" ]' "the wheel scrolled the log back"
# Its close gadget closes it.
y=$((top + 5))
at $(($(bar_start $y) + 8)) $y
xdotool click 1
wait_until 'shot && same' "the log window closed by its close gadget, the screen as it was"

echo "two pane lines dragged over and copied reach the host's clipboard"
if command -v xclip >/dev/null 2>&1; then
    # The PowerPC pane's first rows: below its title row, 10 pixels each.
    at 160 118
    xdotool mousedown 1
    at 170 123
    at 170 128
    xdotool mouseup 1
    xdotool key ctrl+shift+c
    wait_until 'logged "copied 2 lines to the clipboard"' "the copy"
    xclip -o -selection clipboard >"$DIR/clip" 2>/dev/null || fail "xclip read no clipboard"
    [ "$(wc -l <"$DIR/clip")" = 2 ] || fail "the clipboard holds $(wc -l <"$DIR/clip") lines: $(cat "$DIR/clip")"
    while IFS= read -r l; do
        [ -n "$l" ] && logged "pane PowerPC: $l" || fail "the clipboard's \"$l\" is no line of the PowerPC pane"
    done <"$DIR/clip"
    xdotool key ctrl+s
    wait_until 'logged "pane 1 saved to "' "the pane saved"
    saved=$(grep -o "pane 1 saved to .*" "$LOG" | tail -n 1 | cut -d' ' -f5-)
    grep -qxF "$(head -n 1 "$DIR/clip")" "$saved" || fail "the saved pane lacks the copied line"
    # The log window's newest two entries, marked and copied to the same clipboard; w saves what it shows.
    xdotool key ctrl+l
    sleep 0.3
    xdotool key v Up Return
    wait_until 'logged "copied 2 log entries to the clipboard"' "the log entries copied"
    xclip -o -selection clipboard >"$DIR/clip" 2>/dev/null || fail "xclip read no clipboard"
    [ "$(wc -l <"$DIR/clip")" = 2 ] || fail "the clipboard holds $(wc -l <"$DIR/clip") log lines: $(cat "$DIR/clip")"
    while IFS= read -r l; do
        grep -qxF -- "$l" "$LOG" || fail "the clipboard's \"$l\" is no whole entry of the log"
    done <"$DIR/clip"
    xdotool key w
    wait_until 'logged "entries) saved: "' "the log saved"
    saved=$(grep -o "entries) saved: .*" "$LOG" | tail -n 1 | cut -d' ' -f3-)
    grep -qxF "$(head -n 1 "$DIR/clip")" "$saved" || fail "the saved log lacks the entry copied"
    xdotool key Escape
else
    echo "xclip is not installed (make deps installs it): the clipboard is not checked"
fi

echo "the font requester by the mouse: a size by its list, a double-click for OK, the panes in that font"
# The first y from 100 down where column $1 of the picture has turned the
# blue of an active title bar since the picture in $DIR/before.png: the
# top of the window opened since (a pane's lit selection stays as it was).
title_top() {
    { convert "$DIR/before.png" -crop "1x400+$1+100" -depth 8 txt:-; echo; convert "$DIR/shot.png" -crop "1x400+$1+100" -depth 8 txt:-; } |
        awk -F'[,:]' '/^$/ { now = 1 } /^[0-9]/ { b = $0 ~ /#6688BB/; if (!now) was[$2] = b; else if (b && !was[$2]) { print $2 + 100; exit } }'
}
# The M68K pane's text lines: dark rows in its first columns, rows closer
# than 3 apart being one line (a dot above its letter).
pane_lines() {
    convert "$DIR/shot.png" -crop "10x60+$((x0 + 12))+$((y0 + 110))" +repage -colorspace gray -depth 8 txt:- |
        awk -F'[,:() ]+' '$4 < 90 { r[$2] = 1 } END { n = 0; last = -9; for (y = 0; y < 60; y++) if (r[y]) { if (y - last > 3) n++; last = y } print n }'
}
prefs="$DIR/cfg/envarc/quorvgui_ra.prefs"
shot
[ "$(pane_lines)" = 6 ] || fail "the M68K pane shows $(pane_lines) lines in the ROM font, not 6"
# The preferences window and the requester open in the middle of the screen,
# over the client's window: each found by its title bar, new since the picture before.
open_font_requester() {
    at 400 300
    shot && cp "$DIR/shot.png" "$DIR/before.png"
    xdotool key super+s
    wait_until 'shot && pt=$(title_top 580) && [ -n "$pt" ]' "the preferences window shown"
    wait_until 'logged "menu: Settings / Preferences..."' "the preferences picked"
    at 400 $((pt + 36)) # the Font field's button
    shot && cp "$DIR/shot.png" "$DIR/before.png"
    xdotool click 1
    wait_until 'logged "gadget \"_Font\" of \"GUI Preferences\""' "the Font button pressed"
    wait_until 'shot && rt=$(title_top 400) && [ -n "$rt" ]' "the font requester shown"
}
# Its lists' rows: 10 pixels each from 40 below its top; names at x 320, sizes at x 500.
row_y() { echo $((rt + 40 + 10 * $1)); }
lit() { [ "$(pixel "$1" "$(row_y "$2")")" = "#6688BB" ]; }
uses=$(count "gadget \"_Save\" of \"GUI Preferences\"")
open_font_requester
lit 320 0 || fail "the ROM font is not the one chosen in the requester"
at 320 "$(row_y 2)" # an outline font
xdotool click 1
wait_until 'shot && lit 320 2 && ! lit 320 0' "the outline font picked by a click"
at 500 "$(row_y 3)" # its fourth size (8, 9, 10, 11, ...)
xdotool click 1
wait_until 'shot && lit 500 3 && ! lit 500 0' "the size picked by a click"
at 500 "$(row_y 4)"
xdotool click --repeat 2 --delay 80 1
wait_until 'shot && [ "$(pixel 400 $((rt + 5)))" != "#6688BB" ]' "the requester closed by the double-click"
at 214 $((pt + 134)) # Save
xdotool click 1
wait_until '[ "$(count "gadget \"_Save\" of \"GUI Preferences\"")" -gt "$uses" ]' "Save pressed"
wait_until 'grep -qaF ".font" "$prefs" && ! grep -qaF "topaz.font" "$prefs"' "the outline font saved"
wait_until 'shot && [ "$(pane_lines)" -lt 6 ]' "the panes in the outline font at 12, fewer lines than 6"
echo "the font requester: a double-click on a name is OK with that font"
uses=$(count "gadget \"_Save\" of \"GUI Preferences\"")
open_font_requester
lit 320 2 || fail "the requester does not show the outline font chosen"
at 320 "$(row_y 0)" # the ROM font
xdotool click --repeat 2 --delay 80 1
wait_until 'shot && [ "$(pixel 400 $((rt + 5)))" != "#6688BB" ]' "the requester closed by the double-click"
at 214 $((pt + 134))
xdotool click 1
wait_until '[ "$(count "gadget \"_Save\" of \"GUI Preferences\"")" -gt "$uses" ]' "Save pressed"
wait_until 'grep -qaF "topaz.font" "$prefs"' "the ROM font saved"
wait_until 'shot && [ "$(pane_lines)" = 6 ]' "the panes in the ROM font again"

echo "a smaller window makes the screen smaller, with the windows inside it"
xdotool windowsize "$W" 500 432
wait_until 'shot && xdotool getwindowgeometry "$W" | grep -q "Geometry: 500x432" && close_gadget_at 0 $y0' \
    "the window moved inside the screen of 500x400"
xdotool key ctrl+p
wait_until '[ "$(count "picture saved: ")" = 2 ]' "the second picture"
picture=$(grep -o "picture saved: .*" "$LOG" | tail -n 1 | cut -d' ' -f3-)
[ "$(identify -format %wx%h "$picture")" = "500x400" ] || fail "the screen is $(identify -format %wx%h "$picture")"
x0=0

echo "the close gadget quits both clients, and the front end with them"
at $((x0 + 10)) $((y0 + 5))
xdotool click 1
wait_until 'logged "close gadget of \"Quorvia client\""' "the close gadget clicked"
ended
status=$?
[ $status = 0 ] || fail "quorvdesk ended with $status"
grep -qF "quorvdesk: the clients have quit" "$DIR/out" || fail "the clients did not quit of themselves"
logged "PPC demo client ended" || fail "the PPC client did not end"
logged "68K demo client ended" || fail "the 68K client did not end"

echo "--scale 2: each of the screen's pixels 2 by 2, the pointer mapped back"
LOG=$DIR/scaled.log
HOME=$DIR/home XDG_CACHE_HOME=$DIR/home/.cache "$BIN" --config "$DIR/cfg" --log "$LOG" --scale 2 >"$DIR/out" 2>&1 &
QPID=$!
wait_until 'W=$(xdotool search --name "Workbench Screen - quorvdesk" 2>/dev/null | head -n 1); [ -n "$W" ]' \
    "the scaled window opened"
wait_until 'logged "pane PowerPC: unit "' "the panes filling"
xdotool getwindowgeometry "$W" | grep -q "Geometry: 1600x1264" || fail "not twice the screen: $(xdotool getwindowgeometry "$W")"
shot
close_gadget_at 0 0 && fail "drawn 1:1"
[ "$(pixel 20 8)" = "#000000" ] && [ "$(pixel 21 15)" = "#FFFFFF" ] || fail "no close gadget twice as large"
at 20 14
xdotool click 1
wait_until 'logged "close gadget of \"Quorvia client\""' "the close gadget clicked at twice its place"
ended || fail "quorvdesk at --scale 2 ended with $?"

echo "Ctrl-Q quits both clients, and each one's end is in the log"
LOG=$DIR/ctrlq.log
HOME=$DIR/home XDG_CACHE_HOME=$DIR/home/.cache "$BIN" --config "$DIR/cfg" --log "$LOG" >"$DIR/out" 2>&1 &
QPID=$!
wait_until 'W=$(xdotool search --name "Workbench Screen - quorvdesk" 2>/dev/null | head -n 1); [ -n "$W" ]' \
    "the window opened for Ctrl-Q"
wait_until 'logged "pane M68K: unit " && logged "pane PowerPC: unit "' "both panes filling"
at 20 20
xdotool key ctrl+q
ended || fail "quorvdesk after Ctrl-Q ended with $?"
logged "client: PPC demo client ended (exit 0)" || fail "Ctrl-Q: the log lacks the PPC client's end: $(cat "$LOG")"
logged "client: 68K demo client ended (exit 0)" || fail "Ctrl-Q: the log lacks the 68K client's end: $(cat "$LOG")"
echo "PASS"
