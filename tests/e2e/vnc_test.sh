#!/bin/sh
# quorvdesk without a display of its own (--display none), watched and
# driven over VNC on the loopback: Debian's xtightvncviewer on an X display
# the test starts itself (Xvfb), driven by xdotool, picks menu items, drags
# the window and quits it with the command key; headless Chromium shows the
# noVNC page served on the same port; a viewer that stops reading holds up
# no client's lines; view-only ignores what the viewer does; with a
# certificate the browser's WebSocket comes over TLS; beside the window a
# viewer sees what the window shows, beside the terminal it takes the
# screen's pixels. The log says
# what the panes showed and what each viewer did. Every wait is bounded as a
# deadlock guard only; every port is the loopback's, picked by the server.
# Usage: vnc_test.sh path/to/quorvdesk
set -u
BIN=$1
for tool in Xvfb xdotool xtightvncviewer xwd convert compare chromium python3 openssl; do
    command -v $tool >/dev/null 2>&1 || { echo "$tool is not installed (make test installs it): skipped"; exit 77; }
done
[ -f /usr/share/novnc/vnc.html ] || { echo "novnc is not installed (make test installs it): skipped"; exit 77; }

DIR=$(mktemp -d)
XPID=
QPID=
VPID=
SPID=
TMUX_SOCKET=
cleanup() {
    [ -n "$TMUX_SOCKET" ] && tmux -S "$TMUX_SOCKET" kill-server 2>/dev/null # the test's own tmux
    for p in $SPID $VPID $QPID $XPID; do
        kill "$p" 2>/dev/null && wait "$p" 2>/dev/null
    done
    rm -rf "$DIR"
}
trap cleanup EXIT INT TERM

fail() {
    echo "FAIL: $*"
    echo "---- log ----"
    tail -n 30 "$LOG" 2>/dev/null
    echo "---- output ----"
    cat "$DIR/out" 2>/dev/null
    for f in viewer stalled chromium; do
        [ -s "$DIR/$f.out" ] && { echo "---- $f ----"; tail -n 10 "$DIR/$f.out"; }
    done
    exit 1
}
. "$(dirname "$0")/waits.sh"
logged() { grep -qF -- "$1" "$LOG" 2>/dev/null; }
count() { grep -cF -- "$1" "$LOG" 2>/dev/null; }
# Starts quorvdesk with a log of its own and these options after --vnc 0;
# PORT is where it listens, as its log says.
start() {
    LOG=$DIR/$1.log
    shift
    "$BIN" --config "$DIR/cfg" --log "$LOG" --display none --vnc 0 "$@" >"$DIR/out" 2>&1 &
    QPID=$!
    wait_until 'logged "serving the screen to VNC viewers on 127.0.0.1:"' "the server listening"
    PORT=$(grep -o "VNC viewers on 127.0.0.1:[0-9]*" "$LOG" | head -n 1 | cut -d: -f2)
}
# A viewer's window on the display; W its id.
viewer() {
    xtightvncviewer -encodings raw "$@" "127.0.0.1::$PORT" >"$DIR/viewer.out" 2>&1 &
    VPID=$!
    wait_until 'W=$(xdotool search --name "TightVNC: quorvdesk" 2>/dev/null | head -n 1); [ -n "$W" ]' \
        "the viewer's window"
}
at() { xdotool mousemove --window "$W" "$1" "$2"; sleep 0.1; }

echo "the options: a non-local address without a password, and a password others can read, are refused"
refused() { # expected text, then the options
    want=$1; shift
    "$BIN" --config "$DIR/refused" "$@" >"$DIR/out" 2>&1
    [ $? = 2 ] && grep -qF -- "$want" "$DIR/out" || fail "$* was not refused with: $want ($(cat "$DIR/out"))"
}
refused "give --vnc-password-file FILE" --display none --vnc 0.0.0.0:5900
refused "give --vnc-password-file FILE" --display none --vnc "[::]:5900"
printf 'sesame\n' >"$DIR/password"
chmod 644 "$DIR/password"
refused "its group or others may read or write it" --display none --vnc 0.0.0.0:5900 --vnc-password-file "$DIR/password"
refused "the --vnc-... options go with --vnc" --display none --vnc-view-only
refused "--vnc wants a port from 0 to 65535" --display none --vnc 70000
[ -e "$DIR/refused/work" ] && fail "a refused desktop started all the same"

# Xvfb picks a free display itself and writes its number to the descriptor given.
Xvfb -displayfd 3 -screen 0 1800x1400x24 -nolisten tcp 3>"$DIR/display" >"$DIR/xvfb.log" 2>&1 &
XPID=$!
wait_until '[ -s "$DIR/display" ]' "Xvfb started ($(cat "$DIR/xvfb.log"))"
DISPLAY=:$(head -n 1 "$DIR/display")
export DISPLAY
unset WAYLAND_DISPLAY
# The display's libraries and the browser keep caches and settings: in a home of the test's own.
mkdir -p "$DIR/home/.cache" "$DIR/home/.config" "$DIR/home/.local/share" "$DIR/home/.local/state" "$DIR/runtime"
chmod 700 "$DIR/runtime"
export HOME=$DIR/home XDG_CACHE_HOME=$DIR/home/.cache XDG_CONFIG_HOME=$DIR/home/.config \
    XDG_DATA_HOME=$DIR/home/.local/share XDG_STATE_HOME=$DIR/home/.local/state XDG_RUNTIME_DIR=$DIR/runtime

echo "a headless desktop: a viewer on the loopback sees it and is logged"
start drive --vnc-web
wait_until 'logged "pane M68K: unit 1 " && logged "pane PowerPC: unit 1 "' "both panes' first units"
viewer
wait_until 'logged "viewer 1 connected from 127.0.0.1"' "the viewer's connection logged"
grep -qF "quorvdesk: VNC viewers: 127.0.0.1:$PORT, a browser: http://127.0.0.1:$PORT/vnc.html" "$DIR/out" ||
    fail "a desktop without a display does not say where it is served"

echo "a viewer that stops reading holds up no client's lines"
# Asks for the whole screen with a receive buffer of 4 KiB, then reads nothing.
python3 - "$PORT" >"$DIR/stalled.out" 2>&1 <<'EOF' &
import socket, sys, time
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
s.connect(("127.0.0.1", int(sys.argv[1])))
s.recv(12); s.sendall(b"RFB 003.008\n")
n = s.recv(1)[0]; s.recv(n); s.sendall(b"\x01"); s.recv(4)
s.sendall(b"\x01"); s.recv(24)
s.sendall(b"\x03\x00\x00\x00\x00\x00\x03\x20\x02\x58")
print("stalled", flush=True)
time.sleep(120)
EOF
SPID=$!
wait_until 'grep -q stalled "$DIR/stalled.out"' "the stalled viewer connected"
wait_until 'logged "viewer 2 connected"' "the stalled viewer logged"
ppc=$(count "pane PowerPC:")
wait_until '[ "$(count "pane PowerPC:")" -gt $((ppc + 30)) ]' "30 more lines of the PPC client with a viewer stalled"
logged "viewer 2 left" && fail "the stalled viewer was dropped: the lines went on without it"
kill $SPID 2>/dev/null; wait $SPID 2>/dev/null; SPID=

echo "the viewer's right button picks 68K Client / Pause: that client pauses, the other goes on"
# The menu bar the right button shows: titles from x 4, each 8 pixels a
# character and 16 more; the items from y 12, 10 pixels a row.
at 124 5
xdotool mousedown 3
at 118 10
at 110 17
xdotool mouseup 3
wait_until 'logged "viewer 1: menu: 68K Client / Pause"' "the viewer's pick logged"
wait_until 'grep -q "pane M68K: .*paused" "$LOG"' "the 68K client paused"
m68k=$(count "pane M68K:")
ppc=$(count "pane PowerPC:")
wait_until '[ "$(count "pane PowerPC:")" -gt $((ppc + 2)) ]' "the PPC client went on"
[ "$(count "pane M68K:")" = "$m68k" ] || fail "the paused 68K client went on"

echo "dragging the window by its drag bar through the viewer moves it"
at 200 5
xdotool mousedown 1
at 230 25
at 260 45
xdotool mouseup 1
wait_until 'logged "viewer 1: drag bar: \"Quorvia client\" moved to 60,40"' "the window moved to 60,40"

echo "headless Chromium loads the noVNC page from the same port and shows the desktop"
chromium --headless --no-sandbox --disable-gpu --user-data-dir="$DIR/chromium" --window-size=900,700 \
    --virtual-time-budget=8000 --screenshot="$DIR/page.png" "http://127.0.0.1:$PORT/vnc.html?host=127.0.0.1&port=$PORT&autoconnect=1" \
    >"$DIR/chromium.out" 2>&1
[ -s "$DIR/page.png" ] || fail "no screenshot ($(tail -n 5 "$DIR/chromium.out"))"
logged "viewer 3 connected from 127.0.0.1" || fail "the page's WebSocket never connected"
# The desktop's grey, and its blue of the active window's bar, fill the page where noVNC drew the screen.
grey=$(convert "$DIR/page.png" -fill black +opaque "#AAAAAA" -fill white -opaque "#AAAAAA" -format "%[fx:int(mean*w*h)]" info:)
blue=$(convert "$DIR/page.png" -fill black +opaque "#6688BB" -fill white -opaque "#6688BB" -format "%[fx:int(mean*w*h)]" info:)
[ "$grey" -gt 200000 ] && [ "$blue" -gt 2000 ] || fail "the page shows $grey pixels of the desktop's grey, $blue of its blue"

echo "the command key through the viewer: Super and Q picks Project / Quit, and the desktop ends"
at 400 300
xdotool key super+q
wait_until 'logged "viewer 1: key: command+Q, menu: Project / Quit"' "the shortcut picked Quit"
ended || fail "quorvdesk ended with $?"
grep -qF "quorvdesk: the clients have quit" "$DIR/out" || fail "the clients did not quit of themselves"
logged "viewer 1 left" || fail "the viewer's leaving is not in the log"
wait "$VPID" 2>/dev/null; VPID=

echo "view only: the viewer watches, its clicks and keys do nothing"
start viewonly --vnc-view-only
wait_until 'logged "pane PowerPC: unit "' "the panes filling"
viewer
wait_until 'logged "viewer 1 connected from 127.0.0.1 (view only)"' "the view-only viewer logged"
at 10 5
xdotool click 1
at 124 5
xdotool mousedown 3
at 110 17
xdotool mouseup 3
xdotool key super+q
ppc=$(count "pane PowerPC:")
wait_until '[ "$(count "pane PowerPC:")" -gt $((ppc + 5)) ]' "the clients going on"
logged "viewer 1: " && fail "a view-only viewer drove the desktop: $(grep "viewer 1: " "$LOG")"
kill -0 "$QPID" || fail "the desktop ended"
echo "a signal ends a headless desktop"
kill -TERM "$QPID"
ended || fail "quorvdesk after SIGTERM ended with $?"
logged "client: PPC demo client ended" || fail "the PPC client's end is not in the log"

echo "beside the window: a viewer drives the desktop the window shows, and sees what it shows"
LOG=$DIR/beside.log
"$BIN" --config "$DIR/cfg" --log "$LOG" --display window --vnc 0 >"$DIR/out" 2>&1 &
QPID=$!
wait_until 'logged "serving the screen to VNC viewers on 127.0.0.1:"' "the server beside the window listening"
PORT=$(grep -o "VNC viewers on 127.0.0.1:[0-9]*" "$LOG" | head -n 1 | cut -d: -f2)
wait_until 'Q=$(xdotool search --name " - quorvdesk" 2>/dev/null | head -n 1); [ -n "$Q" ]' "the window opened"
viewer
# Side by side, neither over the other (there is no window manager).
xdotool windowmove "$W" 0 0
xdotool windowmove "$Q" 900 0
wait_until 'logged "pane PowerPC: unit "' "the panes filling"
at 400 300
# The window took the keyboard's focus when it opened: the viewer's back.
xdotool windowfocus "$W"
xdotool key super+p
wait_until 'logged "viewer 1: key: command+P, menu: Project / Pause All"' "the viewer's shortcut picked Pause All"
wait_until 'grep -q "pane PowerPC: .*paused" "$LOG" && grep -q "pane M68K: .*paused" "$LOG"' "both clients paused"
# Both paused: the screen stays as it is. The viewer's pixels are the window's.
sleep 1
xwd -silent -id "$W" | convert xwd:- -crop 800x600+0+0 +repage "$DIR/viewer.png"
xwd -silent -id "$Q" | convert xwd:- -crop 800x600+0+0 +repage "$DIR/window.png"
diff=$(compare -metric AE "$DIR/viewer.png" "$DIR/window.png" null: 2>&1)
[ "$diff" = "0" ] || fail "the viewer differs from the window in $diff pixels"
kill -TERM "$QPID"
ended || fail "quorvdesk beside the window ended with $?"
kill $VPID 2>/dev/null; wait $VPID 2>/dev/null; VPID=

echo "beside the terminal: a real viewer takes the screen the terminal shows in cells"
if command -v tmux >/dev/null 2>&1 && command -v gvnccapture >/dev/null 2>&1; then
    LOG=$DIR/terminal.log
    TMUX_SOCKET=$DIR/tmux.sock
    tmux -S "$TMUX_SOCKET" new-session -d -x 120 -y 40 \
        "'$BIN' --config '$DIR/cfg' --log '$LOG' --display terminal --vnc 0 2>'$DIR/out'"
    wait_until 'logged "serving the screen to VNC viewers on 127.0.0.1:"' "the server beside the terminal listening"
    PORT=$(grep -o "VNC viewers on 127.0.0.1:[0-9]*" "$LOG" | head -n 1 | cut -d: -f2)
    wait_until 'logged "pane PowerPC: unit "' "the panes filling"
    # gvnccapture names the port by its display number above 5900.
    timeout 30 gvnccapture --quiet "127.0.0.1:$((PORT - 5900))" "$DIR/terminal.png" >/dev/null 2>&1 ||
        fail "gvnccapture took no frame beside the terminal"
    [ "$(identify -format %wx%h "$DIR/terminal.png")" = "800x600" ] || fail "the frame is not the screen's size"
    # The active window's blue bar where the screen has it.
    blue=$(convert "$DIR/terminal.png" -alpha off -fill black +opaque "#6688BB" -fill white -opaque "#6688BB" \
        -format "%[fx:int(mean*w*h)]" info:)
    [ "$blue" -gt 1000 ] || fail "the viewer's frame shows no window's bar ($blue pixels of its blue)"
    tmux -S "$TMUX_SOCKET" send-keys q
    wait_until 'logged "client: PPC demo client ended"' "the terminal's q ended the clients"
    wait_until '! tmux -S "$TMUX_SOCKET" has-session 2>/dev/null' "the terminal's desktop ended"
else
    echo "tmux or gvnccapture is not installed (make test installs them): the terminal's side is not checked"
fi

echo "with a certificate and its key, the browser's WebSocket comes over TLS on the same port"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$DIR/key.pem" -out "$DIR/cert.pem" -days 1 -subj /CN=localhost \
    >"$DIR/openssl.out" 2>&1 || fail "openssl made no certificate: $(cat "$DIR/openssl.out")"
start tls --vnc-web --vnc-cert "$DIR/cert.pem" --vnc-key "$DIR/key.pem"
python3 - "$PORT" >"$DIR/tls.out" 2>&1 <<'EOF'
import socket, ssl, sys
ctx = ssl.create_default_context()
ctx.check_hostname = False
ctx.verify_mode = ssl.CERT_NONE  # the test's own certificate
s = ctx.wrap_socket(socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=10), server_hostname="localhost")
print(s.version())
s.sendall(b"GET /websockify HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
          b"Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
          b"Origin: http://127.0.0.1\r\nSec-WebSocket-Protocol: binary\r\n\r\n")
print(s.recv(4096).decode(errors="replace").splitlines()[0])
EOF
grep -q "^TLSv1" "$DIR/tls.out" && grep -q "101 Switching Protocols" "$DIR/tls.out" ||
    fail "no WebSocket over TLS: $(cat "$DIR/tls.out")"
kill -TERM "$QPID"
ended || fail "quorvdesk with TLS ended with $?"
echo "PASS"
