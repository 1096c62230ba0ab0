#!/bin/sh
# ENV: lies in RAM:: a "Use" is seen for the rest of the run but written to no
# disk, and a desktop killed with SIGKILL leaves no ENV: of its own behind.
# T: lies in RAM: too. ENVARC: stays on disk.
# Usage: ramenv_test.sh path/to/quorvdesk
set -u
BIN=$1
DIR=$(mktemp -d)
trap 'kill -9 $live 2>/dev/null; rm -rf "$DIR"' EXIT INT TERM
fail() { echo "FAIL: $*"; exit 1; }
. "$(dirname "$0")/hold.sh"
TMPDIR=$DIR/tmp
export TMPDIR
mkdir -p "$TMPDIR"
live=
cat >"$DIR/use" <<'EOS'
wait pane 1 "primes"
key alt-s
wait window "GUI Preferences"
number "_Max. Lines" 7
gadget "_Use"
wait nowindow "GUI Preferences"
key alt-s
wait window "GUI Preferences"
snapshot
gadget "_Cancel"
wait nowindow "GUI Preferences"
wait "never shown"
EOS
hold "$DIR/use" --config "$DIR/c" --script "$DIR/use"
live=$held
grep -q 'Max. Lines *\[ 7' "$DIR/use.out" || { cat "$DIR/use.out"; fail "the Use was not seen for the rest of the run"; }
stored=$(find "$DIR" -iname 'quorvgui_ra.prefs')
[ -z "$stored" ] || fail "a Use was written to the disk: $stored"
kill -9 "$live"
wait "$live" 2>/dev/null
live=
[ -z "$(ls -A "$TMPDIR")" ] || fail "a killed desktop left something in the temporary directory: $(ls -A "$TMPDIR")"
echo "ok"
