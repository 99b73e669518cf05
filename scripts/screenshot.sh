#!/usr/bin/env bash
# Takes the README's picture of Varnel again: the real app on a virtual X
# display, a folder of downloads chosen through Browse and its folder dialog
# from the keyboard, and the window saved as docs/varnel.png once the preview
# shows the planned moves. The app gets settings of its own for the run, so
# the user's are not touched.
# Usage: scripts/screenshot.sh [OUTPUT.png]   (default: docs/varnel.png)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
output=$(realpath -m "${1:-docs/varnel.png}")

install_missing xvfb xauth xdotool imagemagick
[ -x build/src/ui/varnel ] || scripts/setup.sh build

work=/tmp/varnel-screenshot
rm -rf "$work"
mkdir -p "$work"
cleanup() {
  [ -n "${app_pid:-}" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  [ -n "${keep:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

# A Downloads folder as a user's looks, with the same sizes every time, so
# that the picture changes only when the app does.
folder=$work/Downloads
mkdir -p "$folder"
size=1000
for name in holiday-photo.jpg IMG_2041.JPG screenshot.png invoice-march.pdf \
            notes.docx budget.xlsx slides.pptx song.mp3 podcast-episode.m4a \
            clip.mp4 backup.zip photos.tar.gz setup-tool.exe report.txt \
            script.py index.html thing.xyz; do
  size=$(( size * 7 % 250000 + 1000 ))
  head -c "$size" /dev/zero >"$folder/$name"
done

# Xvfb picks a free display and writes its number once it accepts clients.
Xvfb -displayfd 3 -screen 0 1280x1000x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "screenshot: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(cat "$work/display")

wait_for_window() {  # title seconds
  local id
  for _ in $(seq 1 $(( $2 * 10 ))); do
    id=$(xdotool search --onlyvisible --name "^($1)\$" 2>/dev/null | head -n 1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  echo "screenshot: no window \"$1\" appeared" >&2
  return 1
}

HOME=$work XDG_CONFIG_HOME=$work/config build/src/ui/varnel >"$work/varnel.log" 2>&1 &
app_pid=$!
window=$(wait_for_window Varnel 30)
# Tall enough for the first rows of the preview. Without a window manager
# nothing gives the window the keyboard: do it.
xdotool windowsize --sync "$window" 900 1000
xdotool windowfocus --sync "$window"
sleep 1

# Browse, the folder typed into its dialog, chosen.
# Browse has the focus when the window opens; if nothing has it yet, Tab
# gives it to Browse.
xdotool key --clearmodifiers Return
dialog=$(wait_for_window "Select Folder|Find Directory" 3 2>/dev/null) || {
  xdotool key --clearmodifiers Tab Return
  dialog=$(wait_for_window "Select Folder|Find Directory" 20)
}
xdotool windowfocus --sync "$dialog"
sleep 0.5
xdotool type --delay 20 "$folder"
xdotool key --clearmodifiers Return
sleep 0.5
xdotool search --onlyvisible --name "^(Select Folder|Find Directory)\$" >/dev/null 2>&1 && xdotool key --clearmodifiers Return
xdotool windowfocus --sync "$window"
# The scan and the preview's first frames; then the focus mark off Browse.
sleep 2
xdotool mousemove --window "$window" 5 5 click 1
sleep 1

import -window "$window" "$output"
echo "screenshot: $output ($(identify -format '%wx%h' "$output"))"
