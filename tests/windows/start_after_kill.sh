#!/usr/bin/env bash
# Varnel always starts, under Wine: the real varnel.exe
#  - killed with SIGKILL (as a crash or Task Manager ends it), then started
#    again: the new start opens its window at once and is the one that runs
#    (a start after it hands over to it, brings it to the front, ends 0);
#  - started with a lock file of earlier versions left in %TEMP%, naming a
#    process id that another running program now has: it starts all the same;
#  - stopped with SIGSTOP (it holds the instance mutex and never answers): a
#    new start opens a window of its own after a few seconds instead of none.
# Usage: start_after_kill.sh APP-FOLDER WORK-FOLDER
#   APP-FOLDER: where varnel.exe is (the deployed folder); WINEPREFIX is the
#   prefix to use.
set -euo pipefail
app_dir=$(realpath "$1")
work=$2
source "$(dirname "$0")/wine_desktop.sh"
rm -rf "$work"
mkdir -p "$work"
work=$(realpath "$work")
export WINEQT_FORCE_STDERR_LOGGING=1
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill -CONT "$pid" 2>/dev/null || true; done
  "$wine" taskkill /IM varnel.exe >/dev/null 2>&1 || true
  stop_display
  "$wineserver" -k 2>/dev/null || true
}
start_display
trap cleanup EXIT

windows() { xdotool search --onlyvisible --name '^Varnel$' 2>/dev/null | wc -l; }
wait_for_windows() {  # count seconds
  for _ in $(seq 1 $(( $2 * 5 ))); do
    [ "$(windows)" -eq "$1" ] && return 0
    sleep 0.2
  done
  return 1
}
# Each start in a session of its own: in a process group left without a
# parent's, a stopped process is sent SIGHUP when any other member ends.
start() {  # log-name; sets started_pid, the Wine process that is varnel.exe
  (cd "$app_dir" && exec setsid "$wine" varnel.exe) >"$work/$1.log" 2>&1 &
  started_pid=$!
  pids+=("$started_pid")
}
seconds_since() { awk -v from="$1" -v to="$(date +%s%N)" 'BEGIN { printf "%.1f", (to - from) / 1e9 }'; }
show_logs() { local log; for log in "$work"/*.log; do echo "--- $log" >&2; cat "$log" >&2; done; }
die() { show_logs; fail "$*"; }

echo "-- started, killed with SIGKILL, started again" >&2
start first
wait_for_windows 1 90 || die "the first window did not appear"
kill -9 "$started_pid"
wait "$started_pid" 2>/dev/null || true
wait_for_windows 0 20 || die "the killed app's window stayed"
began=$(date +%s%N)
start after-kill
wait_for_windows 1 90 || die "no window after the start that followed the kill"
note "a window $(seconds_since "$began") s after the start that followed SIGKILL"
! grep -q "does not answer" "$work/after-kill.log" || die "the start after the kill waited for the dead app"
timeout 60 "$wine" "$app_dir/varnel.exe" >"$work/handed-over.log" 2>&1 ||
  die "a later start did not hand over and end with status 0"
[ "$(windows)" -eq 1 ] || die "a later start opened a second window"
note "a later start handed over to it and ended with status 0"
close_app "$started_pid"

echo "-- a lock of earlier versions naming another running program" >&2
# Wine's own explorer.exe runs for as long as the prefix does; winedbg lists
# the Windows process ids in hex.
explorer=$("$wine" winedbg --command "info proc" 2>/dev/null | tr -d '\r' |
  awk '$NF == "'"'explorer.exe'"'" { print $1; exit }')
[ -n "$explorer" ] || die "winedbg named no explorer.exe to test with"
explorer=$(( 16#$explorer ))
temp=$("$wine" cmd /c echo %TEMP% 2>/dev/null | tr -d '\r')
lock=$("$wine" winepath -u "$temp\\Varnel.lock" 2>/dev/null)
printf '%s\nvarnel.exe\n%s\n' "$explorer" "$(hostname)" >"$lock"
note "$lock names process $explorer, explorer.exe"
began=$(date +%s%N)
start beside-old-lock
wait_for_windows 1 90 || die "no window with the old lock in place"
note "a window $(seconds_since "$began") s after the start"
! grep -q "does not answer" "$work/beside-old-lock.log" || die "the start took the old lock for a running Varnel"

echo "-- the running one stopped with SIGSTOP, started again" >&2
running=$started_pid
kill -STOP "$running"
began=$(date +%s%N)
start beside-stopped
wait_for_windows 2 90 || die "no window of its own when the running app did not answer"
note "a window of its own $(seconds_since "$began") s after the start beside a stopped app"
grep -q "does not answer" "$work/beside-stopped.log" || die "the start beside the stopped app did not say why it opened a window"
screenshot "$work/two-windows.png"
kill -CONT "$running"
rm -f "$lock"
echo "PASS: Varnel starts after a kill, beside an old lock and beside a stopped Varnel" >&2
