#!/usr/bin/env bash
# Makes Varnel's .deb from the build in build/, installs it on this machine
# with apt-get, starts the installed app in a virtual X server (its window
# must open and close cleanly), then removes the package again.
# Needs root (or sudo) for apt-get; scripts/test.sh runs it.
# Usage: scripts/deb-check.sh   (after scripts/setup.sh build)
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/lib.sh
fail() { echo "deb-check: FAIL: $*" >&2; exit 1; }

[ -x build/src/ui/varnel ] && [ -x build/tests/ui/close_window ] || fail "build/ has no app: run scripts/setup.sh build first"
if dpkg-query -W -f='${Status}' varnel 2>/dev/null | grep -q "install ok installed"; then
  fail "a varnel package is already installed on this machine; remove it first (apt-get remove varnel)"
fi

rm -rf build/packages
cpack --config build/CPackConfig.cmake -G DEB -B build/packages >/dev/null
deb=$(find "$PWD/build/packages" -maxdepth 1 -name 'varnel_*.deb' | head -n 1)
[ -n "$deb" ] || fail "cpack made no .deb"
echo "== $(basename "$deb")"
dpkg-deb --field "$deb" Package Version Architecture Depends

trap 'apt_get remove -y varnel >/dev/null 2>&1 || true' EXIT
apt_get install -y "$deb" >/dev/null

# What a desktop needs to list and show the app.
for file in /usr/bin/varnel /usr/share/applications/varnel.desktop \
            /usr/share/icons/hicolor/{16x16,24x24,32x32,48x48,64x64,128x128,256x256}/apps/varnel.png; do
  dpkg -L varnel | grep -qx "$file" || fail "the package does not install $file"
  [ -e "$file" ] || fail "$file is missing after the install"
done
grep -qx 'Exec=varnel' /usr/share/applications/varnel.desktop || fail "the .desktop entry does not start varnel"
grep -qx 'Icon=varnel' /usr/share/applications/varnel.desktop || fail "the .desktop entry names no icon"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate /usr/share/applications/varnel.desktop || fail "the .desktop entry is not valid"
fi

# The installed app, not the one in build/: its window opens and closes cleanly.
tests/ui/app_starts_under_xvfb.sh /usr/bin/varnel build/tests/ui/close_window

apt_get remove -y varnel >/dev/null
trap - EXIT
[ ! -e /usr/bin/varnel ] || fail "/usr/bin/varnel is still there after apt-get remove"
! dpkg-query -W -f='${Status}' varnel 2>/dev/null | grep -q "install ok installed" || fail "varnel is still installed"
echo "PASS: the .deb installs, its app starts and closes cleanly, and it removes again"
