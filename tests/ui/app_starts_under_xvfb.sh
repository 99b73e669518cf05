#!/usr/bin/env bash
# Starts the real app in a virtual X server, waits for its window, leaves it
# open for a moment, closes it as a user would and checks that the app ended
# cleanly without a single QML warning.
# Usage: app_starts_under_xvfb.sh <varnel> <close_window>
set -uo pipefail
app=$1
closer=$2
log=$(mktemp)
trap 'rm -f "$log"' EXIT

# A private home, so the run cannot touch the user's own settings.
home=$(mktemp -d)
trap 'rm -f "$log"; rm -rf "$home"' EXIT

# The test run as a whole may ask Qt for the offscreen platform; this one
# needs the real X11 window.
QT_QPA_PLATFORM=xcb HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$home/run" \
  xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    mkdir -m 700 -p "$XDG_RUNTIME_DIR"
    "$1" >"$3" 2>&1 &
    app_pid=$!
    "$2" Varnel 30 2 || { kill "$app_pid"; exit 11; }
    # The app must end by itself once its window is closed.
    for _ in $(seq 1 150); do
      kill -0 "$app_pid" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$app_pid" 2>/dev/null; then kill -9 "$app_pid"; exit 12; fi
    wait "$app_pid"
  ' _ "$app" "$closer" "$log"
status=$?

echo "--- output of the app ---"
cat "$log"
echo "--- end of output ---"

case $status in
  0) ;;
  11) echo "FAIL: the window did not appear"; exit 1 ;;
  12) echo "FAIL: the app did not end after its window was closed"; exit 1 ;;
  *) echo "FAIL: the app ended with status $status"; exit 1 ;;
esac
if grep -Eiq 'qml|qrc:/' "$log"; then
  echo "FAIL: the app printed QML warnings"
  exit 1
fi
echo "PASS: the window opened and closed cleanly"
