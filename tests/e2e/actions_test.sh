#!/bin/sh
# quorvdesk's script actions end once the programs have dealt with them: the
# snapshot right after each shows its result, with no wait in between, round
# after round.
# Usage: actions_test.sh path/to/quorvdesk
set -u
BIN=$1
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT INT TERM
fail() { echo "FAIL: $*"; exit 1; }
ROUNDS=10

# One round: each action and what the snapshot right after it shows: p the
# preferences window open, w the main window open, i its app icon on
# Workbench; a capital for "not".
cat >"$DIR/round" <<'EOF2'
key alt-s|p w I
gadget "_Cancel"|P w I
menu "Project" "Hide"|P W i
appicon|P w I
iconify|W i
tools|w I
EOF2
# The rounds, then the close gadget, which ends the clients.
{ r=0; while [ $r -lt $ROUNDS ]; do cat "$DIR/round"; r=$((r + 1)); done; echo 'close|W I'; } >"$DIR/steps"
{
    echo 'wait pane 1 "primes"'
    echo 'wait pane 2 "primes"'
    while IFS='|' read -r action shows; do printf '%s\nsnapshot\n' "$action"; done <"$DIR/steps"
    echo 'wait end'
    echo quit
} >"$DIR/play"
"$BIN" --config "$DIR/config" --script "$DIR/play" </dev/null >"$DIR/out" 2>"$DIR/err" ||
    { cat "$DIR/out" "$DIR/err"; fail "the script failed"; }

shot() { awk -v n="$1" '/^--- snapshot/ { on = ($3 == n); next } /^> / { on = 0 } on' "$DIR/out"; }
k=0
while IFS='|' read -r action shows; do
    k=$((k + 1))
    shot $k >"$DIR/shot"
    for want in $shows; do
        case $want in
        p|P) pat='= GUI Preferences =' ;;
        w|W) pat='[+][[]x[]][-=] Quorvia client ' ;;
        *) pat='app icons: [[]' ;;
        esac
        if grep -q -- "$pat" "$DIR/shot"; then seen=y; else seen=n; fi
        case $want in [pwi]) expect=y ;; *) expect=n ;; esac
        [ $seen = $expect ] || { cat "$DIR/shot"; fail "snapshot $k, right after $action, is not '$shows' ($want)"; }
    done
done <"$DIR/steps"
[ "$(grep -c '^--- snapshot' "$DIR/out")" -eq $k ] || fail "not $k snapshots"
grep -qF "68K demo client ended (exit 0)" "$DIR/out" || fail "the clients did not end by the close gadget"
echo "ok: $k snapshots"
