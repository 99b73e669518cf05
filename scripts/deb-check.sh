#!/usr/bin/env bash
# Makes Varnel's .deb from a build, for the Debian release it runs on (its
# name says which: varnel_0.1.0-1~deb12_amd64.deb), checks it with that
# release's packaging tools (lintian --pedantic: no hint at all besides the
# package's justified overrides; appstreamcli --pedantic and
# desktop-file-validate on its metainfo and desktop entry; man on its manual
# page) and what a maintainer checks by hand (the exact Qt it was built
# with among its dependencies, no RUNPATH, a homepage), installs it with
# apt-get, starts the installed app in a virtual X server (its window must
# open and close cleanly), then removes the package again.
# Needs root (or sudo) for apt-get; scripts/test.sh runs it, on Debian 12
# and inside the Debian 13 tree (scripts/trixie-check.sh).
# Usage: scripts/deb-check.sh [build-dir]   (default: build; after scripts/setup.sh)
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/lib.sh
fail() { echo "deb-check: FAIL: $*" >&2; exit 1; }

build=$(realpath -m "${1:-build}")
[ -x "$build/src/ui/varnel" ] && [ -x "$build/tests/ui/close_window" ] || fail "$build/ has no app: run scripts/setup.sh ${1:-build} first"
if dpkg-query -W -f='${Status}' varnel 2>/dev/null | grep -q "install ok installed"; then
  fail "a varnel package is already installed on this machine; remove it first (apt-get remove varnel)"
fi

install_missing lintian appstream desktop-file-utils man-db xvfb xauth x11-utils xdotool binutils

app_id=$(sed -n 's/^set(VARNEL_APP_ID \(.*\))$/\1/p' CMakeLists.txt)
[ -n "$app_id" ] || fail "CMakeLists.txt sets no VARNEL_APP_ID"
rm -rf "$build/packages"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$build/packages" >/dev/null
deb=$(find "$build/packages" -maxdepth 1 -name 'varnel_*.deb' | head -n 1)
[ -n "$deb" ] || fail "cpack made no .deb"
echo "== $(basename "$deb")"
dpkg -I "$deb"

# The file and its version name the release it is for.
release=$(. /etc/os-release && echo "$VERSION_ID")
[[ $(basename "$deb") == varnel_*-*~deb${release}_amd64.deb ]] ||
  fail "$(basename "$deb") does not say it is for Debian $release (~deb$release)"
# The exact Qt it was built with: it uses Qt's private API, whose ABI
# changes with every Qt version.
depends=$(dpkg-deb --field "$deb" Depends)
qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev | sed 's/[+-].*//')
for module in base declarative; do
  grep -Eq "qt6-$module(-private)?-abi \(= $qt_version\)" <<<"$depends" ||
    fail "the .deb does not depend on Qt $module's ABI (qt6-$module-abi or qt6-$module-private-abi (= $qt_version))"
done
[ -n "$(dpkg-deb --field "$deb" Homepage)" ] || fail "the .deb names no Homepage"

# Debian's own judgement of the package, pedantic hints included: every hint
# fails, besides those the package overrides, each with its reason.
# (lintian says it should not run as root; the package is only read.)
lintian_report=$(lintian --pedantic --display-info --display-experimental "$deb" 2>&1 |
  grep -v 'running with root privileges' || true)
echo "-- lintian $(dpkg-query -W -f='${Version}' lintian) --pedantic: ${lintian_report:-nothing to report}"
! grep -q '^[EWIPX]: ' <<<"$lintian_report" || fail "lintian reports hints"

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
# (--no-net: the screenshots' addresses are the repository's, which a test
# machine may not reach.)
appstream_report=$(appstreamcli validate --pedantic --no-net "$metainfo" 2>&1) ||
  { echo "$appstream_report"; fail "appstreamcli finds the metainfo invalid"; }
echo "-- appstreamcli $(appstreamcli --version | sed 's/.*: //') validate --pedantic:"
sed 's/^/   /' <<<"$appstream_report"
! grep -q '^[EW]: ' <<<"$appstream_report" || fail "appstreamcli warns about the metainfo"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
  fail "the metainfo does not launch $app_id.desktop"
grep -q '<screenshot type="default">' "$metainfo" || fail "the metainfo shows no screenshot"
! readelf -d /usr/bin/varnel | grep -E '\((RPATH|RUNPATH)\)' || fail "/usr/bin/varnel has a RUNPATH"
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
tests/ui/app_starts_under_xvfb.sh /usr/bin/varnel "$build/tests/ui/close_window"

apt_get remove -y varnel >/dev/null
trap - EXIT
[ ! -e /usr/bin/varnel ] || fail "/usr/bin/varnel is still there after apt-get remove"
! dpkg-query -W -f='${Status}' varnel 2>/dev/null | grep -q "install ok installed" || fail "varnel is still installed"
echo "PASS: lintian, appstreamcli, desktop-file-validate and man find nothing wrong; the .deb installs, its app starts and closes cleanly, and it removes again"
