# Sourced by the front end's tests, which define fail (and QPID for ended).
# wait_until COMMAND WHAT: polls until COMMAND succeeds, failing with WHAT
# after 60 s (a deadlock guard only).
wait_until() {
    n=0
    until eval "$1"; do
        n=$((n + 1))
        [ $n -gt 600 ] && fail "never: $2"
        sleep 0.1
    done
}
# ended: waits for the desktop whose pid is QPID to end of itself; its exit
# status, QPID cleared.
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
