#!/usr/bin/env bash
# Runs a test program on an X server of its own (Xvfb) with a window manager (openbox), so the
# keyboard focus follows real X events as on a desktop and no other test's windows take it.
# Listing the tests needs no display.
set -uo pipefail
for arg in "$@"; do
    [ "$arg" = "--gtest_list_tests" ] && exec "$@"
done

work="$(mktemp -d)"
server=""
wm=""
finish() {
    [ -n "$wm" ] && kill "$wm" 2>/dev/null
    [ -n "$server" ] && kill "$server" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap finish EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

# The server picks a free display and writes its number once it accepts connections.
Xvfb -displayfd 3 -screen 0 1920x1040x24 -nolisten tcp 3>"$work/display" 2>"$work/server.log" &
server=$!
for _ in $(seq 500); do
    grep -q '^[0-9]' "$work/display" 2>/dev/null && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.02
done
if ! grep -q '^[0-9]' "$work/display" 2>/dev/null; then
    echo "with-window-manager: Xvfb did not start" >&2
    cat "$work/server.log" >&2
    exit 1
fi
export DISPLAY=":$(head -n1 "$work/display")"

# The window manager keeps its files in the temporary folder, never in the user's home. The
# test waits until it has taken the screen.
HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/data" \
    openbox --sm-disable >"$work/wm.log" 2>&1 &
wm=$!

"$@"
