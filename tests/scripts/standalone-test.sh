#!/usr/bin/env bash
# The Standalone opens its window on a virtual display and closes cleanly when asked to quit
# (SIGINT, which the framework turns into a normal quit): exit code 0 and nothing on its output
# that tells of a crash, an assertion or a sanitizer report.  Usage: standalone-test.sh APP
set -uo pipefail
app="$1"
[ -x "$app" ] || { echo "FAIL: no Standalone at $app"; exit 1; }
command -v xvfb-run >/dev/null || { echo "FAIL: xvfb-run is missing (scripts/install-deps installs it)"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Its settings go to a home of its own, not the user's.
export HOME="$work" XDG_CONFIG_HOME="$work/config"

xvfb-run -a -s "-screen 0 1920x1200x24" bash -c '
    app="$1"; work="$2"
    "$app" >"$work/out.log" 2>&1 &
    pid=$!
    shown=0
    for _ in $(seq 1 150); do
        if xwininfo -root -tree 2>/dev/null | grep -q "\"Tavrin\""; then shown=1; break; fi
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.2
    done
    if [ "$shown" != 1 ]; then
        echo "FAIL: no window named Tavrin appeared"
        kill -9 "$pid" 2>/dev/null
        exit 1
    fi
    sleep 2 # a couple of seconds of ticks and paints with the window up
    kill -INT "$pid"
    for _ in $(seq 1 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        echo "FAIL: still running 10 s after it was asked to quit"
        kill -9 "$pid"
        exit 1
    fi
    wait "$pid"
    code=$?
    if [ "$code" != 0 ]; then
        echo "FAIL: exit code $code"
        exit 1
    fi
' _ "$app" "$work"
status=$?

if grep -Eiq "segmentation|sanitizer|assert|terminate called|double free|corrupt|core dumped|leaked objects" "$work/out.log"; then
    echo "FAIL: crash output:"
    status=1
fi
[ "$status" = 0 ] || cat "$work/out.log"
exit $status
