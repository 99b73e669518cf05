#!/usr/bin/env bash
# The real varnel.exe under Wine, driven from the keyboard as a person would:
# Browse opens the Windows folder dialog, a folder is typed in and chosen, Dry
# Run goes off, Sort moves the files, Unsort moves them back; then auto-sort is
# switched on with the frequency "Daily", the app is closed, and its three
# settings are read from the registry; after a restart the options card shows
# them. The disk is checked after every step and screenshots are kept.
# Usage: drive_window.sh APP-FOLDER WORK-FOLDER SCREENSHOT-FOLDER
#   APP-FOLDER: where varnel.exe is (the deployed folder); WINEPREFIX is the
#   prefix to use.
set -euo pipefail
app_dir=$(realpath "$1")
work=$(realpath "$2")
shots=$(realpath "$3")
source "$(dirname "$0")/wine_desktop.sh"
# With VARNEL_UIA_CLIENT set, every step is also read through UI Automation.
source "$(dirname "$0")/uia/uia_journey.sh"
mkdir -p "$shots"
settings_key='HKCU\Software\Varnel\Varnel'

# A folder as a user's Downloads looks: files of several kinds, one without an
# extension, and an Images folder that already holds a photo.jpg.
folder=$work/Downloads
rm -rf "$folder"
mkdir -p "$folder/Images"
echo "old photo" >"$folder/Images/photo.jpg"
echo "new photo" >"$folder/photo.jpg"
echo "report" >"$folder/report.PDF"
echo "song" >"$folder/song.mp3"
echo "thing" >"$folder/thing.xyz"
echo "readme" >"$folder/README"
listing() { (cd "$folder" && find . -type f -printf '%p %s\n' | sort); }
before=$(listing)

sorted_as_expected() {
  [ "$(cat "$folder/Images/photo.jpg")" = "old photo" ] &&
    [ "$(cat "$folder/Images/photo_1.jpg" 2>/dev/null)" = "new photo" ] &&
    [ -f "$folder/Documents/report.PDF" ] && [ -f "$folder/Music/song.mp3" ] &&
    [ -f "$folder/Others/thing.xyz" ] && [ -f "$folder/README" ] &&
    [ ! -e "$folder/photo.jpg" ] && [ ! -e "$folder/report.PDF" ]
}
back_as_before() { [ "$(listing)" = "$before" ]; }

# The display before any Wine program: the desktop process that the first one
# starts keeps the display it found for every program after it.
start_display
trap 'stop_display; "$wineserver" -k 2>/dev/null' EXIT
# Earlier runs' settings would change what the screen offers.
"$wine" reg delete "$settings_key" /f >/dev/null 2>&1 || true

start_app() {
  (cd "$app_dir" && WINEDEBUG=$(uia_app_debug) exec "$wine" varnel.exe) >>"$work/varnel.log" 2>&1 &
  app_pid=$!
  window=$(wait_for_window Varnel 90) || fail "the window did not open"
  # Without a window manager nothing gives the window the keyboard: do it.
  xdotool windowfocus --sync "$window"
  sleep 3   # the first frames
}

echo "-- start" >&2
uia_mark_step "$work/varnel.log" "window opened"
start_app
screenshot "$shots/1-start.png"
uia_tree "window opened" --expect 'Button "Browse" [focusable] [focused]' --expect 'Button "Sort" [disabled]'
uia_tabs "window opened"

# Browse opens the Windows folder dialog, and the folder is typed in.
choose_folder() {
  # Browse has the focus when the window opens; where nothing has it yet
  # (the window not active in time), Tab gives it to Browse.
  press Return
  dialog=$(wait_for_window "Select Folder" 5) || {
    press Tab Return
    dialog=$(wait_for_window "Select Folder" 30)
  } || { screenshot "$shots/failed-browse.png"; fail "Browse opened no folder dialog"; }
  xdotool windowfocus --sync "$dialog"
  type_text "$(windows_path "$folder")"
  press Return
  wait_for_no_window "Select Folder" 20 || fail "the folder dialog did not close"
  xdotool windowfocus --sync "$window"
  sleep 3   # the scan
}

echo "-- Browse: the Windows folder dialog" >&2
uia_mark_step "$work/varnel.log" "folder chosen"
choose_folder
screenshot "$shots/2-folder-chosen.png"
uia_tree "folder chosen" --expect "Text \"Select Folder: $(windows_path "$folder")\"" \
  --expect 'ListItem "Moving song.mp3 to Audio' --expect 'CheckBox "Enable Auto-Sort" [focusable]'
uia_tabs "folder chosen"

echo "-- Dry Run off, Sort" >&2
uia_mark_step "$work/varnel.log" "sorted"
# From Browse: Smart Presets, Dry Run (off), Enable Auto-Sort, Sort.
press Tab Tab space Tab Tab space
wait_until 30 sorted_as_expected ||
  { screenshot "$shots/failed-sort.png"; listing >&2; fail "the files were not sorted as planned"; }
note "sorted: $(listing | tr '\n' ' ')"
sleep 1
screenshot "$shots/3-sorted.png"
uia_tree "sorted" --expect 'Successfully sorted 4 files!' --expect 'Button "Unsort"' --absent 'ListItem "Moving'
uia_tabs "sorted"

echo "-- Unsort" >&2
uia_mark_step "$work/varnel.log" "unsorted"
press Tab space
wait_until 30 back_as_before ||
  { screenshot "$shots/failed-unsort.png"; listing >&2; fail "unsort did not give the folder back as it was"; }
note "moved back: every file where it was, with its contents"
sleep 2
screenshot "$shots/4-unsorted.png"
uia_tree "unsorted" --expect 'ListItem "Moving song.mp3 to Audio' --absent 'Button "Unsort"'

echo "-- Auto-sort on, every day; close" >&2
# The focus is back on Sort. Shift+Tab: Enable Auto-Sort; Tab: the frequency
# drop-down; Down: "Daily". A daily schedule that never ran is due at once:
# its first pass sorts the folder.
uia_mark_step "$work/varnel.log" "auto-sort daily"
press shift+Tab space Tab
uia_press_watching_name Down
wait_until 30 sorted_as_expected ||
  { screenshot "$shots/failed-auto-sort.png"; listing >&2; fail "the daily schedule made no pass"; }
note "the first pass of the daily schedule sorted the folder"
sleep 2
screenshot "$shots/5-auto-sort-daily.png"
uia_tree "auto-sort daily" --expect 'ComboBox "Frequency: Daily"'
uia_tabs "auto-sort daily"
close_app "$app_pid"
"$wineserver" -w

enabled=$(registry_value "$settings_key" auto_sort_enabled)
frequency=$(registry_value "$settings_key" auto_sort_frequency)
last_run=$(registry_value "$settings_key" auto_sort_last_run)
note "registry $settings_key: auto_sort_enabled=$enabled auto_sort_frequency=$frequency auto_sort_last_run=$last_run"
[ "$enabled" = "true" ] || fail "auto_sort_enabled is '$enabled', not true"
[ "$frequency" = "daily" ] || fail "auto_sort_frequency is '$frequency', not daily"
[[ "$last_run" =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2} ]] ||
  fail "auto_sort_last_run is '$last_run', not a local date and time"

echo "-- restart: the options card shows the stored settings" >&2
uia_mark_step "$work/varnel.log" "restarted, folder chosen"
start_app
screenshot "$shots/6-restarted.png"
# Read before the folder is chosen: Qt raises nothing through UI Automation
# until a client has asked for the window, as a running reader does at once.
uia_tree "restarted" --expect 'CheckBox "Enable Auto-Sort" [disabled]'
# The frequency and the last run are shown once a folder is chosen; the daily
# schedule has just run, so choosing the folder again makes no pass.
choose_folder
screenshot "$shots/7-restarted-folder-chosen.png"
uia_tree "restarted, folder chosen" --expect 'ComboBox "Frequency: Daily"' --expect 'CheckBox "Enable Auto-Sort" [focusable]'
close_app "$app_pid"
uia_finish "$work/varnel.log" "$(dirname "$0")/uia/journey_announcements.txt"
echo "PASS: the real window chose a folder, sorted, unsorted and kept its auto-sort settings" >&2
