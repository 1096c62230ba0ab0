#!/bin/sh
# quorvdesk without a terminal: options, a played script and the built-in tour.
# Usage: script_test.sh path/to/quorvdesk
set -u
BIN=$1
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT INT TERM
fail() { echo "FAIL: $*"; exit 1; }
run() { "$BIN" --env "$DIR/env" --envarc "$DIR/envarc" "$@" </dev/null >"$DIR/out" 2>"$DIR/err"; }
has() { grep -qF -- "$1" "$DIR/out" || { cat "$DIR/out" "$DIR/err"; fail "output lacks: $1"; }; }

echo "options: mistakes are one line and exit status 2"
for args in "--bogus" "--clients 68k,68k" "--clients x86" "--script $DIR/none" "--rexx $DIR/none" "--env"; do
    # shellcheck disable=SC2086
    "$BIN" $args </dev/null >"$DIR/out" 2>"$DIR/err"
    status=$?
    [ $status -eq 2 ] || fail "$args gave status $status"
    [ "$(wc -l <"$DIR/err")" -eq 1 ] || fail "$args: not one line: $(cat "$DIR/err")"
done
"$BIN" --help >"$DIR/out" 2>&1 || fail "--help failed"
has "--script FILE"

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
has "A client of the Quorvia distributed computing project"
has "PPC demo client ended (exit 0)"
has "68K demo client ended (exit 0)"
[ "$(grep -c '^--- snapshot' "$DIR/out")" -eq 2 ] || fail "not two snapshots"
# The second snapshot is drawn 70 wide.
awk '/^--- snapshot 2/ { on = 1; next } on && length($0) > 70 { bad = 1 } END { exit bad }' "$DIR/out" ||
    fail "the small snapshot is wider than 70"

echo "a failing action names its line and gives status 1"
printf 'snapshot\nmenu "Project" "Nothing"\nsnapshot\n' >"$DIR/broken"
run --script "$DIR/broken"
[ $? -eq 1 ] || fail "status was not 1"
grep -qF "broken:2: the menu \"Project\" has no item \"Nothing\"" "$DIR/err" || fail "no message: $(cat "$DIR/err")"
[ "$(grep -c '^--- snapshot' "$DIR/out")" -eq 1 ] || fail "went on after the failure"

echo "the tour without a terminal"
"$BIN" --env "$DIR/tour/env" --envarc "$DIR/tour/envarc" </dev/null >"$DIR/out" 2>"$DIR/err" ||
    { cat "$DIR/out" "$DIR/err"; fail "the tour failed"; }
has "--- snapshot 1"
has "unit 0 [0, 100000): 9592 primes"
has "ARexx PAUSE: RC 0"
echo "ok"
