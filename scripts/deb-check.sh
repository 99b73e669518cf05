#!/usr/bin/env bash
# Makes Varnel's .deb from the build in build/, checks it with Debian's
# packaging tools (lintian: no error and no warning; appstreamcli and
# desktop-file-validate on its metainfo and desktop entry; man on its manual
# page), installs it on this machine with apt-get, starts the installed app in
# a virtual X server (its window must open and close cleanly), then removes
# the package again.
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

install_missing lintian appstream desktop-file-utils man-db xvfb xauth x11-utils xdotool

app_id=$(sed -n 's/^set(VARNEL_APP_ID \(.*\))$/\1/p' CMakeLists.txt)
[ -n "$app_id" ] || fail "CMakeLists.txt sets no VARNEL_APP_ID"
rm -rf build/packages
cpack --config build/CPackConfig.cmake -G DEB -B build/packages >/dev/null
deb=$(find "$PWD/build/packages" -maxdepth 1 -name 'varnel_*.deb' | head -n 1)
[ -n "$deb" ] || fail "cpack made no .deb"
echo "== $(basename "$deb")"
dpkg-deb --field "$deb" Package Version Architecture Maintainer Depends

# Debian's own judgement of the package: every error and warning fails.
# (lintian says it should not run as root; the package is only read.)
lintian_report=$(lintian --display-info "$deb" 2>&1 | grep -v 'running with root privileges' || true)
echo "-- lintian: ${lintian_report:-nothing to report}"
! grep -q '^[EW]: ' <<<"$lintian_report" || fail "lintian reports errors or warnings"

trap 'apt_get remove -y varnel >/dev/null 2>&1 || true' EXIT
apt_get install -y "$deb" >/dev/null

# What a desktop and a software centre need to list and show the app, and
# what a Debian user reads.
desktop_entry=/usr/share/applications/$app_id.desktop
metainfo=/usr/share/metainfo/$app_id.metainfo.xml
for file in /usr/bin/varnel "$desktop_entry" "$metainfo" \
            /usr/share/icons/hicolor/{16x16,24x24,32x32,48x48,64x64,128x128,256x256}/apps/varnel.png \
            /usr/share/man/man1/varnel.1.gz /usr/share/doc/varnel/copyright /usr/share/doc/varnel/changelog.Debian.gz; do
  dpkg -L varnel | grep -qx "$file" || fail "the package does not install $file"
  [ -e "$file" ] || fail "$file is missing after the install"
done
grep -qx 'Exec=varnel' "$desktop_entry" || fail "the .desktop entry does not start varnel"
grep -qx 'Icon=varnel' "$desktop_entry" || fail "the .desktop entry names no icon"
desktop-file-validate "$desktop_entry" || fail "the .desktop entry is not valid"
echo "-- desktop-file-validate: $(basename "$desktop_entry") is valid"
appstream_report=$(appstreamcli validate --no-net "$metainfo" 2>&1) ||
  { echo "$appstream_report"; fail "appstreamcli finds the metainfo invalid"; }
! grep -q '^[EW]: ' <<<"$appstream_report" || { echo "$appstream_report"; fail "appstreamcli warns about the metainfo"; }
echo "-- appstreamcli: $(tail -n 1 <<<"$appstream_report")"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
  fail "the metainfo does not launch $app_id.desktop"
manual_warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l /usr/share/man/man1/varnel.1.gz 2>&1 >/dev/null)
[ -z "$manual_warnings" ] || { echo "$manual_warnings"; fail "man warns about the manual page"; }
echo "-- man: varnel(1) shows without a warning"

# The desktop matches a window to its entry by the X11 window class (and on
# Wayland by the desktop-file name the app sets, which is the entry's name).
wm_class_of_app() {
  local home
  home=$(mktemp -d)
  QT_QPA_PLATFORM=xcb HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$home/run" \
    xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
      mkdir -m 700 -p "$XDG_RUNTIME_DIR"
      /usr/bin/varnel >/dev/null 2>&1 &
      for _ in $(seq 1 150); do
        id=$(xdotool search --onlyvisible --name "^Varnel\$" 2>/dev/null | head -n 1)
        [ -n "$id" ] && break
        sleep 0.2
      done
      [ -n "$id" ] && xprop -id "$id" WM_CLASS
      kill %1; wait'
  rm -rf "$home"
}
window_class=$(wm_class_of_app | sed -n 's/^WM_CLASS(STRING) = "[^"]*", "\([^"]*\)"$/\1/p')
[ -n "$window_class" ] || fail "the installed app's window has no WM_CLASS"
grep -qx "StartupWMClass=$window_class" "$desktop_entry" ||
  fail "the window's class $window_class is not the .desktop entry's StartupWMClass"
echo "-- the window's class $window_class is the .desktop entry's StartupWMClass"

# The installed app, not the one in build/: its window opens and closes cleanly.
tests/ui/app_starts_under_xvfb.sh /usr/bin/varnel build/tests/ui/close_window

apt_get remove -y varnel >/dev/null
trap - EXIT
[ ! -e /usr/bin/varnel ] || fail "/usr/bin/varnel is still there after apt-get remove"
! dpkg-query -W -f='${Status}' varnel 2>/dev/null | grep -q "install ok installed" || fail "varnel is still installed"
echo "PASS: lintian, appstreamcli, desktop-file-validate and man find nothing wrong; the .deb installs, its app starts and closes cleanly, and it removes again"
