#!/usr/bin/env bash
# Runs a test program on an X server of its own (Xvfb) with Qt's X11 platform, for what needs a
# real window system's native positions and events: xvfb_run_test.sh PROGRAM [ARGUMENT...].
# Skipped where Xvfb is not installed (scripts/setup installs it).
set -euo pipefail
if ! command -v Xvfb >/dev/null; then
    echo "SKIPPED: Xvfb is not installed; install the package xvfb to run these tests"
    exit 77
fi
work=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>"$work/log" &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    kill -0 "$server" 2>/dev/null || { cat "$work/log" >&2; exit 1; }
    sleep 0.1
done
[ -s "$work/display" ] || { echo "Xvfb gave no display" >&2; exit 1; }
# No desktop session runs on the server: Qt is not to look for its bus, where libdbus leaks
# (as the sanitizer build reports).
DISPLAY=:$(cat "$work/display") QT_QPA_PLATFORM=xcb DBUS_SESSION_BUS_ADDRESS=disabled: "$@"
