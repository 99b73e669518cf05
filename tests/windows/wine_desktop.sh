# Helpers for the tests that run the real varnel.exe in a window under Wine on
# a virtual X display. Sourced; needs Xvfb, xdotool, ImageMagick's import and
# Debian's wine64. The caller sets WINEPREFIX.
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
export WINEDEBUG=-all
# The window is drawn as on Windows, with Qt Quick's default Direct3D 11:
# Wine 10 compiles Qt's shaders (Wine 8 refused them and the window stayed
# blank, so these tests drew with the software backend then).

fail() { echo "FAIL: $*" >&2; exit 1; }
note() { echo "   $*" >&2; }

# The virtual X display, and waiting for windows.
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/x_display.sh"

screenshot() {  # file
  import -window root "$1" || fail "cannot take a screenshot"
  note "screenshot: $1"
}

# Keys to the window that has the keyboard focus, with a pause after each so
# that the app's UI thread takes them one at a time, as from a person.
press() {
  local key
  for key in "$@"; do
    xdotool key --clearmodifiers "$key"
    sleep 0.4
  done
}

type_text() {
  xdotool type --delay 30 "$1"
}

# Waits until COMMAND succeeds, up to SECONDS.
wait_until() {  # seconds command...
  local seconds=$1
  shift
  for _ in $(seq 1 $(( seconds * 5 ))); do
    "$@" && return 0
    sleep 0.2
  done
  return 1
}

# Asks the app to close as the window's close button does (WM_CLOSE) and waits
# for the process to end.
close_app() {  # pid-of-wine-process
  "$wine" taskkill /IM varnel.exe >/dev/null 2>&1
  for _ in $(seq 1 100); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.2
  done
  if kill -0 "$1" 2>/dev/null; then
    kill -9 "$1" 2>/dev/null
    fail "the app did not end after it was asked to close"
  fi
  wait "$1" 2>/dev/null || true
}

# A value in the prefix's registry, as text; empty when it is not there.
registry_value() {  # key name
  "$wine" reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' |
    awk -v n="$2" '$1 == n { $1 = ""; $2 = ""; sub(/^ +/, ""); print }'
}

# Where a Linux path is for a Windows program: Wine's Z: drive is /.
windows_path() {  # linux-path
  printf 'Z:%s' "$(printf '%s' "$1" | tr '/' '\\')"
}
