#!/usr/bin/env bash
# The installer as a person clicks through it, under Wine: an install for
# everyone (/ALLUSERS), each page taken with its default button (the licence,
# who uses it, the folder), then Finish with "Start Varnel" left ticked.
# - every page is shown, the install lands in Program Files with the licence
#   and the notices beside varnel.exe;
# - Varnel starts, and not as a child of the installer: the installer hands
#   it to Explorer, and on Windows the shell starts it as the signed-in user
#   without the installer's elevation. Wine gives every process the same
#   full administrator token, so the token itself cannot tell the two apart
#   here: what Wine shows is who started the app.
# The install is removed again at the end.
# Usage: installer_starts_app.sh INSTALLER.exe [SCREENSHOT-FOLDER]
#   (WINEPREFIX: the prefix to use); a screenshot of each page goes to the folder.
set -euo pipefail
installer=$(realpath "$1")
shots=${2:-}
page_number=0
source "$(dirname "$0")/wine_desktop.sh"
[ -n "${WINEPREFIX:-}" ] || fail "WINEPREFIX is not set"
unset WINEPATH
entry='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Varnel'
installer_name=$(basename "$installer")

linux_path() {  # windows-path
  realpath -m "$("$wine" winepath -u "$1" 2>/dev/null | tr -d '\r')"
}
# "NAME PID PARENT-PID" of every Windows process. Wine 8's wmic wrote
# UTF-16 into a pipe, Wine 10's writes ASCII: the NULs go either way (the
# names are ASCII).
processes() {
  "$wine" wmic process get Name,ProcessId,ParentProcessId 2>/dev/null |
    tr -d '\000\r' | awk 'NR > 1 && NF == 3 { print $1, $3, $2 }'
}
pid_of() {  # name
  processes | awk -v n="$1" 'tolower($1) == tolower(n) { print $2; exit }'
}
parent_of() {  # name
  processes | awk -v n="$1" 'tolower($1) == tolower(n) { print $3; exit }'
}
# The default button of the installer's current page, as Enter gives it.
next_page() {  # what-the-page-is
  local window
  window=$(wait_for_window "Varnel Setup ?" 60) || { xdotool search --onlyvisible --name . getwindowname %@ >&2 2>/dev/null; fail "no installer window for: $1"; }
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  sleep 1
  note "page: $1"
  page_number=$(( page_number + 1 ))
  [ -z "$shots" ] || { mkdir -p "$shots"; screenshot "$shots/installer-$page_number.png"; }
  press Return
  sleep 1
}

start_display
trap 'stop_display; "$wineserver" -k 2>/dev/null || true' EXIT
folder="$("$wine" cmd /c echo '%ProgramW6432%' 2>/dev/null | tr -d '\r')\\Varnel"
dir=$(linux_path "$folder")
rm -rf "$dir"

echo "-- an install for everyone through the installer's pages" >&2
"$wine" "$installer" /ALLUSERS >/dev/null 2>&1 &
installer_job=$!
next_page "the licence (Varnel's licence and the notices)"
next_page "who uses it: for anyone who uses this computer"
next_page "the folder: $folder; Install"
wait_until 120 test -f "$dir/Uninstall.exe" || fail "the install did not finish: no $folder\\Uninstall.exe"
sleep 3
installer_pid=$(pid_of "$installer_name")
[ -n "$installer_pid" ] || fail "the installer is not running at its last page"
note "the installer runs as Windows process $installer_pid"
for file in bin/varnel.exe bin/LICENSE.txt bin/THIRD-PARTY-NOTICES.txt bin/licenses/LGPL-3.0.txt; do
  [ -f "$dir/$file" ] || fail "not installed: $folder\\$file"
done
note "installed, with the licence and $(ls "$dir/bin/licenses" | wc -l) licence files beside varnel.exe"
next_page "Finish, with \"Start Varnel\" ticked"

wait_for_window Varnel 90 >/dev/null || fail "Finish with \"Start Varnel\" opened no Varnel window"
wait "$installer_job" 2>/dev/null || true
app_parent=$(parent_of varnel.exe)
[ -n "$app_parent" ] || fail "no varnel.exe process is running"
[ "$app_parent" != "$installer_pid" ] || fail "Varnel was started by the installer itself, with its rights"
parent_name=$(processes | awk -v p="$app_parent" '$2 == p { print $1; exit }')
note "Varnel's window is open; its process was started by process $app_parent (${parent_name:-gone by now: the Explorer that handed it on}), not by the installer ($installer_pid)"

"$wine" taskkill /IM varnel.exe >/dev/null 2>&1 || true
wait_for_no_window Varnel 30 || fail "Varnel did not close"
sleep 2
uninstall=$(registry_value "$entry" QuietUninstallString)
[ -n "$uninstall" ] || fail "the install for everyone wrote no uninstall entry"
"$wine" "$dir/Uninstall.exe" /S /ALLUSERS || fail "the uninstaller ended with status $?"
"$wineserver" -w
[ ! -e "$dir" ] || fail "left behind: $(find "$dir" | head -n 5)"
echo "PASS: the installer's pages, and Finish starts Varnel through Explorer, not as the installer's child" >&2
