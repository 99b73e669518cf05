#!/usr/bin/env bash
# The NSIS installer as a user meets it, run silently under Wine: it installs
# the app with a Start-menu entry and an uninstall entry, the installed
# varnel.exe opens its window, and the uninstaller removes files, entry and
# shortcut again while the user's own settings stay.
# Usage: installer_round_trip.sh INSTALLER.exe   (WINEPREFIX: the prefix to use)
set -euo pipefail
installer=$(realpath "$1")
source "$(dirname "$0")/wine_desktop.sh"
[ -n "${WINEPREFIX:-}" ] || fail "WINEPREFIX is not set"
unset WINEPATH
c_drive=$WINEPREFIX/drive_c
install_dir="$c_drive/Program Files/Varnel"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
settings_key='HKCU\Software\Varnel\Varnel'

shortcuts() {
  find "$c_drive/ProgramData/Microsoft/Windows/Start Menu" "$c_drive/users" \
    -path '*Start Menu*' -iname 'Varnel.lnk' 2>/dev/null
}
uninstall_entry() {
  "$wine" reg query "$uninstall_key" /s 2>/dev/null | tr -d '\r' | awk '
    /^HKEY_/ { key = $0 } /DisplayName/ && /Varnel/ { found = key } END { if (found) print found }'
}

# The display before any Wine program: the desktop process that the first one
# starts keeps the display it found for every program after it.
start_display
trap 'stop_display; "$wineserver" -k 2>/dev/null' EXIT

# A setting of the user's, as the app would have left it.
"$wine" reg add "$settings_key" /v auto_sort_frequency /d weekly /f >/dev/null 2>&1
rm -rf "$install_dir"

echo "-- silent install" >&2
"$wine" "$installer" /S || fail "the installer ended with status $?"
"$wineserver" -w
for file in bin/varnel.exe bin/Qt6Core.dll bin/Qt6Quick.dll bin/platforms/qwindows.dll \
            bin/qml/QtQuick/Controls/Material/qmldir Uninstall.exe; do
  [ -f "$install_dir/$file" ] || fail "not installed: $file"
done
note "installed into C:\\Program Files\\Varnel: $(find "$install_dir" -type f | wc -l) files"
shortcut=$(shortcuts | head -n 1)
[ -n "$shortcut" ] || fail "no Start-menu shortcut"
note "Start-menu shortcut: ${shortcut#"$c_drive"/}"
grep -aq 'varnel.exe' "$shortcut" || fail "the shortcut does not start varnel.exe"
entry=$(uninstall_entry)
[ -n "$entry" ] || fail "no uninstall entry in the registry"
note "uninstall entry: $entry"
for name in DisplayName DisplayVersion Publisher DisplayIcon UninstallString; do
  value=$(registry_value "$entry" "$name")
  [ -n "$value" ] || fail "the uninstall entry has no $name"
  note "  $name = $value"
done
[ "$(registry_value "$entry" DisplayVersion)" = "$(basename "$installer" | sed -E 's/^varnel-(.*)-win64\.exe$/\1/')" ] ||
  fail "the uninstall entry's version is not the installer's"

echo "-- the installed app starts" >&2
(cd "$install_dir/bin" && exec "$wine" varnel.exe) >/dev/null 2>&1 &
app_pid=$!
wait_for_window Varnel 90 >/dev/null || fail "the installed varnel.exe opened no window"
sleep 2
close_app "$app_pid"
note "its window opened and closed"

echo "-- silent uninstall" >&2
"$wine" "$install_dir/Uninstall.exe" /S || fail "the uninstaller ended with status $?"
# The uninstaller runs from a copy of itself in the temporary folder: wait for it.
"$wineserver" -w
[ ! -e "$install_dir/bin/varnel.exe" ] || fail "varnel.exe is still installed"
leftovers=$(find "$install_dir" -type f 2>/dev/null | head -n 5 || true)
[ -z "$leftovers" ] || fail "files left behind: $leftovers"
[ -z "$(shortcuts)" ] || fail "the Start-menu shortcut is still there"
[ -z "$(uninstall_entry)" ] || fail "the uninstall entry is still in the registry"
[ "$(registry_value "$settings_key" auto_sort_frequency)" = "weekly" ] || fail "the user's settings were removed"
note "files, shortcut and uninstall entry gone; the user's settings are left"
echo "PASS: the installer installs, starts and uninstalls" >&2
