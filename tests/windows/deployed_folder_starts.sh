#!/usr/bin/env bash
# The folder that `cmake --install` makes runs on a Windows machine without
# Qt: a copy of it, started in a fresh Wine prefix with nothing else on its
# DLL path, opens its window without a word from the QML engine or a missing
# DLL.
# Usage: deployed_folder_starts.sh DEPLOYED-BIN-FOLDER WORK-FOLDER
set -euo pipefail
deployed=$(realpath "$1")
work=$2
source "$(dirname "$0")/wine_desktop.sh"
rm -rf "$work"
mkdir -p "$work"
work=$(realpath "$work")
cp -r "$deployed" "$work/Varnel"

export WINEPREFIX=$work/prefix
unset WINEPATH
note "a fresh prefix: $WINEPREFIX"
# The display first: the desktop process that wineboot starts keeps the
# display it found for every program after it.
start_display
trap 'stop_display; "$wineserver" -k 2>/dev/null; rm -rf "$work/prefix"' EXIT
"$wine" wineboot -i >/dev/null 2>&1 || fail "wineboot could not make a fresh prefix"
log=$work/varnel.log
(cd "$work/Varnel" && WINEQT_FORCE_STDERR_LOGGING=1 exec "$wine" varnel.exe) >"$log" 2>&1 &
app_pid=$!
if ! window=$(wait_for_window Varnel 90); then
  cat "$log" >&2
  fail "the deployed varnel.exe opened no window"
fi
sleep 3
close_app "$app_pid"
# Harmless under Wine: its DPI calls are not implemented.
if grep -v -e 'DpiAwareness' -e 'NonClientDpiScaling' "$log" | grep -Eiq 'qml|qrc:/|plugin|cannot load|failed to load'; then
  cat "$log" >&2
  fail "the deployed app reported a missing part"
fi
note "window $window opened and closed; nothing reported missing"
echo "PASS: the deployed folder starts in a fresh prefix" >&2
