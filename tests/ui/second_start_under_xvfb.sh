#!/usr/bin/env bash
# Starts the real app in a virtual X server, covers its window with another
# one, starts it a second time and checks that the second start ends at once
# (status 0, no second window) and that the first window came to the front.
# Then closes the app as a user would.
# Usage: second_start_under_xvfb.sh <varnel> <raise_check> <close_window>
set -uo pipefail
app=$1
raise_check=$2
closer=$3
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

# A private home and runtime folder, so the run meets no other Varnel and
# cannot touch the user's own settings.
QT_QPA_PLATFORM=xcb HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$home/run" \
  xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    mkdir -m 700 -p "$XDG_RUNTIME_DIR"
    "$1" >"$HOME/first.log" 2>&1 &
    app_pid=$!
    # The second start may not run on: it gets 30 s to hand over and end.
    "$2" Varnel 30 timeout 30 "$1"
    status=$?
    "$3" Varnel 5 0 >/dev/null || status=11
    for _ in $(seq 1 150); do
      kill -0 "$app_pid" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$app_pid" 2>/dev/null; then kill -9 "$app_pid"; exit 12; fi
    wait "$app_pid" || exit 13
    exit "$status"
  ' _ "$app" "$raise_check" "$closer"
status=$?

case $status in
  0) echo "PASS: the second start handed over to the first and its window came to the front" ;;
  1) echo "FAIL: the first window did not appear" ;;
  2) echo "FAIL: the second start did not end by itself with status 0" ;;
  3) echo "FAIL: the first window did not come to the front" ;;
  11) echo "FAIL: the first window was gone after the second start" ;;
  12) echo "FAIL: the app did not end after its window was closed" ;;
  *) echo "FAIL: status $status" ;;
esac
exit "$status"
