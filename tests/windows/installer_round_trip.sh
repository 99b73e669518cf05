#!/usr/bin/env bash
# The NSIS installer as Windows users meet it, run silently under Wine:
# - for everyone (/ALLUSERS): Program Files, the common Start menu, the
#   uninstall entry in HKLM; its own uninstall entry's command removes it;
# - for the current user (no option): %LOCALAPPDATA%\Programs\Varnel, the
#   user's Start menu, the entry in HKCU, no administrator rights asked;
# - an earlier version, then a later one over it: the same folder, exactly
#   the later version's files (none of the earlier one's left), one shortcut,
#   the entry's new version, the user's settings kept;
# - the installed app starts, and a second start hands over to it: it ends
#   with status 0 and no second window opens;
# - while it runs the installer and the uninstaller refuse with exit code 32
#   and change nothing;
# - once it is closed the uninstaller removes all of it but the user's settings.
# Usage: installer_round_trip.sh THIS.exe EARLIER.exe LATER.exe LATER-FOLDER
#   (WINEPREFIX: the prefix to use). EARLIER ships one file more than LATER;
#   LATER-FOLDER is what CPack packed into LATER.
set -euo pipefail
this_installer=$(realpath "$1")
earlier_installer=$(realpath "$2")
later_installer=$(realpath "$3")
later_folder=$(realpath "$4")
source "$(dirname "$0")/wine_desktop.sh"
[ -n "${WINEPREFIX:-}" ] || fail "WINEPREFIX is not set"
unset WINEPATH
c_drive=$(realpath "$WINEPREFIX/drive_c")
entry_name='Software\Microsoft\Windows\CurrentVersion\Uninstall\Varnel'
settings_key='HKCU\Software\Varnel\Varnel'
app_running=32   # the installer's exit code while Varnel runs

version_of() {  # installer: varnel-VERSION-win64.exe
  basename "$1" | sed -E 's/^varnel-(.*)-win64\.exe$/\1/'
}
# The files the later installer must leave: its packed folder's, and the uninstaller.
later_files() {
  { (cd "$later_folder" && find . -type f | sed 's|^\./||'); echo Uninstall.exe; } | sort
}
linux_path() {  # windows-path
  realpath -m "$("$wine" winepath -u "$1" 2>/dev/null | tr -d '\r')"
}
windows_folder() {  # %NAME%
  "$wine" cmd /c echo "$1" 2>/dev/null | tr -d '\r'
}
# Wine's reg prints its "not found" on standard output: ask its exit status.
key_exists() {  # key
  "$wine" reg query "$1" >/dev/null 2>&1
}

# Everything an install leaves: its files, the Varnel shortcuts and folders in
# any Start menu, and both uninstall entries with their values.
state() {  # install-folder
  (cd "$1" 2>/dev/null && find . -type f | sort) || true
  find "$c_drive/ProgramData/Microsoft/Windows/Start Menu" "$c_drive/users" \
    -path '*Start Menu*' -iname 'Varnel*' 2>/dev/null | sort
  local hive
  for hive in HKLM HKCU; do
    if key_exists "$hive\\$entry_name"; then
      "$wine" reg query "$hive\\$entry_name" 2>/dev/null | tr -d '\r'
    fi
  done
}

# The files, the one shortcut and the uninstall entry of an install for
# MODE (everyone or me) in FOLDER (Windows path) of VERSION.
check_installed() {  # mode windows-folder version
  local mode=$1 folder=$2 version=$3 dir hive start_menu name value shortcuts
  dir=$(linux_path "$folder")
  if [ "$mode" = everyone ]; then
    hive=HKLM start_menu=$(linux_path "$(windows_folder '%ProgramData%')\\Microsoft\\Windows\\Start Menu\\Programs")
  else
    hive=HKCU start_menu=$(linux_path "$(windows_folder '%APPDATA%')\\Microsoft\\Windows\\Start Menu\\Programs")
  fi
  for file in bin/varnel.exe bin/Qt6Core.dll bin/Qt6Network.dll bin/Qt6Quick.dll bin/platforms/qwindows.dll \
              bin/qml/QtQuick/Controls/Material/qmldir Uninstall.exe \
              bin/LICENSE.txt bin/THIRD-PARTY-NOTICES.txt bin/licenses/LGPL-3.0.txt bin/licenses/GPL-3.0.txt \
              bin/licenses/QCoro-LICENSE.txt bin/licenses/Apache-2.0.txt bin/licenses/GCC-runtime-copyright.txt; do
    [ -f "$dir/$file" ] || fail "not installed: $folder\\$file"
  done
  note "installed into $folder: $(find "$dir" -type f | wc -l) files"
  note "the licence and notices beside varnel.exe: $(cd "$dir/bin" && ls -d LICENSE.txt THIRD-PARTY-NOTICES.txt | tr '\n' ' ')and $(ls "$dir/bin/licenses" | wc -l) files in bin\\licenses"
  shortcuts=$(find "$c_drive/ProgramData/Microsoft/Windows/Start Menu" "$c_drive/users" \
    -path '*Start Menu*' -iname 'Varnel*' 2>/dev/null)
  [ "$shortcuts" = "$start_menu/Varnel.lnk" ] ||
    fail "expected one shortcut, $start_menu/Varnel.lnk; found: ${shortcuts:-none}"
  grep -aq 'varnel.exe' "$start_menu/Varnel.lnk" || fail "the shortcut does not start varnel.exe"
  note "one Start-menu shortcut: ${shortcuts#"$c_drive"/}"
  note "uninstall entry: $hive\\$entry_name"
  for name in DisplayName DisplayVersion Publisher DisplayIcon InstallLocation EstimatedSize \
              UninstallString QuietUninstallString; do
    value=$(registry_value "$hive\\$entry_name" "$name")
    [ -n "$value" ] || fail "the uninstall entry has no $name"
    note "  $name = $value"
  done
  [ "$(registry_value "$hive\\$entry_name" DisplayVersion)" = "$version" ] ||
    fail "the uninstall entry's version is not $version"
  [ "$(registry_value "$hive\\$entry_name" InstallLocation)" = "$folder" ] ||
    fail "the uninstall entry's folder is not $folder"
  [ $(( $(registry_value "$hive\\$entry_name" EstimatedSize) )) -gt 1000 ] ||
    fail "the uninstall entry's size is not the folder's"
}

# Runs the entry's QuietUninstallString, as Windows' Settings would, and
# waits for the copy of the uninstaller that it starts.
uninstall_by_entry() {  # hive
  local command exe
  command=$(registry_value "$1\\$entry_name" QuietUninstallString)
  exe=$(printf '%s' "$command" | sed -E 's/^"([^"]*)".*/\1/')
  read -r -a arguments <<<"$(printf '%s' "$command" | sed -E 's/^"[^"]*" *//')"
  "$wine" "$exe" "${arguments[@]}" || fail "the uninstaller ended with status $?"
  "$wineserver" -w
}

check_removed() {  # linux-dir
  [ ! -e "$1" ] || fail "left behind: $(find "$1" | head -n 5)"
  [ -z "$(state "$1")" ] || fail "left behind: $(state "$1")"
  [ "$(registry_value "$settings_key" auto_sort_frequency)" = "weekly" ] || fail "the user's settings were removed"
  note "files, folder, shortcut and uninstall entry gone; the user's settings are left"
}

# The display before any Wine program: the desktop process that the first one
# starts keeps the display it found for every program after it.
start_display
trap 'stop_display; "$wineserver" -k 2>/dev/null' EXIT

# A setting of the user's, as the app would have left it.
"$wine" reg add "$settings_key" /v auto_sort_frequency /d weekly /f >/dev/null 2>&1
program_files=$(windows_folder '%ProgramW6432%')
everyone_folder="$program_files\\Varnel"
my_folder="$(windows_folder '%LOCALAPPDATA%')\\Programs\\Varnel"
my_dir=$(linux_path "$my_folder")
rm -rf "$(linux_path "$everyone_folder")" "$my_dir"

# The installer's own file properties carry the copyright line (as UTF-16,
# the version resource's text).
copyright=$(printf 'Copyright (c) 2026 The Varnel developers' | iconv -f UTF-8 -t UTF-16LE | xxd -p | tr -d '\n')
xxd -p "$this_installer" | tr -d '\n' | grep -q "$copyright" || fail "the installer's version information has no copyright line"
note "the installer's version information carries the copyright line"

echo "-- silent install for everyone (/ALLUSERS)" >&2
"$wine" "$this_installer" /S /ALLUSERS || fail "the installer ended with status $?"
"$wineserver" -w
check_installed everyone "$everyone_folder" "$(version_of "$this_installer")"
! key_exists "HKCU\\$entry_name" || fail "an install for everyone wrote a per-user entry"
echo "-- its uninstall entry's command" >&2
uninstall_by_entry HKLM
check_removed "$(linux_path "$everyone_folder")"

echo "-- silent install for the current user: the earlier version $(version_of "$earlier_installer")" >&2
"$wine" "$earlier_installer" /S || fail "the installer ended with status $?"
"$wineserver" -w
check_installed me "$my_folder" "$(version_of "$earlier_installer")"
! key_exists "HKLM\\$entry_name" || fail "a per-user install wrote an entry for everyone"
retired=$(comm -23 <(cd "$my_dir" && find . -type f | sed 's|^\./||' | sort) <(later_files))
[ -n "$retired" ] || fail "the earlier version has no file that the later one left out"
note "shipped by the earlier version only: $retired"

echo "-- the later version $(version_of "$later_installer") over it, silently" >&2
"$wine" "$later_installer" /S || fail "the installer ended with status $?"
"$wineserver" -w
check_installed me "$my_folder" "$(version_of "$later_installer")"
diff <(cd "$my_dir" && find . -type f | sed 's|^\./||' | sort) <(later_files) >&2 ||
  fail "the installed files are not exactly the later version's"
note "the installed files are exactly the later version's: none of the earlier one's is left"
[ "$(registry_value "$settings_key" auto_sort_frequency)" = "weekly" ] || fail "the upgrade removed the user's settings"
note "the user's settings are kept"

echo "-- the installed app starts, and a second start hands over to it" >&2
(cd "$my_dir/bin" && exec "$wine" varnel.exe) >/dev/null 2>&1 &
app_pid=$!
wait_for_window Varnel 90 >/dev/null || fail "the installed varnel.exe opened no window"
sleep 2
second_status=0
timeout 60 "$wine" "$my_dir/bin/varnel.exe" >/dev/null 2>&1 || second_status=$?
[ "$second_status" -eq 0 ] || fail "the second start did not end by itself with status 0 (status $second_status)"
sleep 2
windows=$(xdotool search --onlyvisible --name '^Varnel$' 2>/dev/null | wc -l)
[ "$windows" -eq 1 ] || fail "$windows windows titled Varnel after the second start"
note "the second start ended with status 0; one Varnel window is open"

echo "-- while it runs, the installer and the uninstaller refuse" >&2
before=$(state "$my_dir")
status=0
"$wine" "$later_installer" /S || status=$?
[ "$status" -eq "$app_running" ] || fail "the installer over a running Varnel ended with status $status, not $app_running"
note "the installer ended with status $status"
# Run in place (_?=) so that its own exit code comes back.
status=0
"$wine" "$my_folder\\Uninstall.exe" /S /CURRENTUSER "_?=$my_folder" || status=$?
[ "$status" -eq "$app_running" ] || fail "the uninstaller of a running Varnel ended with status $status, not $app_running"
note "the uninstaller ended with status $status"
[ "$(state "$my_dir")" = "$before" ] || fail "a refused run changed the install: $(diff <(echo "$before") <(state "$my_dir"))"
note "nothing was changed: files, shortcut and entry as before"
close_app "$app_pid"
note "the app was closed"

echo "-- silent uninstall by the entry's command, once it is closed" >&2
uninstall_by_entry HKCU
check_removed "$my_dir"
echo "PASS: per-user and all-users installs, the upgrade, the refusals while Varnel runs, the clean uninstall" >&2
