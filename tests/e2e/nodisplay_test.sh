#!/bin/sh
# --display none: the desktop with both demo clients on a machine with no
# display and no terminal. It shows nothing and plays no tour, keeps the log
# of what the panes show, and runs until a signal asks it to quit or ARexx
# QUIT (here from a REXX script) ends its clients. Every wait is bounded as a
# deadlock guard only.
# Usage: nodisplay_test.sh path/to/quorvdesk
set -u
BIN=$1
DIR=$(mktemp -d)
QPID=
trap '[ -n "$QPID" ] && kill -9 "$QPID" 2>/dev/null; rm -rf "$DIR"' EXIT INT TERM
fail() {
    echo "FAIL: $*"
    echo "---- log ----"
    tail -n 20 "$LOG" 2>/dev/null
    echo "---- output ----"
    cat "$DIR/out" 2>/dev/null
    exit 1
}
wait_until() {
    n=0
    until eval "$1"; do
        n=$((n + 1))
        [ $n -gt 600 ] && fail "never: $2"
        sleep 0.1
    done
}
count() { grep -cF -- "$1" "$LOG" 2>/dev/null; }
logged() { grep -qF -- "$1" "$LOG" 2>/dev/null; }
# Waits for quorvdesk to end of itself; its exit status.
ended() {
    n=0
    while kill -0 "$QPID" 2>/dev/null; do
        n=$((n + 1)); [ $n -gt 600 ] && fail "quorvdesk did not end"; sleep 0.1
    done
    wait "$QPID"
    s=$?
    QPID=
    return $s
}
# Neither a window nor the terminal: a display named in the environment and
# a terminal on standard input are both left alone.
start() {
    DISPLAY=:999 "$BIN" --display none --config "$DIR/$1" </dev/null >"$DIR/out" 2>&1 &
    QPID=$!
    LOG=$DIR/$1/quorvdesk.log
}

echo "it runs with the panes filling until SIGTERM, then the clients are told to quit"
start signal
wait_until 'logged "pane M68K: unit 1 " && logged "pane PowerPC: unit 1 "' "both panes' first units"
lines=$(count "pane PowerPC:")
wait_until '[ "$(count "pane PowerPC:")" -gt $((lines + 3)) ]' "the PPC client went on"
kill -0 "$QPID" 2>/dev/null || fail "quorvdesk ended by itself"
grep -q "^> " "$DIR/out" && fail "a tour was played"
kill -TERM "$QPID"
ended || fail "quorvdesk after SIGTERM ended with $?"
grep -qxF "quorvdesk: the clients were told to quit and have" "$DIR/out" || fail "the ending was not said"
logged "client: PPC demo client ended (exit 0)" || fail "the PPC client's end is not logged"
logged "client: 68K demo client ended (exit 0)" || fail "the 68K client's end is not logged"

echo "ARexx QUIT ends both clients, and the desktop with them"
# Sent once both clients are attached (the quit reaches only those that are):
# the script waits for the file the test makes when both panes fill.
cat >"$DIR/quit.rexx" <<EOS
do while stream('$DIR/go', 'C', 'QUERY EXISTS') = ''
end
ADDRESS 'QUORV.1'
'QUIT'
EOS
DISPLAY=:999 "$BIN" --display none --config "$DIR/rexx" --rexx "$DIR/quit.rexx" </dev/null >"$DIR/out" 2>&1 &
QPID=$!
LOG=$DIR/rexx/quorvdesk.log
wait_until 'logged "pane M68K: unit 1 " && logged "pane PowerPC: unit 1 "' "both panes' first units"
touch "$DIR/go"
ended || fail "quorvdesk after ARexx QUIT ended with $?"
logged "\"QUIT\" to QUORV.1: RC 0" || fail "the QUIT was not answered"
grep -qxF "quorvdesk: the clients have quit" "$DIR/out" || fail "the clients did not quit of themselves"
logged "client: PPC demo client ended (exit 0)" || fail "the PPC client's end is not logged"
logged "client: 68K demo client ended (exit 0)" || fail "the 68K client's end is not logged"
echo "PASS"
