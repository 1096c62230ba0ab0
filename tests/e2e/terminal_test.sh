#!/bin/sh
# quorvdesk in a real terminal: tmux runs it, send-keys types at it and
# capture-pane reads the screen. Every wait is bounded as a deadlock guard only.
# Usage: terminal_test.sh path/to/quorvdesk
set -u
BIN=$1
command -v tmux >/dev/null 2>&1 || { echo "tmux is not installed: skipped"; exit 77; }

. "$(dirname "$0")/tmux.sh"
# The rows of a pane as shown: from the line of its column title to the next
# separator, the blank ones left out; last_row is the last of them.
pane() {
    screen | awk -v t="$1" '$0 ~ ("^ *[|][> ] +" t " ") { on = 1; next }
                            on && /^ *[|+]-/ { exit }
                            on && $0 !~ /^ *[|] *[|]$/ { print }'
}
last_row() { pane "$1" | tail -n 1; }
# Waits until a command's output differs from what it was at the call.
wait_change() {
    was=$($1 "$2")
    n=0
    while [ "$($1 "$2")" = "$was" ]; do
        n=$((n + 1))
        [ $n -gt 1200 ] && fail "$1 $2 does not change"
        sleep 0.05
    done
}
# Where a text is on the screen: its column and row, from 0.
pos() { screen | awk -v s="$1" '{ i = index($0, s); if (i) { print i - 1, NR - 1; exit } }'; }
# The left button pressed and released at column $1, row $2, as the terminal
# reports it (the classic encoding: button, column and row each plus 32, from 1).
click() {
    at="\\$(printf %o $((33 + $1)))\\$(printf %o $((33 + $2)))"
    $T send-keys -l "$(printf "\\033[M $at\\033[M#$at")"
}
# The program's process: the child of the pane's shell.
program_pid() {
    shell=$($T display -p '#{pane_pid}')
    for f in /proc/[0-9]*/stat; do
        read -r pid comm state ppid rest <"$f" 2>/dev/null || continue
        [ "$ppid" = "$shell" ] && [ "$comm" = "(quorvdesk)" ] && echo "$pid"
    done
}
# Each run on a server of its own: a new session on a server still going away fails.
start() {
    $T kill-server 2>/dev/null
    RUN=$((RUN + 1))
    T="tmux -L quorvdesk-e2e-$$-$RUN -f /dev/null"
    $T new-session -d -x 110 -y 36 "${PREFIX:-} $BIN --config $DIR $*; echo quorvdesk exit \$?; sleep 600"
    wait_for "Quorvia client"
}

echo "both panes fill with the demo clients' lines"
start
wait_for "unit 1 [100000, 200000): 8392 primes"
[ "$(screen | grep -cF 'unit 0 [0, 100000): 9592 primes')" -ge 1 ] || fail "no first result"
n=0
until [ "$(pane M68K | grep -c 'primes *|$')" -ge 2 ] && [ "$(pane PowerPC | grep -c 'primes *|$')" -ge 2 ]; do
    n=$((n + 1)); [ $n -gt 1200 ] && fail "a pane does not fill"; sleep 0.05
done

echo "68K Client / Pause pauses that client only"
keys F10 Right
wait_for "Benchmark All"
keys Enter
wait_for "paused at"
pane PowerPC | grep -q "paused" && fail "the PPC client paused too"
held=$(pane M68K)
wait_change pane PowerPC
wait_change pane PowerPC
[ "$(pane M68K)" = "$held" ] || fail "the paused 68K client went on"
keys F10 Right Enter
wait_change last_row M68K

echo "Pause All pauses both, and again resumes both"
# Each step waits to be seen by both: a client that fetches both flags at once
# was toggled twice and stays as it was.
keys M-p
n=0
until last_row PowerPC | grep -q paused && last_row M68K | grep -q paused; do
    n=$((n + 1)); [ $n -gt 1200 ] && fail "Pause All did not pause both"; sleep 0.05
done
keys M-p
wait_change last_row PowerPC
wait_change last_row M68K

echo "the About requester"
keys M-a
wait_for "A client of the Quorvia distributed computing project"
screen | grep -qF "Quorvia PPC demo client 1.0" || fail "the requester lacks the client's name"
screen | grep -qF "[>Moo!<]" || fail "the requester lacks its button"
keys Enter
wait_gone "distributed computing project"

echo "hide to an app icon and back, and by the Tools menu"
keys i
wait_for "app icons: [quorv]"
wait_gone "[x]= Quorvia client"
keys o
wait_for "[x]= Quorvia client"
wait_for "app icons: none"
keys M-h
wait_for "Tools menu: Quorvia client"
keys t
wait_for "[x]= Quorvia client"

echo "mouse: the title bar opens the menus, a click picks Hide, the app icon brings it back"
# shellcheck disable=SC2046
click $(pos "Quorvia PPC demo client 1.0")
wait_for "Pause All"
# shellcheck disable=SC2046
click $(pos "Hide ")
wait_for "app icons: [quorv]"
# shellcheck disable=SC2046
click $(pos "[quorv]")
wait_for "[x]= Quorvia client"

echo "REXX scripts pause and resume both clients"
cat >"$DIR/pause.rexx" <<'EOF'
ADDRESS QUORV
'PAUSE'
say 'pause answered' rc
'EXPLODE'
say 'explode answered' rc
EOF
cat >"$DIR/resume.rexx" <<'EOF'
'UNPAUSE'
say 'unpause answered' rc
EOF
keys x
wait_for "REXX script to run:"
keys -l "$DIR/pause.rexx"
keys Enter
wait_for "REXX: explode answered 10"
screen | grep -qF "REXX: pause answered 0" || fail "PAUSE did not answer 0"
n=0
until last_row PowerPC | grep -q paused && last_row M68K | grep -q paused; do
    n=$((n + 1)); [ $n -gt 1200 ] && fail "REXX PAUSE did not pause both"; sleep 0.05
done
keys x C-u # the line starts with the last script's name
keys -l "$DIR/resume.rexx"
keys Enter
wait_for "REXX: unpause answered 0"
wait_change last_row PowerPC
wait_change last_row M68K
keys :
keys -l "NOSUCH"
keys Enter
wait_for "ARexx NOSUCH: RC 10"

echo "a terminal too small says so, and the screen comes back"
$T resize-window -x 40 -y 10
wait_for "Terminal too small"
$T resize-window -x 110 -y 36
wait_for "[x]= Quorvia client"

echo "Esc quits both clients and the front end"
keys Escape
wait_for "quorvdesk: the clients have quit"
wait_for "quorvdesk exit 0"

echo "the line limit set in the preferences survives a restart"
start
keys M-s
wait_for "GUI Preferences"
keys Tab 5 Enter
wait_for "[ 5     ]"
for i in 1 2 3 4 5 6 7; do keys Tab; done
wait_for "[>Save<]"
keys Enter
wait_gone "GUI Preferences"
keys q
wait_for "quorvdesk exit 0"
start
keys M-s
wait_for "GUI Preferences"
screen | grep -qE "Max\. Lines +\[ 5     \]" || fail "the limit was not kept"
keys c
wait_gone "GUI Preferences"
# Three more results than the pane now shows: past 5 lines with any other limit.
unit=$(pane PowerPC | grep -o 'unit [0-9]*' | tail -n 1 | cut -d' ' -f2)
wait_for "unit $((unit + 3)) ["
screen | grep -F "PowerPC" | grep -qF "of 5 |" || fail "the pane keeps more than 5 lines"
keys C-c
wait_for "quorvdesk exit 0"

echo "help, moving and sizing by keys and mouse, the smallest size, colours"
start --config "$DIR/sized" # without the line limit of 5 saved above
wait_for "primes"
keys F1
wait_for "+[x]= quorvdesk Help ="
screen | grep -qF "QUIT HIDE SHOW PAUSE UNPAUSE UPDATE FETCH FLUSH RESTART" || fail "the help lacks the ARexx words"
screen | grep -qF "Esc or the close gadget closes it" || fail "the help does not say how it closes"
keys Escape
wait_gone "quorvdesk Help"
keys ?
wait_for "quorvdesk Help"
keys x Space
sleep 0.3
screen | grep -qF "quorvdesk Help" || fail "a key other than Esc closed the help"
screen | grep -qF "REXX script to run" && fail "a key typed at the help did more"
# Its close gadget, clicked with the mouse.
click $(pos "[x]= quorvdesk Help")
wait_gone "quorvdesk Help"
screen | grep -qF "REXX script to run" && fail "the click that closed the help did more"
# The window's top-left corner and its right edge, as the screen shows them.
corner() { pos "+[x]= Quorvia client"; }
right_edge() { screen | awk '{ i = index($0, "+[x]= Quorvia client"); if (i) { print length($0) - index(reverse($0), "+") ; exit } }
                           function reverse(s,  r, k) { r = ""; for (k = length(s); k > 0; k--) r = r substr(s, k, 1); return r }'; }
set -- $(corner); x0=$1 y0=$2
keys m Right Right Down Enter
wait_for "F1 help"
n=0
until [ "$(corner)" = "$((x0 + 2)) $((y0 + 1))" ]; do
    n=$((n + 1)); [ $n -gt 200 ] && fail "m and the arrows did not move the window: $(corner)"; sleep 0.05
done
# Dragged by its title bar 3 right and 1 up with the mouse.
set -- $(pos "= Quorvia client"); bx=$(($1 + 4)) by=$2
at() { echo "\\$(printf %o $((33 + $1)))\\$(printf %o $((33 + $2)))"; }
# A press, a pause as a hand makes, and the release elsewhere.
drag() {
    $T send-keys -l "$(printf "\\033[M $(at "$1" "$2")")"
    sleep 0.3
    $T send-keys -l "$(printf "\\033[M#$(at "$3" "$4")")"
}
drag $bx $by $((bx + 3)) $((by - 1))
n=0
until [ "$(corner)" = "$((x0 + 5)) $y0" ]; do
    n=$((n + 1)); [ $n -gt 200 ] && fail "the drag bar did not move the window: $(corner)"; sleep 0.05
done
# The size gadget, the bottom-right corner, dragged 6 right and 3 down, once
# the pane holds more lines than it shows.
wait_for "unit 9 ["
before=$(pane PowerPC | wc -l)
set -- $(corner)
edge=$(right_edge)
bottom=$(screen | awk -v c=$((edge + 1)) -v r="$2" 'NR - 1 > r && substr($0, c, 1) == "+" { print NR - 1; exit }')
drag "$edge" "$bottom" $((edge + 6)) $((bottom + 3))
n=0
until [ "$(right_edge)" = $((edge + 6)) ]; do
    n=$((n + 1)); [ $n -gt 200 ] && fail "the size gadget did not widen the window: $(right_edge) after $edge"; sleep 0.05
done
[ "$(pane PowerPC | wc -l)" -gt "$before" ] || fail "the sized window's pane shows no more rows"
keys s Left Left Enter
n=0
until [ "$(right_edge)" = $((edge + 4)) ]; do
    n=$((n + 1)); [ $n -gt 200 ] && fail "s and the arrows did not size the window: $(right_edge)"; sleep 0.05
done
# Colours where the terminal has them.
$T capture-pane -p -e | grep -q '44m' || fail "no blue where the terminal has colours"
# The smallest size with the preferences window: all of it inside, the hints whole.
$T resize-window -x 60 -y 16
keys M-s
wait_for "GUI Preferences"
for text in "Snapshot" "[ Save ]" "[ Cancel ]" "Hidden on Startup" "Workbench app icons:" "q quit"; do
    screen | grep -qF "$text" || fail "at 60x16 the screen lacks $text"
done
keys c
wait_gone "GUI Preferences"
$T resize-window -x 110 -y 36
keys q
wait_for "quorvdesk exit 0"
PREFIX="env TERM=vt100" start
$T capture-pane -p -e | grep -q '4[0-7]m' && fail "colours on a terminal without them"
keys q
wait_for "quorvdesk exit 0"
PREFIX=

echo "the mark mode copies pane lines through OSC 52 to tmux's buffer; w saves a pane"
start
wait_for "primes"
$T set-option -s set-clipboard on
keys M-p # Pause All: the panes hold still
wait_for "paused at"
sleep 0.3
keys v
wait_for "Esc leave"
keys Up Enter
wait_for "copied 2 lines to the clipboard"
copied_lines_in "$DIR/quorvdesk.log" # each a pane line the log has
keys w
wait_for "saved: "
saved=$(grep -o "saved to [^ ]*" "$DIR/quorvdesk.log" | tail -n 1 | cut -d' ' -f3)
[ -s "$saved" ] || fail "no saved pane file: $saved"
grep -qxF "$(head -n 1 "$DIR/clip")" "$saved" || fail "the saved pane lacks a line copied from it"
keys q
wait_for "quorvdesk exit 0"

echo "with a console font of 13 pixels every row of a pane shows a line"
start --config "$DIR/font13"
wait_for "unit 2 ["
keys M-s
wait_for "GUI Preferences"
keys Enter # the Font button, focused first
wait_for "Sample:"
keys Down BSpace BSpace BSpace 1 3 Enter # the first outline font after topaz, at 13
wait_gone "Sample:"
wait_for " 13]"
for i in 1 2 3 4 5 6 7 8 9; do keys Tab; done
wait_for "[>Use<]"
keys Enter
wait_gone "GUI Preferences"
unit=$(pane PowerPC | grep -o 'unit [0-9]*' | tail -n 1 | cut -d' ' -f2)
wait_for "unit $((unit + 8)) ["
# The rows from each pane's title row to the line below it: none of them
# blank while the pane has lines enough for them (its title row says how many).
for p in PowerPC M68K; do
    screen | awk -v t="$p" '$0 ~ ("^ *[|][> ] +" t " ") { on = 1; if (match($0, / of [0-9]+/)) total = substr($0, RSTART + 4, RLENGTH - 4) + 0; next }
                            on && /^ *[|+]-/ { exit }
                            on { rows++; if ($0 ~ /^ *[|] *[|]$/) blank++ }
                            END { want = rows > total ? rows - total : 0
                                  if (rows < 5 || blank != want) { print t ": " blank + 0 " of " rows + 0 " rows blank, " total + 0 " lines"; exit 1 } }' ||
        fail "a row of the $p pane shows no line"
done
keys C-c
wait_for "quorvdesk exit 0"

echo "SIGTERM quits cleanly; a crash still gives the terminal back"
for sig in TERM SEGV; do
    start
    wait_for "primes"
    pid=$(program_pid)
    [ -n "$pid" ] || fail "no quorvdesk process"
    kill -s $sig "$pid"
    if [ $sig = TERM ]; then wait_for "quorvdesk exit 0"; else wait_for "quorvdesk exit 139"; fi
    [ "$($T display -p '#{alternate_on}')" = 0 ] || fail "the terminal was left in the program's screen after SIG$sig"
done
echo "ok"
