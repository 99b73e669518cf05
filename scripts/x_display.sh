# A virtual X display and its windows, for the scripts and tests that drive a
# real window. Sourced, never run; needs Xvfb and xdotool.

# A virtual X display of its own, 1280 x 1000 unless a size is given; DISPLAY
# is set, and stop_display ends it.
start_display() {  # [WIDTHxHEIGHT]
  local fd_file
  fd_file=$(mktemp)
  # Xvfb picks a free display and writes its number once it accepts clients.
  # -noreset: what is set on the root window stays when its last client goes.
  Xvfb -displayfd 1 -screen 0 "${1:-1280x1000}x24" -nolisten tcp -noreset >"$fd_file" 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 1 100); do
    [ -s "$fd_file" ] && break
    sleep 0.1
  done
  [ -s "$fd_file" ] || { rm -f "$fd_file"; echo "FAIL: Xvfb did not start" >&2; return 1; }
  export DISPLAY=":$(head -n 1 "$fd_file")"
  rm -f "$fd_file"
}

stop_display() {
  if [ -n "${xvfb_pid:-}" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  xvfb_pid=
}

# The id of the first visible window whose title matches TITLE (a regular
# expression, matched whole), waited for up to SECONDS.
wait_for_window() {  # title seconds
  local id
  for _ in $(seq 1 $(( $2 * 5 ))); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.2
  done
  return 1
}

wait_for_no_window() {  # title seconds
  for _ in $(seq 1 $(( $2 * 5 ))); do
    xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
    sleep 0.2
  done
  return 1
}
