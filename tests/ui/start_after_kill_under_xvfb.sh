#!/usr/bin/env bash
# Varnel always starts. On a virtual X display, the real app:
#  - killed with SIGKILL, then started again: the new start opens its window
#    at once (it does not wait for the dead one) and is the one that runs,
#    so a start after it hands over to it;
#  - stopped with SIGSTOP (it holds the lock and never answers): a new start
#    opens a window of its own after a few seconds instead of none.
# Usage: start_after_kill_under_xvfb.sh <varnel>
set -uo pipefail
app=$1
source "$(dirname "$0")/../../scripts/x_display.sh"
work=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do
    kill -CONT "$pid" 2>/dev/null
    kill -9 "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  stop_display
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; for log in "$work"/*.log; do echo "--- $log"; cat "$log"; done; exit 1; }

# A private home and runtime folder, so the run meets no other Varnel and
# cannot touch the user's own settings. The test run as a whole may ask Qt
# for the offscreen platform; this one needs real X11 windows.
export HOME=$work XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run QT_QPA_PLATFORM=xcb
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
start_display || exit 1

windows() { xdotool search --onlyvisible --name '^Varnel$' 2>/dev/null | wc -l; }
wait_for_windows() {  # count seconds
  for _ in $(seq 1 $(( $2 * 10 ))); do
    [ "$(windows)" -eq "$1" ] && return 0
    sleep 0.1
  done
  return 1
}
# Each start in a session of its own: in a process group left without a
# parent's (as under CTest), a stopped process is sent SIGHUP when any other
# member ends.
start() {  # log-name; sets started_pid
  setsid "$app" >"$work/$1.log" 2>&1 &
  started_pid=$!
  pids+=("$started_pid")
}
seconds_since() { awk -v from="$1" -v to="$(date +%s%N)" 'BEGIN { printf "%.1f", (to - from) / 1e9 }'; }

start first
wait_for_windows 1 60 || fail "the first window did not appear"
kill -9 "$started_pid"
wait "$started_pid" 2>/dev/null
wait_for_windows 0 10 || fail "the killed app's window stayed"
[ -e "$XDG_RUNTIME_DIR/Varnel.lock" ] || fail "the kill left no lock file to test with"

began=$(date +%s%N)
start after-kill
wait_for_windows 1 60 || fail "no window after the start that followed the kill"
echo "a window $(seconds_since "$began") s after the start that followed SIGKILL"
running=$started_pid
grep -q "does not answer" "$work/after-kill.log" && fail "the start after the kill waited for the dead app"

# It is the Varnel that runs: a later start hands over to it and ends.
timeout 30 "$app" >"$work/handed-over.log" 2>&1 || fail "a later start did not hand over and end with status 0"
[ "$(windows)" -eq 1 ] || fail "a later start opened a second window"

kill -STOP "$running"
began=$(date +%s%N)
start beside-stopped
wait_for_windows 2 60 || fail "no window of its own when the running app did not answer"
echo "a window of its own $(seconds_since "$began") s after the start beside a stopped app"
grep -q "does not answer" "$work/beside-stopped.log" || fail "the start beside a stopped app did not say why it opened a window"
echo "PASS: a start after SIGKILL runs at once; a start beside a stopped app opens its own window"
