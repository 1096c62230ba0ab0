# Sourced by the desktop's script tests, which define BIN and fail.
# hold BASE ARGS...: starts the desktop on ARGS in the background, its output
# in BASE.out and BASE.err, and waits until its script has reached
# `wait "never shown"`, where it stays; its pid is then in $held.
hold() {
    base=$1
    shift
    "$BIN" "$@" </dev/null >"$base.out" 2>"$base.err" &
    held=$!
    n=0
    until grep -qF '> wait "never shown"' "$base.out" 2>/dev/null; do
        n=$((n + 1))
        [ $n -gt 1200 ] && { cat "$base.out" "$base.err"; fail "the desktop did not reach its hold: $*"; }
        sleep 0.05
    done
}
