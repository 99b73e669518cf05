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
source scripts/x_display.sh
output=$(realpath -m "${1:-docs/varnel.png}")

install_missing xvfb xauth xdotool imagemagick
[ -x build/src/ui/varnel ] || scripts/setup.sh build

work=/tmp/varnel-screenshot
rm -rf "$work"
mkdir -p "$work"
cleanup() {
  [ -n "${app_pid:-}" ] && kill "$app_pid" 2>/dev/null || true
  stop_display || true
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

start_display

HOME=$work XDG_CONFIG_HOME=$work/config build/src/ui/varnel >"$work/varnel.log" 2>&1 &
app_pid=$!
window=$(wait_for_window Varnel 30) || { echo "screenshot: the window did not open" >&2; exit 1; }
# Tall enough for the first rows of the preview. Without a window manager
# nothing gives the window the keyboard: do it.
xdotool windowsize --sync "$window" 900 1000
xdotool windowfocus --sync "$window"
sleep 1

# Browse, the folder typed into its dialog, chosen.
# Browse has the focus when the window opens; if nothing has it yet, Tab
# gives it to Browse.
xdotool key --clearmodifiers Return
dialog=$(wait_for_window "(Select Folder|Find Directory)" 3) || {
  xdotool key --clearmodifiers Tab Return
  dialog=$(wait_for_window "(Select Folder|Find Directory)" 20) ||
    { echo "screenshot: Browse opened no folder dialog" >&2; exit 1; }
}
xdotool windowfocus --sync "$dialog"
sleep 0.5
xdotool type --delay 20 "$folder"
xdotool key --clearmodifiers Return
# The first Return may only take the typed name; a second one chooses it.
wait_for_no_window "(Select Folder|Find Directory)" 1 || xdotool key --clearmodifiers Return
xdotool windowfocus --sync "$window"
# The scan and the preview's first frames; then the focus mark off Browse.
sleep 2
xdotool mousemove --window "$window" 5 5 click 1
sleep 1

import -window "$window" "$output"
echo "screenshot: $output ($(identify -format '%wx%h' "$output"))"
