#!/bin/sh
# quorvdesk's script actions end once the programs have dealt with them: the
# snapshot right after each shows its result, with no wait in between, round
# after round.
# Usage: actions_test.sh path/to/quorvdesk path/to/qvslowclient
set -u
BIN=$1
SLOW=$2
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT INT TERM
fail() { echo "FAIL: $*"; exit 1; }
ROUNDS=10

# One round: each action and what the snapshot right after it shows: p the
# preferences window open, w the main window open, i its app icon on
# Workbench, a and b the client of the first and the second pane paused (its
# last line says so); a capital for "not". The 68K client is the guest: its picks reach it
# through the PPC client, which owns the window.
cat >"$DIR/round" <<'EOF2'
menu "PPC Client" "Pause"|a B
menu "68K Client" "Pause"|a b
menu "PPC Client" "Pause"|A b
menu "68K Client" "Pause"|A B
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
# The last line with text of pane N of the snapshot in $DIR/shot.
last() {
    awk -v n="$1" '/^[|][> ] +(PowerPC|M68K) / { pane++; next }
        pane == n && /^[|] / { row = substr($0, 3, length($0) - 4); if (row ~ /[^ ]/) kept = row }
        END { print kept }' "$DIR/shot"
}
k=0
while IFS='|' read -r action shows; do
    k=$((k + 1))
    shot $k >"$DIR/shot"
    for want in $shows; do
        case $want in
        a|A|b|B)
            case $want in [aA]) pane=1 ;; *) pane=2 ;; esac
            if last $pane | grep -q paused; then seen=y; else seen=n; fi
            case $want in [ab]) expect=y ;; *) expect=n ;; esac
            [ $seen = $expect ] ||
                { cat "$DIR/shot"; fail "snapshot $k, right after $action, has pane $pane $([ $expect = y ] || echo not) paused"; }
            continue ;;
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

# A guest that takes its time over its flags: a pick for it is done once it
# has dealt with it, not once the owner has passed it on.
{
    echo 'wait "slow client started"'
    echo 'wait "68K demo client: "'
    r=0
    while [ $r -lt 5 ]; do r=$((r + 1)); printf 'menu "PPC Client" "Restart"\nsnapshot\n'; done
    echo quit
} >"$DIR/play"
"$BIN" --config "$DIR/config" --clients 68k,ppc --client "$SLOW" --script "$DIR/play" </dev/null >"$DIR/out" 2>"$DIR/err" ||
    { cat "$DIR/out" "$DIR/err"; fail "the script with the slow guest failed"; }
r=0
while [ $r -lt 5 ]; do
    r=$((r + 1))
    shot $r | grep -q "batch $r: flags" || { shot $r; fail "snapshot $r, right after the pick, lacks the slow guest's batch $r"; }
done
echo "ok: $k snapshots, and 5 with the slow guest"
