#!/usr/bin/env bash
# The real varnel.exe's window fits the screen it opens on, under Wine: on a
# 1366 x 768 screen at 96 dpi and on a 1920 x 1080 screen at 144 dpi (150 %,
# the prefix's LogPixels), with a taskbar's share of the screen taken, it
# opens no larger than the free area and centred in it. Screenshots of both.
# Usage: window_fits_screen.sh APP-FOLDER WORK-FOLDER SCREENSHOT-FOLDER
#   WINEPREFIX is the prefix to start from; the test runs in a copy of it,
#   whose dpi it changes.
set -euo pipefail
app_dir=$(realpath "$1")
work=$2
shots=$(realpath -m "$3")
source "$(dirname "$0")/wine_desktop.sh"
rm -rf "$work"
mkdir -p "$work" "$shots"
work=$(realpath "$work")
cp -a "$WINEPREFIX" "$work/prefix"
export WINEPREFIX=$work/prefix
trap 'stop_display; "$wineserver" -k 2>/dev/null || true; rm -rf "$WINEPREFIX"' EXIT

fits() {  # screen-size dpi taskbar-height
  local width=${1%x*} height=${1#*x} dpi=$2 taskbar=$3
  local free=$(( height - taskbar ))
  echo "-- $1 at $dpi dpi" >&2
  # The display first: the desktop process that the first Wine program
  # starts keeps the display it found for every program after it.
  start_display "$1"
  # The taskbar's share of the screen, as a desktop announces it to X clients.
  xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA "0, 0, $width, $free"
  "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1 ||
    fail "cannot set the prefix's dpi"
  "$wineserver" -w   # the new dpi counts from the next start of Wine
  (cd "$app_dir" && exec "$wine" varnel.exe) >"$work/varnel.log" 2>&1 &
  app_pid=$!
  local window
  window=$(wait_for_window Varnel 90) || { cat "$work/varnel.log" >&2; fail "the window did not open"; }
  sleep 3   # the first frames
  local X Y WIDTH HEIGHT SCREEN
  eval "$(xdotool getwindowgeometry --shell "$window")"
  note "free area ${width}x$free: the window's inside is ${WIDTH}x$HEIGHT at $X,$Y"
  screenshot "$shots/fits-$1-at-$dpi-dpi.png"
  [ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $(( X + WIDTH )) -le "$width" ] && [ $(( Y + HEIGHT )) -le "$free" ] ||
    fail "the window runs past the free area"
  # Centred: the sides alike; above, the caption's height more than below.
  local left=$X right=$(( width - X - WIDTH )) above=$Y below=$(( free - Y - HEIGHT ))
  [ $(( left - right )) -le 2 ] && [ $(( right - left )) -le 2 ] || fail "not centred across: $left px left, $right px right"
  [ "$above" -ge "$below" ] && [ $(( above - below )) -le $(( 40 * dpi / 96 )) ] ||
    fail "not centred from top to bottom: $above px above, $below px below"
  # As large as the layout asks (900 x 820) where there is room.
  [ "$WIDTH" -ge $(( 900 * dpi / 96 - 2 )) ] || fail "narrower than the layout asks, with room to spare"
  close_app "$app_pid"
  "$wineserver" -k 2>/dev/null || true
  stop_display
}

fits 1366x768 96 40
fits 1920x1080 144 72
echo "PASS: the window fits the free area, centred, at 96 and at 144 dpi" >&2
