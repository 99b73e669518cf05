#!/usr/bin/env bash
# The real app's window fits the screen it opens on, at any scaling: on a
# 1366 x 768 screen with a panel along its bottom edge, and on a 1920 x 1080
# screen at 150 % (Qt's scale factor), it opens no larger than the screen's
# free area, centred in it. Screenshots go to SCREENSHOT-FOLDER when
# ImageMagick's import is there.
# Usage: window_fits_screen_under_xvfb.sh <varnel> <screenshot-folder>
set -uo pipefail
app=$1
shots=$2
source "$(dirname "$0")/../../scripts/x_display.sh"
work=$(mktemp -d)
mkdir -p "$shots"
cleanup() {
  [ -n "${app_pid:-}" ] && kill -9 "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
  stop_display
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; cat "$work/varnel.log" 2>/dev/null; exit 1; }
export HOME=$work XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run QT_QPA_PLATFORM=xcb
mkdir -m 700 -p "$XDG_RUNTIME_DIR"

fits() {  # screen-size scale panel-height
  local width=${1%x*} height=${1#*x} scale=$2 panel=$3
  local free=$(( height - panel ))
  start_display "$1" || exit 1
  # A panel's share of the screen, as a desktop announces it.
  xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA "0, 0, $width, $free"
  QT_SCALE_FACTOR=$scale "$app" >"$work/varnel.log" 2>&1 &
  app_pid=$!
  local window
  window=$(wait_for_window Varnel 60) || fail "the window did not appear on $1 at $scale"
  sleep 1
  local X Y WIDTH HEIGHT SCREEN
  eval "$(xdotool getwindowgeometry --shell "$window")"
  echo "$1 at $scale, free area ${width}x$free: the window is ${WIDTH}x$HEIGHT at $X,$Y"
  [ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $(( X + WIDTH )) -le "$width" ] && [ $(( Y + HEIGHT )) -le "$free" ] ||
    fail "the window runs past the free area"
  [ $(( (width - WIDTH) / 2 - X )) -le 1 ] && [ $(( X - (width - WIDTH) / 2 )) -le 1 ] &&
    [ $(( (free - HEIGHT) / 2 - Y )) -le 1 ] && [ $(( Y - (free - HEIGHT) / 2 )) -le 1 ] ||
    fail "the window is not centred in the free area"
  # As large as the layout asks (900 x 820) where there is room.
  awk -v w="$WIDTH" -v h="$HEIGHT" -v sw="$width" -v sh="$free" -v s="$scale" 'BEGIN {
    ew = (900 * s < sw ? 900 * s : sw); eh = (820 * s < sh ? 820 * s : sh)
    exit !(w >= ew - 2 && h >= eh - 2) }' || fail "the window is smaller than the screen lets it be"
  if command -v import >/dev/null; then
    import -window root "$shots/fits-$1-at-$scale.png" && echo "screenshot: $shots/fits-$1-at-$scale.png"
  fi
  kill "$app_pid"
  wait "$app_pid" 2>/dev/null
  app_pid=
  stop_display
}

fits 1366x768 1 40
fits 1920x1080 1.5 72
echo "PASS: the window fits the free area, centred, at 100 % and at 150 %"
