#!/usr/bin/env bash
# Builds varnel-uia.exe, the UI Automation client of the Windows check, with
# mingw-w64 into OUTPUT-DIR and prints its path. Needs mingw-w64 12 or later
# (Debian 13's): Debian 12's headers lack the client interfaces.
# Usage: build_client.sh OUTPUT-DIR
set -euo pipefail
out=$1
source_dir=$(cd "$(dirname "$0")" && pwd)
compiler=x86_64-w64-mingw32-g++-posix
headers=/usr/x86_64-w64-mingw32/include/uiautomationclient.h
grep -qs 'IUIAutomation5' "$headers" ||
  { echo "build_client: $headers has no IUIAutomation5: mingw-w64 12 or later is needed" >&2; exit 1; }
mkdir -p "$out"
if ! { cmake -G Ninja -S "$source_dir" -B "$out" -DCMAKE_SYSTEM_NAME=Windows \
         -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_BUILD_TYPE=Release &&
       cmake --build "$out"; } >"$out/build.log" 2>&1; then
  cat "$out/build.log" >&2
  exit 1
fi
echo "$out/varnel-uia.exe"
