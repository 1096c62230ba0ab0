#!/bin/sh
# quorvdesk in a real terminal (tmux), for what it says and how: a 68K
# client's fault report that leaves the screen whole, messages that leave the
# message area, REXX output in the log window, the platform's Latin-1 text as
# UTF-8, a pane scrolled sideways, pictures in the configuration's folder, and
# keys that wait while the terminal is too small. Every wait is bounded as a
# deadlock guard only.
# Usage: terminal_log_test.sh path/to/quorvdesk path/to/textclient [path/to/fault.68k]
set -u
BIN=$1 TEXT=$2 FAULT=${3:-}
command -v tmux >/dev/null 2>&1 || { echo "tmux is not installed: skipped"; exit 77; }
locale -a 2>/dev/null | grep -qi '^c\.utf-\?8$' || { echo "no C.UTF-8 locale: skipped"; exit 77; }

. "$(dirname "$0")/tmux.sh"
pos() { screen | awk -v s="$1" '{ i = index($0, s); if (i) { print i - 1, NR - 1; exit } }'; }
# The window's frame: "ok" when every row from its title bar down to its
# bottom edge has the frame at both sides (the right one ends the row: the
# window is the widest thing there), else the first row that breaks it.
frame() {
    screen | awk 'top == "" { i = index($0, "+[x]= Quorvia client"); if (i) { top = NR; l = i } next }
                  { a = substr($0, l, 1); b = substr($0, length($0), 1)
                    if (a == "+" && b == "+") { print "ok"; done = 1; exit }
                    if (a != "|" || b != "|") { print "row " NR - 1 " breaks the frame: " $0; done = 1; exit } }
                  END { if (!done) print "no bottom edge" }'
}
start() {
    $T kill-server 2>/dev/null
    RUN=$((RUN + 1))
    T="tmux -u -L quorvdesk-log-e2e-$$-$RUN -f /dev/null"
    LC_ALL=C.UTF-8 $T new-session -d -x 110 -y 36 \
        "env LC_ALL=C.UTF-8 $BIN --config $DIR $*; echo quorvdesk exit \$?; sleep 600"
    wait_for "Quorvia client"
}

echo "Latin-1 text, a tab and a non-breaking space show as themselves"
start --client "$TEXT"
nbsp=$(printf '\302\240')
wait_for "Grüße   aus Köln${nbsp}!"
screen | grep -qF "u ? ü" || fail "an umlaut alone is not shown"
corner=$(pos "+[x]= Quorvia client")

echo "a long line goes on past the pane's edge, and Left/Right scroll it"
screen | grep -q '| long: 0123456789.*>|$' || fail "the long line does not say it goes on"
n=0
until screen | grep -qF "END-OF-LINE"; do
    keys Right
    n=$((n + 1)); [ $n -gt 40 ] && fail "Right does not bring the end of the line"
    sleep 0.05
done
screen | grep -q '^|<.*END-OF-LINE *|$' || fail "the scrolled line does not say it begins further left"
screen | grep -qF "Grüße" && fail "a short row still shows while scrolled past its end"
n=0
until screen | grep -qF "| long: 0123"; do
    keys Left
    n=$((n + 1)); [ $n -gt 40 ] && fail "Left does not come back"
    sleep 0.05
done
[ "$(frame)" = ok ] || fail "scrolling broke the frame: $(frame)"

echo "a REXX script's SAY lines show in turn, and reach the log window"
cat >"$DIR/say.rexx" <<'REXX'
say 'first said'
say 'second said'
'PAUSE'
say 'pause answered' rc
REXX
# At 80x24 the message area is one line: the lines said show there in turn.
$T resize-window -x 80 -y 24
wait_for "+[x]= Quorvia client"
keys x C-u
keys -l "$DIR/say.rexx"
keys Enter
for said in "REXX: first said" "REXX: second said" "REXX: pause answered 0"; do
    wait_for "$said"
done
# PAUSE made the text client write a line on standard error: not on the screen.
[ "$(pos "+[x]= Quorvia client" | cut -d' ' -f2)" = 1 ] || fail "the window's title bar moved: $(pos "+[x]= Quorvia client")"
[ "$(frame)" = ok ] || fail "the frame is broken: $(frame)"
screen | grep -qF "said on standard error" && fail "a line on standard error is on the screen"
$T resize-window -x 110 -y 36
wait_for "+[x]= Quorvia client"
keys l
wait_for "Esc or l closes"
for text in "rexx: first said" "rexx: second said" "rexx: pause answered 0" \
            "command: REXX say.rexx: \"PAUSE\" to QUORV.1: RC 0"; do
    screen | grep -qF -- "$text" || fail "the log window lacks: $text"
done
keys Home
wait_for "desktop: started"
screen | grep -q "pane PowerPC: Grüße  *aus Köln${nbsp}!" || fail "the log window's first page lacks the first pane line"
echo "the log window searched (/, n) and filtered by kind (f)"
keys End /
wait_for "find: _"
keys -l "SECOND said"
keys Enter
wait_gone "find: "
# The entry found is lit (reversed: blue where the terminal has colours), whatever the case typed.
$T capture-pane -p -e | grep "rexx: second said" | grep -q "44m" || fail "the entry found is not lit"
$T capture-pane -p -e | grep "rexx: first said" | grep -q "44m" && fail "an entry not found is lit"
keys n
wait_for "is not in the log before this"
keys f
wait_for "quorvdesk.log (pane lines)"
screen | grep -qF "rexx: first said" && fail "the pane lines' filter shows a REXX entry"
screen | grep -qF "  pane " || fail "the pane lines filter shows no pane line"
keys f
wait_for "quorvdesk.log (commands)"
screen | grep -qF "  pane " && fail "the commands filter shows a pane line"
screen | grep -qF "command: REXX say.rexx" || fail "the commands' filter lacks the command"
keys f f f f
wait_gone "quorvdesk.log ("

echo "the log window's entries marked and copied through OSC 52, saved to a file; a long one wrapped whole"
# The long pane line, found: wrapped in the window's rows, its start and its end both shown.
keys /
wait_for "find: _"
keys -l "END-OF-LINE"
keys Enter
wait_gone "find: "
screen | grep -qF "pane PowerPC: long: 0123456789" || fail "the long entry's start is not shown"
screen | grep -qF "END-OF-LINE" || fail "the long entry's end is not shown: it is cut"
screen | awk '/^[+]=.* Log / { on = 1; next } on && /^[+]/ { exit } on && !/^[|].*[|]$/ { bad = 1; print } END { exit bad }' ||
    fail "a wrapped entry leaves the log window's frame"
$T set-option -s set-clipboard on
keys v # from the entry found
wait_for "Enter copy"
keys Up Enter
wait_for "copied 2 log entries to the clipboard"
copied_lines_in "$DIR/quorvdesk.log" x # each a whole entry of the log
[ "$(wc -l <"$DIR/clip")" -eq 2 ] || fail "not the two entries marked: $(cat "$DIR/clip")"
tail -n 1 "$DIR/clip" | grep -q "pane PowerPC: long: 0123456789 .*END-OF-LINE" || fail "the entry found is not the last copied"
keys w
wait_for "entries) saved: "
saved=$(grep -o "entries) saved: [^ ]*" "$DIR/quorvdesk.log" | tail -n 1 | cut -d' ' -f3)
[ -s "$saved" ] || fail "no saved log file: $saved"
grep -qF "rexx: second said" "$saved" || fail "the saved log lacks an entry it showed"
grep -qxF "$(tail -n 1 "$DIR/clip")" "$saved" || fail "the saved log lacks the entry copied"
keys v Up Up w
wait_for "3 log entries saved: "
saved=$(grep -o "3 log entries saved: [^ ]*" "$DIR/quorvdesk.log" | tail -n 1 | cut -d' ' -f5)
[ "$(wc -l <"$saved")" -eq 3 ] || fail "not the three entries marked in $saved"
keys l
wait_gone "Esc or l closes"
grep -qF "rexx: second said" "$DIR/quorvdesk.log" || fail "the log file lacks the SAY line"

echo "a message leaves the message area after a few seconds, with the clients paused and nothing else changing"
keys t
wait_for "no item in the Tools menu"
wait_gone "no item in the Tools menu"

echo "the picture key draws into the configuration's pictures folder and says where"
keys p
wait_for "picture"
if ! screen | grep -qF "not built in"; then
    wait_for "picture saved: $DIR/pictures/screen-"
    ls "$DIR"/pictures/screen-*.png >/dev/null 2>&1 || fail "no picture in $DIR/pictures"
fi

echo "while the terminal is too small, keys do nothing"
$T resize-window -x 40 -y 10
wait_for "Terminal too small"
keys x M-s
$T resize-window -x 110 -y 36
wait_for "+[x]= Quorvia client"
keys M-a # the About requester comes after the preferences, had Alt+S opened them
wait_for "[>Moo!<]"
screen | grep -qF "REXX script to run" && fail "x worked while the terminal was too small"
screen | grep -qF "GUI Preferences" && fail "Alt+S worked while the terminal was too small"
keys Enter
wait_gone "[>Moo!<]"
keys q
wait_for "quorvdesk exit 0"
screen | grep -qF "textclient: flags 0x" ||
    fail "what was written on standard error is not there once the terminal is given back"
# q tells the clients to quit: each one's end is in the log, as after the close gadget.
for text in "textclient ended (exit 0)" "client: 68K demo client ended (exit 0)"; do
    grep -qF -- "$text" "$DIR/quorvdesk.log" || fail "after q the log lacks: $text"
done

if [ -n "$FAULT" ] && [ -f "$FAULT" ]; then
    echo "a faulting 68K client's report is shown in the message area and logged, the screen kept whole"
    start --client "$TEXT" --client68k "$FAULT"
    wait_for "stopped:"
    screen | grep -qF "68K task" || fail "the report is not in the message area"
    [ "$(pos "+[x]= Quorvia client")" = "$corner" ] || fail "the window's title bar moved: $(pos "+[x]= Quorvia client") after $corner"
    [ "$(frame)" = ok ] || fail "the report broke the frame: $(frame)"
    grep -q 'report: 68K task .* stopped: ' "$DIR/quorvdesk.log" || fail "the log lacks the report: $(cat "$DIR/quorvdesk.log")"
    # The log window begins with the last run's entries, whose 68K client was the demo one.
    keys l Home
    wait_for "desktop: started"
    screen | grep -qF "client: 68K demo client started" || fail "the log window lacks the last run"
    keys Escape
    wait_gone "Esc or l closes"
    keys q
    wait_for "quorvdesk exit 0"
fi
echo "ok"
