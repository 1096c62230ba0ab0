# Sourced by the tests that run quorvdesk in a real terminal: tmux runs it,
# send-keys types at it and capture-pane reads the screen. T is the tmux
# command of the test's own server once it has one. Every wait is bounded as
# a deadlock guard only (60 s).
DIR=$(mktemp -d)
RUN=0
T=true
trap '$T kill-server 2>/dev/null; rm -rf "$DIR"' EXIT INT TERM

fail() {
    echo "FAIL: $*"
    echo "---- screen ----"
    screen
    exit 1
}
screen() { $T capture-pane -p 2>/dev/null; }
keys() { $T send-keys "$@"; }
# Polls the screen until it shows the text (a fixed string).
wait_for() {
    n=0
    until screen | grep -qF -- "$1"; do
        n=$((n + 1))
        [ $n -gt 1200 ] && fail "never saw: $1"
        sleep 0.05
    done
}
# Polls the screen until it no longer shows the text.
wait_gone() {
    n=0
    while screen | grep -qF -- "$1"; do
        n=$((n + 1))
        [ $n -gt 1200 ] && fail "still there: $1"
        sleep 0.05
    done
}
# What the program copied by OSC 52 into tmux's buffer, into $DIR/clip: it
# fails without a buffer, or unless it holds lines and each is in the file
# ($1), as part of a line, or as a whole line with $2 = x.
copied_lines_in() {
    $T show-buffer >"$DIR/clip" 2>/dev/null || fail "no tmux buffer: the copy did not reach the terminal"
    [ -s "$DIR/clip" ] || fail "the buffer is empty"
    while IFS= read -r l; do
        grep -q"${2:-}"F -- "$l" "$1" || fail "the buffer's \"$l\" is not in $1"
    done <"$DIR/clip"
}
