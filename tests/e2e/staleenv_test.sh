#!/bin/sh
# A desktop killed with SIGKILL cannot remove the ENV: of its run: the next
# desktop to start does, and leaves alone the ENV: of a desktop still running
# and every directory that is no such ENV: or whose process is alive.
# Usage: staleenv_test.sh path/to/quorvdesk
set -u
BIN=$1
DIR=$(mktemp -d)
trap 'kill -9 $killed $live $parents 2>/dev/null; rm -rf "$DIR"' EXIT INT TERM
fail() { echo "FAIL: $*"; exit 1; }
# The temporary directory of these desktops alone.
TMPDIR=$DIR/tmp
export TMPDIR
mkdir -p "$TMPDIR"
killed= live= parents=
printf 'wait pane 1 "primes"\nwait "never shown"\n' >"$DIR/hold"
printf 'wait pane 1 "primes"\nquit\n' >"$DIR/short"

# Starts a desktop on a configuration of its own that stays until killed, and
# waits until it is up. With "orphan", its parent is a process that never
# waits for it, so that once killed it stays a zombie for a while; otherwise
# it is this shell's child. Its pid is left in $pid.
hold() {
    if [ "${2:-}" = orphan ]; then
        sh -c '"$1" --config "$2" --script "$3" </dev/null >"$2.out" 2>"$2.err" & echo $! >"$2.pid"; exec sleep 600' \
            sh "$BIN" "$DIR/$1" "$DIR/hold" &
        parents="$parents $!"
    else
        "$BIN" --config "$DIR/$1" --script "$DIR/hold" </dev/null >"$DIR/$1.out" 2>"$DIR/$1.err" &
        echo $! >"$DIR/$1.pid"
    fi
    n=0
    until grep -qF '> wait "never shown"' "$DIR/$1.out" 2>/dev/null; do
        n=$((n + 1)); [ $n -gt 1200 ] && { cat "$DIR/$1.out" "$DIR/$1.err"; fail "$1 did not start"; }
        sleep 0.05
    done
    pid=$(cat "$DIR/$1.pid")
}
envs() { ls -d "$TMPDIR"/quorvdesk-env-* 2>/dev/null | sort; }

hold first
killed=$pid
stale=$(envs)
[ -n "$stale" ] && [ "$(echo "$stale" | wc -l)" -eq 1 ] || fail "the first desktop has no ENV: of its own: $stale"
case $stale in *"quorvdesk-env-$killed-"*) ;; *) fail "its ENV: is not named with its process: $stale" ;; esac
hold zombie orphan
zombie=$pid
zombieenv=$(envs | grep -F "quorvdesk-env-$zombie-")
[ -n "$zombieenv" ] || fail "the orphan desktop has no ENV: of its own"
hold second
live=$pid
kept=$(envs | grep -F "quorvdesk-env-$live-")
[ -n "$kept" ] || fail "the second desktop has no ENV: of its own"
echo "some=setting" >"$kept/marker"
kill -9 "$killed" "$zombie"
wait "$killed" 2>/dev/null
n=0
until grep -q '^State:.Z' "/proc/$zombie/status" 2>/dev/null; do
    n=$((n + 1)); [ $n -gt 600 ] && fail "the orphan desktop is no zombie: $(cat "/proc/$zombie/status" 2>&1 | head -3)"
    sleep 0.05
done
[ -d "$stale" ] && [ -d "$zombieenv" ] || fail "a killed desktop's ENV: went with it (nothing left to prove)"
# Directories that look alike but are not a gone desktop's ENV: stay.
mkdir "$TMPDIR/quorvdesk-env-$$-abcdef" "$TMPDIR/quorvdesk-env-notapid" "$TMPDIR/quorvdesk-env-$killed-toolong7" \
      "$TMPDIR/someone-else-$killed-abcdef" "$TMPDIR/quorvdesk-env-$killed-locked"
# One whose process is gone but which something still holds, as a desktop whose
# process this one cannot see would.
sh -c 'exec 9<"$1" && flock 9 && exec sleep 600' sh "$TMPDIR/quorvdesk-env-$killed-locked" </dev/null >/dev/null 2>&1 &
parents="$parents $!"
n=0
until ! flock -n "$TMPDIR/quorvdesk-env-$killed-locked" true; do
    n=$((n + 1)); [ $n -gt 600 ] && fail "the lock was not taken"
    sleep 0.05
done

"$BIN" --config "$DIR/third" --script "$DIR/short" </dev/null >"$DIR/out" 2>"$DIR/err" ||
    { cat "$DIR/out" "$DIR/err"; fail "the third desktop failed"; }
[ -d "$stale" ] && fail "the killed desktop's ENV: is still there: $stale"
[ -d "$zombieenv" ] && fail "the killed desktop's ENV: is still there while it is a zombie: $zombieenv"
[ -f "$kept/marker" ] || fail "the running desktop's ENV: was touched: $kept"
for d in "quorvdesk-env-$$-abcdef" quorvdesk-env-notapid "quorvdesk-env-$killed-toolong7" "someone-else-$killed-abcdef" \
         "quorvdesk-env-$killed-locked"; do
    [ -d "$TMPDIR/$d" ] || fail "$d was removed"
done
# The third removed its own at its end; the second does at its end too.
[ "$(envs | grep -c "quorvdesk-env-[0-9]*-......$")" -eq 3 ] || fail "ENV: directories left: $(envs)"
kill -s TERM "$live"
wait "$live" || fail "the second desktop did not end cleanly"
[ -d "$kept" ] && fail "the second desktop left its ENV: behind"
live=
kill $parents
echo "ok"
