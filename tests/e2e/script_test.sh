#!/bin/sh
# quorvdesk without a terminal: options, a played script and the built-in tour.
# Usage: script_test.sh path/to/quorvdesk
set -u
BIN=$1
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT INT TERM
fail() { echo "FAIL: $*"; exit 1; }
. "$(dirname "$0")/hold.sh"
run() { "$BIN" --config "$DIR" "$@" </dev/null >"$DIR/out" 2>"$DIR/err"; }
has() { grep -qF -- "$1" "$DIR/out" || { cat "$DIR/out" "$DIR/err"; fail "output lacks: $1"; }; }

echo "options: mistakes are one line and exit status 2"
for args in "--bogus" "--clients 68k,68k" "--clients x86" "--script $DIR/none" "--rexx $DIR/none" "--env" \
    "--screen 800" "--screen 800x" "--screen x600" "--screen 8OOx600" "--screen 800x600x2" "--screen 319x200" \
    "--screen 320x199" "--screen 99999x600"; do
    # shellcheck disable=SC2086
    "$BIN" $args </dev/null >"$DIR/out" 2>"$DIR/err"
    status=$?
    [ $status -eq 2 ] || fail "$args gave status $status"
    [ "$(wc -l <"$DIR/err")" -eq 1 ] || fail "$args: not one line: $(cat "$DIR/err")"
done
"$BIN" --screen 319x200 </dev/null 2>"$DIR/out"
has "--screen 319x200 is too small: the screen is at least 320x200"
"$BIN" --screen 800x6OO </dev/null 2>"$DIR/out"
has "--screen wants the size as WIDTHxHEIGHT in pixels, such as 800x600: 800x6OO"
"$BIN" --help >"$DIR/out" 2>&1 || fail "--help failed"
has "--script FILE"
has "--screen WxH"
# It says where each directory is, for the options given with it.
"$BIN" --config "$DIR/c" --work "$DIR/w" --help >"$DIR/out" 2>&1 || fail "--help failed"
has "now $DIR/c/envarc"
has "now $DIR/w"
has "ENV: in RAM:, filled from ENVARC: at the start"
# The actions a script may hold, from the same table that plays them.
has '  wait pane N "TEXT"'
has '  menu "TITLE" "ITEM"'

echo "a script read from any readable file: /dev/null, a pipe"
run --clients ppc --script /dev/null || fail "--script /dev/null gave status $?: $(cat "$DIR/err")"
mkfifo "$DIR/pipe"
printf 'wait pane 1 "primes"\nsnapshot\nquit\n' >"$DIR/pipe" &
run --clients ppc --script "$DIR/pipe" || fail "--script from a pipe gave status $?: $(cat "$DIR/err")"
wait
has "> wait pane 1 \"primes\""
has "--- snapshot 1"

echo "a script's mistakes: the file and line, what is wrong, exit status 1"
for case in 'bogus|no action bogus' 'menu "Project"|menu needs 2 arguments' 'wait window|wait needs 2 arguments' \
    'size 10|size takes a width and a height'; do
    printf '# first\n%s\n' "${case%%|*}" >"$DIR/mistake"
    run --clients ppc --script "$DIR/mistake"
    status=$?
    [ $status -eq 1 ] || fail "${case%%|*} gave status $status"
    grep -qF -- "$DIR/mistake:2: ${case#*|}" "$DIR/err" || { cat "$DIR/err"; fail "${case%%|*}: not said"; }
done

echo "a script: menus, ARexx, REXX and snapshots"
cat >"$DIR/bad.rexx" <<'EOF'
say 'before the error'
do i = 1 to
EOF
cat >"$DIR/good.rexx" <<'EOF'
'PAUSE'
say 'pause gave' rc
'BOGUS'
say 'bogus gave' rc
EOF
# The platform's way: the port's name as the host.
cat >"$DIR/port.rexx" <<'EOF'
ADDRESS 'QUORV.1'
'FETCH'
say 'fetch by the port gave' rc
ADDRESS 'QUORV.9' 'PAUSE'
say 'no such host gave' rc
EOF
cat >"$DIR/play" <<EOF
# both clients first
wait pane 1 "primes"
wait pane 2 "primes"
menu "68K Client" "Pause"
wait pane 2 "paused at"
menu "68K Client" "Pause"
wait pane 2 "resumed"
rexx EXPLODE
rexx QUIT NOW
rexxfile $DIR/bad.rexx
rexxfile $DIR/port.rexx
rexxfile $DIR/good.rexx
wait last 1 "paused"
wait last 2 "paused"
key alt-a
wait requester
snapshot
answer
size 70 20
snapshot
quit
EOF
run --script "$DIR/play" || { cat "$DIR/out" "$DIR/err"; fail "the script failed"; }
has "ARexx EXPLODE: RC 10"
has "ARexx QUIT NOW: RC 10"
has "Error 64"
has "REXX bad.rexx: stopped by error 64"
has "REXX: pause gave 0"
has "REXX: bogus gave 10"
has "REXX: fetch by the port gave 0"
has "REXX: ADDRESS QUORV.9: no such host, \"PAUSE\" failed (RC 30)"
has "REXX: no such host gave 30"
has "REXX port.rexx: done, but 1 command went to no host"
has "A client of the Quorvia distributed computing project"
has "PPC demo client ended (exit 0)"
has "68K demo client ended (exit 0)"
[ "$(grep -c '^--- snapshot' "$DIR/out")" -eq 2 ] || fail "not two snapshots"
# The second snapshot is drawn 70 wide.
awk '/^--- snapshot 2/ { on = 1; next } on && length($0) > 70 { bad = 1 } END { exit bad }' "$DIR/out" ||
    fail "the small snapshot is wider than 70"

echo "the preferences window stays inside its box at every size down to 60x16"
{
    printf 'wait pane 1 "primes"\nkey alt-s\nwait window "GUI Preferences"\n'
    for w in 60 61 64 70 80 100; do
        for h in 16 17 18 20 23 26 30 40; do printf 'size %s %s\nsnapshot\n' $w $h; done
    done
    printf 'quit\n'
} >"$DIR/sizes"
run --script "$DIR/sizes" || { cat "$DIR/out" "$DIR/err"; fail "the sizes script failed"; }
# In each snapshot: the box from its top corner to the bottom one with its
# sides whole, every gadget's text inside it, and the Workbench line below it.
awk '
    function check() {
        if (!shot) return
        if (!top) { print shot ": no preferences window"; bad = 1; return }
        if (!bottom) { print shot ": the box has no bottom"; bad = 1; return }
        if (wb <= bottom) { print shot ": the box runs over the Workbench line"; bad = 1 }
        if (hints != 2) { print shot ": the key hints do not fit"; bad = 1 }
        n = split("Console|Font|Max. Lines|Show CPU Titles|Hide|Show Icon|Tools Menu|Hidden on Startup|Window|Initial Position|Snapshot|[ Save ]|[ Use ]|[ Cancel ]", want, "|")
        for (i = 1; i <= n; i++) if (!index(inside, want[i])) { print shot ": \"" want[i] "\" is not inside the box"; bad = 1 }
    }
    /^--- snapshot/ { check(); shot = $3; row = 0; top = 0; bottom = 0; wb = 0; hints = 0; inside = ""; next }
    /^> / { next }
    !shot { next }
    {
        row++
        if (!top && (c0 = index($0, "+[x]= GUI Preferences "))) {
            top = row; rest = substr($0, c0 + 1); c1 = c0 + index(rest, "+"); next
        }
        if (top && !bottom) {
            l = substr($0, c0, 1); r = substr($0, c1, 1)
            if (l == "+" && r == "+") { bottom = row; next }
            if (l != "|" || r != "|") { print shot ": row " row " breaks the box: " $0; bad = 1 }
            inside = inside "\n" substr($0, c0 + 1, c1 - c0 - 1)
        }
        if (index($0, "Workbench app icons:") == 1) wb = row
        if (index($0, "F1 help")) hints = 1
        if (hints && index($0, "q quit")) hints = 2
    }
    END { check(); exit bad }' "$DIR/out" || fail "the preferences window left its box"
[ "$(grep -c '^--- snapshot' "$DIR/out")" -eq 48 ] || fail "not every size was drawn"

echo "F1 shows every key and the ARexx words in a window of its own, whole at the smallest size, until Esc"
printf 'wait pane 1 "primes"\nsize 60 16\nkey f1\nsnapshot\nkey x\nsnapshot\nkey esc\nsnapshot\nsize 100 40\nkey ?\nsnapshot\nkey down\nsnapshot\nkey esc\nsnapshot\nquit\n' >"$DIR/help"
run --script "$DIR/help" || { cat "$DIR/out" "$DIR/err"; fail "the help script failed"; }
shot() { awk -v n="$1" '/^--- snapshot/ { on = ($3 == n); next } /^> / { on = 0 } on' "$DIR/out"; }
for n in 1 4; do
    for text in "+[x]= quorvdesk Help =" "F10" "Alt+letter" "Tab" "PgUp PgDn" "Esc" "c  i  o  t" "ARexx command to QUORV.1" \
                "REXX script" "F1  ?" "Ctrl-C" "QUIT HIDE SHOW PAUSE UNPAUSE UPDATE FETCH" "RESTART" \
                "Esc or the close gadget closes it"; do
        shot $n | grep -qF -- "$text" || { shot $n; fail "help $n lacks $text"; }
    done
    # The window whole: every row between its top and its foot inside its two edges, and
    # the second column where each key's text begins, in line.
    shot $n | awk -v n=$n '
        !top && (c0 = index($0, "+[x]= quorvdesk Help")) { top = NR; c1 = c0 + index(substr($0, c0 + 1), "+"); next }
        top && !bottom {
            if (substr($0, c0, 1) == "+") { bottom = NR; if (!index($0, "closes it -+")) { print n ": foot " $0; bad = 1 }; next }
            if (substr($0, c0, 1) != "|" || substr($0, c1, 1) != "|") { print n ": row " NR " leaves the box: " $0; bad = 1 }
            row[++rows] = substr($0, c0 + 2, c1 - c0 - 2)
            if (!want && match(row[rows], /^ +[^ ]/)) want = RLENGTH # where a text going on under itself begins
        }
        END {
            if (!top || !bottom || !want) { print n ": no whole window with two columns"; exit 1 }
            for (i = 1; i <= rows; i++)
                if (row[i] ~ /[^ ]/ && (substr(row[i], want - 1, 1) != " " || substr(row[i], want, 1) == " ")) {
                    print n ": out of line: " row[i]; bad = 1
                }
            exit bad
        }' || { shot $n; fail "help $n is not whole or in line"; }
done
shot 2 | grep -qF "quorvdesk Help" || fail "a key other than Esc closed the help"
shot 2 | grep -qF "REXX script to run" && fail "a key typed at the help did something else"
for n in 3 6; do
    shot $n | grep -qF "quorvdesk Help" && fail "Esc left the help up ($n)"
done
shot 5 | grep -qF "quorvdesk Help" || fail "Down closed the help"
shot 4 | grep -qF "detach the clients and quit" || fail "the tall help is not the long one"

echo "a client that cannot keep its work says so once, with the host's path, and stops"
for cpu in ppc 68k; do
    CPU=$(echo $cpu | tr a-z A-Z)
    if [ $cpu = ppc ]; then stuck=1 other=2 from=PowerPC to=M68K; else stuck=2 other=1 from=M68K to=Workbench; fi
    rm -rf "$DIR/nowrite"
    mkdir -p "$DIR/nowrite/work"
    : >"$DIR/nowrite/work/$cpu" # a file where its directory should be
    printf 'wait pane %s "stopped taking units"\nwait pane %s "unit 2 ["\nsnapshot\nquit\n' $stuck $other >"$DIR/stuck"
    run --config "$DIR/nowrite" --script "$DIR/stuck" || { cat "$DIR/out" "$DIR/err"; fail "the stuck script failed"; }
    has "cannot write to $DIR/nowrite/work/$cpu: the $CPU client can keep no work; name another directory with --work DIR or --config DIR"
    has "in-buffer empty: cannot write to WORK:$cpu: stopped taking units"
    [ "$(grep -c "cannot write to WORK:$cpu" "$DIR/out")" -eq 1 ] || fail "$cpu said it more than once"
    awk -v a="$from" -v b="$to" '/^--- snapshot/ { on = 1 } on && index($0, a) { p = 1; next } on && index($0, b) { p = 0 } p' \
        "$DIR/out" | grep -q 'unit [0-9]*: [0-9]*%' && fail "the stuck $cpu client shows a progress line"
done

echo "the window moves and sizes by keys, its panes show more, and Save with Snapshot keeps the box"
cat >"$DIR/move" <<'EOF'
wait pane 1 "primes"
snapshot
key m right right right down down enter
key s right right right right down down down down enter
snapshot
key alt-s
wait window "GUI Preferences"
choose "Initial _Position" 0
gadget "_Save"
wait nowindow "GUI Preferences"
quit
EOF
printf 'wait pane 1 "primes"\nsnapshot\nquit\n' >"$DIR/again"
# A screen as large as the terminal's cells show (90x23 cells of 8x10
# pixels), so that a window moved and grown stays in view.
run --config "$DIR/box" --screen 720x230 --script "$DIR/move" || { cat "$DIR/out" "$DIR/err"; fail "the move script failed"; }
cp "$DIR/out" "$DIR/moved"
# Where the window's top edge is in a snapshot: its row and column, and its width.
edge() { awk -v n="$1" '/^--- snapshot/ { on = ($3 == n); row = 0; next } /^> / { on = 0 }
                        on { row++; if (i = index($0, "+[x]= Quorvia client")) { e = substr($0, i + 1); print row, i, index(e, "+") + 1; exit } }' "$2"; }
rows() { awk -v n="$1" '/^--- snapshot/ { on = ($3 == n); next } /^> / { on = 0 } on && /^ *[|] /' "$2" | wc -l; }
set -- $(edge 1 "$DIR/moved"); r1=$1 c1=$2 w1=$3
set -- $(edge 2 "$DIR/moved"); r2=$1 c2=$2 w2=$3
[ "$r2" -eq $((r1 + 2)) ] && [ "$c2" -eq $((c1 + 3)) ] || fail "the window did not move 3 right and 2 down: $r1 $c1 -> $r2 $c2"
[ "$w2" -eq $((w1 + 4)) ] || fail "the window did not grow 4 wider: $w1 -> $w2"
[ "$(rows 2 "$DIR/moved")" -gt "$(rows 1 "$DIR/moved")" ] || fail "the panes show no more rows"
run --config "$DIR/box" --screen 720x230 --script "$DIR/again" || fail "the second start failed"
[ "$(edge 1 "$DIR/out")" = "$r2 $c2 $w2" ] || fail "the box was not kept: $(edge 1 "$DIR/out") after $r2 $c2 $w2"

echo "a settings window's gadgets by Alt and their underlined letter, and by their labels without underscores"
cat >"$DIR/alt" <<'EOF'
wait pane 1 "primes"
key alt-s
wait window "GUI Preferences"
snapshot
key alt-i alt-h
snapshot
number "Max. Lines" 42
choose "Initial Position" 1
gadget "Use"
wait nowindow "GUI Preferences"
key alt-s
wait window "GUI Preferences"
snapshot
key alt-c
key alt-u
wait nowindow "GUI Preferences"
quit
EOF
run --script "$DIR/alt" || { cat "$DIR/out" "$DIR/err"; fail "the Alt script failed"; }
shot 1 | grep -qF "[x] Show Icon" && shot 1 | grep -qF "[ ] Hidden on Startup" || fail "unexpected start"
shot 2 | grep -qF "[ ] Show Icon" || fail "Alt+I did not toggle Show Icon"
shot 2 | grep -qF "[x] Hidden on Startup" || fail "Alt+H did not toggle Hidden on Startup"
shot 3 | grep -qF "[ 42" || fail "a number typed by a label without underscores was lost"
shot 3 | grep -qF "Centre of screen" || fail "a choice by a label without underscores was lost"
shot 3 | grep -qF "[ ] Show Icon" || fail "Use by a label without underscores did not apply"

echo "a REXX script started while one runs is queued, and Ctrl-X stops the running one"
cat >"$DIR/forever.rexx" <<'EOF'
trace off
say 'forever started'
do forever
    'FETCH'
end
EOF
cat >"$DIR/after.rexx" <<'EOF'
say 'after ran'
EOF
cat >"$DIR/queue" <<EOF
wait pane 1 "primes"
key x ctrl-u
type "$DIR/forever.rexx"
key enter
wait "REXX: forever started"
key x ctrl-u
type "$DIR/after.rexx"
key enter
key ctrl-x
wait "REXX: after ran"
wait "REXX after.rexx: done"
quit
EOF
run --script "$DIR/queue" || { cat "$DIR/out" "$DIR/err"; fail "the queue script failed"; }
has "REXX $DIR/after.rexx: queued after forever.rexx (Ctrl-X stops it)"
has "REXX forever.rexx: stopped"

echo "a failing action names its line and gives status 1"
printf 'snapshot\nmenu "Project" "Nothing"\nsnapshot\n' >"$DIR/broken"
run --script "$DIR/broken"
[ $? -eq 1 ] || fail "status was not 1"
grep -qF "broken:2: the menu \"Project\" has no item \"Nothing\"" "$DIR/err" || fail "no message: $(cat "$DIR/err")"
[ "$(grep -c '^--- snapshot' "$DIR/out")" -eq 1 ] || fail "went on after the failure"

echo "a second desktop on the same work directory is refused; one with its own starts"
printf 'wait pane 1 "primes"\nwait "never shown"\n' >"$DIR/hold"
hold "$DIR/first" --config "$DIR/two" --script "$DIR/hold"
first=$held
printf 'wait pane 1 "primes"\nquit\n' >"$DIR/short"
"$BIN" --config "$DIR/two" --script "$DIR/short" </dev/null >"$DIR/out" 2>"$DIR/err"
status=$?
[ $status -eq 2 ] || { cat "$DIR/first.out" "$DIR/first.err"; kill $first; fail "the second desktop gave status $status: $(cat "$DIR/err")"; }
[ "$(wc -l <"$DIR/err")" -eq 1 ] || fail "not one line: $(cat "$DIR/err")"
grep -qF "$DIR/two/work is in use by another desktop" "$DIR/err" || fail "the line lacks the directory: $(cat "$DIR/err")"
grep -qF -- "--config DIR" "$DIR/err" || fail "the line lacks the option: $(cat "$DIR/err")"
[ -s "$DIR/out" ] && fail "the refused desktop showed something: $(cat "$DIR/out")"
"$BIN" --config "$DIR/two" --work "$DIR/two/other" --script "$DIR/short" </dev/null >"$DIR/out" 2>"$DIR/err" ||
    { kill $first; cat "$DIR/out" "$DIR/err"; fail "a desktop with its own work directory did not run"; }
[ -s "$DIR/two/other/ppc/in.buffer" ] || fail "the second desktop did not work in its own directory"
kill -s TERM $first
wait $first || fail "the first desktop did not end cleanly on SIGTERM: $(cat "$DIR/first.err")"
# Each unit was handed out once: no id twice in the first one's sent log or buffers.
for cpu in ppc 68k; do
    ids=$(cat "$DIR/two/work/$cpu/in.buffer" "$DIR/two/work/$cpu/out.buffer" "$DIR/two/work/$cpu/sent.log" 2>/dev/null |
          awk '{ print $2 }' | sort | uniq -d)
    [ -z "$ids" ] || fail "units handed out twice in $cpu: $ids"
done

echo "ENV: lasts one run unless --env names it: Use lasts until the end, Save beyond"
cat >"$DIR/use" <<'EOF'
wait pane 1 "primes"
key alt-s
wait window "GUI Preferences"
number "_Max. Lines" 7
gadget "_Use"
wait nowindow "GUI Preferences"
quit
EOF
sed 's/_Use/_Save/; s/ 7$/ 9/' "$DIR/use" >"$DIR/save"
cat >"$DIR/look" <<'EOF'
wait pane 1 "primes"
key alt-s
wait window "GUI Preferences"
snapshot
gadget "_Cancel"
quit
EOF
limit() {
    run --config "$DIR/envs" "$@" --script "$DIR/look" || fail "look failed"
    grep -o 'Max. Lines *\[ [0-9]*' "$DIR/out" | grep -o '[0-9]*$'
}
run --config "$DIR/envs" --script "$DIR/use" || { cat "$DIR/out" "$DIR/err"; fail "Use failed"; }
[ "$(limit)" = 200 ] || fail "a Use outlived the run: $(limit)"
run --config "$DIR/envs" --env "$DIR/envs/kept" --script "$DIR/use" || fail "Use with --env failed"
[ "$(limit --env "$DIR/envs/kept")" = 7 ] || fail "a Use into a kept ENV: was lost"
run --config "$DIR/envs" --script "$DIR/save" || fail "Save failed"
[ "$(limit)" = 9 ] || fail "a Save did not outlive the run: $(limit)"

echo "the README's picture: make picture's script plays, and draws the screen at its size"
SRC=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$DIR/pic/docs"
(cd "$DIR/pic" && "$BIN" --config "$DIR/pic/config" --screen 640x300 --script "$SRC/docs/screen.script" \
    </dev/null >"$DIR/out" 2>"$DIR/err") || { cat "$DIR/out" "$DIR/err"; fail "docs/screen.script failed"; }
# The PNG's width and height, from its header.
size=$(od -An -tu1 -j16 -N8 "$DIR/pic/docs/screen.png" | awk '{ print $3 * 256 + $4 "x" $7 * 256 + $8 }')
[ "$size" = 640x300 ] || fail "the picture is $size, not 640x300"

echo "the tour without a terminal"
"$BIN" --config "$DIR/tour" </dev/null >"$DIR/out" 2>"$DIR/err" ||
    { cat "$DIR/out" "$DIR/err"; fail "the tour failed"; }
has "--- snapshot 1"
has "unit 0 [0, 100000): 9592 primes"
has "ARexx PAUSE: RC 0"
echo "ok"
