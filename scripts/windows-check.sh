#!/usr/bin/env bash
# Varnel as a Windows program: builds the app (varnel.exe), the engine's and
# the window's test programs for 64-bit Windows with mingw-w64 and runs them
# under Wine; makes the folder that `cmake --install` gives and starts it in a
# fresh Wine prefix; drives the real window from the keyboard (choose a
# folder in the Windows folder dialog, sort, unsort, auto-sort settings in
# the registry); starts it after a kill and beside a hung one, and on screens
# of 1366 x 768 and 1920 x 1080 at 150 %; makes the ZIP and the NSIS
# installer and takes the installer through per-user and all-users installs,
# an upgrade from an earlier version, refusals while Varnel runs and the
# uninstall, then clicks through its pages to Finish with "Start Varnel".
# Exits non-zero if any step fails.
#
# Usage: scripts/windows-check.sh [--prepare]
#   --prepare   only install the tools and fill the cache, build and run nothing
# With VARNEL_SIGN_COMMAND set (the release's signer), the packages it makes
# and tests are signed as they are packed.
#
# Everything runs inside the Debian 13 tree of scripts/trixie.sh, with its
# mingw-w64, Qt host tools, Wine 10 and NSIS: started on the host, the script
# makes the tree if needed, installs what is missing in it and runs itself
# there. The first run on a machine cross-builds Qt 6.8.2 (qtbase and
# qtdeclarative from Debian 13's sources) and QCoro (see
# scripts/windows-qt.sh). They go to a cache outside the checkout, named by
# what it holds, with a Wine prefix beside them:
#   ${VARNEL_WINCROSS_CACHE:-~/.cache/varnel-wincross}/qt-6.8.2-base-declarative-qcoro-0.12.0-recipe3/
#   ${VARNEL_WINCROSS_CACHE:-~/.cache/varnel-wincross}/wineprefix-wine10/
# A cache entry counts as finished only once its stamp file is written, which
# is the last step; a half-built one (killed mid-build) is thrown away and rebuilt.
# The project is built into build-wincross/ inside the checkout: the deployed
# folder in build-wincross/deploy/, the ZIP and the installer in
# build-wincross/packages/, screenshots of the real window in
# build-wincross/screenshots/, every test program's report in
# build-wincross/wine-tests.log.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
source "$source_dir/scripts/lib.sh"

# What the check needs inside the tree.
tree_packages=(
  g++-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64-x86-64
  wine64 cmake ninja-build dpkg-dev patch perl
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools qt6-shader-baker qt6-shadertools-dev
  git xz-utils xxd nsis xvfb xauth xdotool imagemagick x11-utils fonts-dejavu-core
)
if ! grep -qs '^VERSION_CODENAME=trixie$' /etc/os-release; then
  source "$source_dir/scripts/trixie.sh"
  trixie_ensure
  trixie_install "${tree_packages[@]}"
  # The tree sees the cache at the host's path (trixie_run binds it there).
  export VARNEL_WINCROSS_CACHE=${VARNEL_WINCROSS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/varnel-wincross}
  status=0
  trixie_run "$source_dir/scripts/windows-check.sh" "$@" || status=$?
  exit "$status"
fi

# The Qt of the Windows release's vcpkg baseline (vcpkg.json) and of Debian
# 13's host tools: move all three together (docs/windows-check.md).
qt_version=6.8.2
qcoro_version=0.12.0
cache_root=${VARNEL_WINCROSS_CACHE:-$HOME/.cache/varnel-wincross}
# The cache entry is named by what it holds; scripts/windows-qt.sh lists the
# modules. The recipe's number goes up whenever that script builds a different
# Qt, so that a cache of the earlier recipe is not taken for this one.
qt_recipe=3
qt_prefix=$cache_root/qt-$qt_version-base-declarative-qcoro-$qcoro_version-recipe$qt_recipe
wine_prefix=$cache_root/wineprefix-wine10
build_dir=$source_dir/build-wincross
wine=/usr/lib/wine/wine64          # the 64-bit loader itself, whatever wine on PATH points to
jobs=${VARNEL_WINCROSS_JOBS:-$(build_jobs)}

log() { printf '== %s\n' "$*" >&2; }
die() { printf 'windows-check: %s\n' "$*" >&2; exit 1; }

source "$source_dir/scripts/windows-qt.sh"

# --- tools --------------------------------------------------------------------

ensure_packages() {
  install_missing "${tree_packages[@]}"
  [ -x "$wine" ] || die "$wine is missing after installing wine64"
  local host_qt
  host_qt=$(sed -n 's/^set(PACKAGE_VERSION "\(.*\)")/\1/p' /usr/lib/x86_64-linux-gnu/cmake/Qt6/Qt6ConfigVersionImpl.cmake 2>/dev/null || true)
  [ "$host_qt" = "$qt_version" ] ||
    die "the tree's Qt is '${host_qt:-missing}', but cross-building Qt $qt_version needs the host tools of exactly that version"
}

# A private Wine prefix, so the user's own ~/.wine is never touched. It is
# set up as Windows 10 and 11 are: their interface font, Segoe UI, is the
# system's message, menu and status font (Wine's own is "MS Shell Dlg"). Wine
# has none of Windows' fonts, so Segoe UI and the faces of Wine's own dialogs
# are replaced by a sans face of Debian's; screenshots then look as on
# Windows instead of falling back to a serif face.
prefix_version=2   # raise when what the prefix is given changes
# LOGFONTW: 9 points at 96 dpi, normal weight, "Segoe UI".
segoe_ui_logfont=f4ffffff0000000000000000000000009001000000000001000000005300650067006f006500200055004900$(printf %096d 0)
ensure_wine_prefix() {
  local stamp=$wine_prefix/.finished
  [ "$(cat "$stamp" 2>/dev/null)" = "$prefix_version" ] && return 0
  log "creating the Wine prefix $wine_prefix"
  rm -rf "$wine_prefix"
  mkdir -p "$wine_prefix"
  local reg=("$wine" reg add)
  # "failed to open syswow64\rundll32.exe" is harmless: there is no 32-bit Wine.
  WINEPREFIX=$wine_prefix WINEDEBUG=-all "$wine" wineboot -i >/dev/null 2>&1 9>&- ||
    die "wineboot could not create $wine_prefix"
  local face font
  for font in MessageFont MenuFont StatusFont; do
    WINEPREFIX=$wine_prefix WINEDEBUG=-all "${reg[@]}" 'HKCU\Control Panel\Desktop\WindowMetrics' \
      /v "$font" /t REG_BINARY /d "$segoe_ui_logfont" /f >/dev/null 2>&1 9>&- || die "cannot set the prefix's $font"
  done
  for face in "Segoe UI" "Tahoma" "MS Shell Dlg" "MS Shell Dlg 2"; do
    WINEPREFIX=$wine_prefix WINEDEBUG=-all "${reg[@]}" 'HKCU\Software\Wine\Fonts\Replacements' \
      /v "$face" /d "DejaVu Sans" /f >/dev/null 2>&1 9>&- || die "cannot set Wine's font replacements"
  done
  WINEPREFIX=$wine_prefix /usr/lib/wine/wineserver -w 9>&-
  echo "$prefix_version" >"$stamp"
}

# The app and every test program, built with that Qt. CTest runs each test
# program through scripts/wine-run.sh, the build's emulator.
build_for_windows() {
  log "building varnel.exe and its tests for Windows into $build_dir"
  "$qt_prefix/bin/qt-cmake" -G Ninja -S "$source_dir" -B "$build_dir" \
    -DCMAKE_BUILD_TYPE=Release \
    -DQT_CHAINLOAD_TOOLCHAIN_FILE="$qt_prefix/mingw-w64-x86_64.cmake" \
    -DVARNEL_SIGN_COMMAND="${VARNEL_SIGN_COMMAND:-}" \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$source_dir/scripts/wine-run.sh;$wine_prefix;$qt_prefix/bin" \
    >"$build_dir.configure.log" 2>&1 || { cat "$build_dir.configure.log"; die "configuring the Windows build failed"; }
  rm -f "$build_dir.configure.log"
  cmake --build "$build_dir" --parallel "$jobs"
}

run_under_wine() {
  # A spare drive letter mapped to an empty folder, for the drive-root test.
  local spare_folder
  spare_folder=$(mktemp -d)
  ln -sfn "$spare_folder" "$wine_prefix/dosdevices/r:"
  # A chosen folder on C: whose Images folder is a link to a folder on
  # another file system (tmpfs), for the copy across volumes.
  local linked=$wine_prefix/drive_c/varnel-linked-test other_volume
  other_volume=$(mktemp -d -p /dev/shm varnel-other-volume-XXXXXX)
  rm -rf "$linked"
  mkdir -p "$linked"
  ln -s "$other_volume" "$linked/Images"
  log "running the test programs under Wine (drive R: is $spare_folder; C:\\varnel-linked-test\\Images is on /dev/shm)"
  local status=0
  # Every program's full report goes to the log; the terminal gets the part
  # below.
  VARNEL_TEST_SPARE_DRIVE=R: VARNEL_TEST_LINKED_FOLDER='C:\varnel-linked-test' ctest --test-dir "$build_dir" -V \
    --output-log "$build_dir/wine-tests.log" 9>&- >/dev/null || status=$?
  rm -f "$wine_prefix/dosdevices/r:"
  rm -rf "$spare_folder" "$linked" "$other_volume"
  WINEPREFIX=$wine_prefix /usr/lib/wine/wineserver -k 9>&- 2>/dev/null || true

  # Each program's totals and every case skipped or failed with its reason;
  # the Windows programs' reports in full; CTest's summary.
  awk '
    /^[0-9]+: / {
      line = $0; sub(/^[0-9]+: /, "", line)
      if (line ~ /^\*+ Start testing of /) full = (line ~ /TestWindows/)
      if (line ~ /^\*+ Finished testing of /) { if (full) print "  " line; full = 0; next }
      if (full || line ~ /^(\*+ Start testing|Totals:|SKIP|FAIL!|   Actual|   Expected|   Loc:)/) print "  " line
      next
    }
    /tests passed/ { summary = 1 }
    summary { print }
  ' "$build_dir/wine-tests.log" >&2 || true
  return "$status"
}

# For the installer's upgrade test: this version's installer with one file
# more, which the later version no longer ships, and a later version (minor
# number plus one) built from the same source. Both are compressed with zlib,
# several times faster to make than the shipped installer's LZMA.
make_upgrade_installers() {
  local upgrade=$build_dir/upgrade version later
  rm -rf "$upgrade"
  mkdir -p "$upgrade/retired/bin"
  echo "shipped by the earlier version only" >"$upgrade/retired/bin/retired-in-later-versions.txt"
  # The earlier installer goes through the signing steps with a stand-in for
  # signtool that only writes down each file it is given.
  printf '#!/bin/sh\nprintf "%%s\\n" "$1" >>"%s"\n' "$upgrade/signed.txt" >"$upgrade/sign.sh"
  chmod +x "$upgrade/sign.sh"
  (cd "$build_dir" && cpack -G NSIS -B "$upgrade/earlier" -D CPACK_NSIS_COMPRESSOR=zlib \
    -D "CPACK_INSTALLED_DIRECTORIES=$upgrade/retired;/" -D "CPACK_VARNEL_SIGN_COMMAND=$upgrade/sign.sh") \
    >>"$build_dir/cpack.log" 2>&1 || return 1
  check_signing_steps "$upgrade/signed.txt" "$upgrade/earlier" || return 1
  version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build_dir/CPackConfig.cmake")
  later=$(printf '%s' "$version" | awk -F. '{ printf "%d.%d.0", $1, $2 + 1 }')
  log "building the later version $later for the upgrade"
  cmake -B "$build_dir" -DVARNEL_VERSION_FOR_UPGRADE_TEST="$later" >/dev/null &&
    cmake --build "$build_dir" --parallel "$jobs" >/dev/null &&
    (cd "$build_dir" && cpack -G NSIS -B "$upgrade/later" -D CPACK_NSIS_COMPRESSOR=zlib) \
      >>"$build_dir/cpack.log" 2>&1 || return 1
  # Back to this version for the next build.
  cmake -B "$build_dir" -UVARNEL_VERSION_FOR_UPGRADE_TEST >/dev/null
}

# With a signing command, every program and DLL of the folder is signed
# before it is packed, the uninstaller before it goes into the installer,
# and the installer last.
check_signing_steps() {  # signed-list cpack-folder
  local signed=$1 staged="$2/_CPack_Packages/win64/NSIS" file count
  for file in bin/varnel.exe bin/Qt6Core.dll bin/platforms/qwindows.dll; do
    grep -qx "$staged/varnel-[^/]*-win64/$file" "$signed" || { log "not signed before packing: $file"; return 1; }
  done
  count=$(grep -c "^$staged/varnel-[^/]*-win64/" "$signed")
  # makensis writes the uninstaller to a temporary file outside the folder,
  # signs it there and packs it; the installer comes last.
  grep -v "^$staged/" "$signed" | grep -q . || { log "the uninstaller was not signed"; return 1; }
  [ "$(grep -vc "^$staged/" "$signed")" -eq 1 ] || { log "unexpected files signed: $(cat "$signed")"; return 1; }
  tail -n 1 "$signed" | grep -qx "$staged/varnel-[^/]*-win64\.exe" || { log "the installer was not signed last"; return 1; }
  log "signing steps: $count programs and DLLs, the uninstaller ($(grep -v "^$staged/" "$signed")), then the installer"
}

mkdir -p "$cache_root"
# Two checks on one machine share the Qt and the Wine prefix, one at a time
# (a check of an earlier recipe, with its own prefix, does not wait). Every Wine
# program below is started with `9>&-`: Wine leaves its wineserver running in
# the background, and without that it would inherit the lock and hold it
# after this script ends.
exec 9>"$wine_prefix.lock"
flock 9

ensure_packages
ensure_qt_for_windows
ensure_wine_prefix
[ "${1:-}" = "--prepare" ] && exit 0

build_for_windows
run_under_wine || die "Windows check FAILED: see the reports above and $build_dir/wine-tests.log"
log "the test programs passed under Wine (full reports: $build_dir/wine-tests.log)"

log "deploying: cmake --install into $build_dir/deploy"
rm -rf "$build_dir/deploy"
cmake --install "$build_dir" --prefix "$build_dir/deploy" >/dev/null
scratch=$(mktemp -d "$cache_root/run.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
tests/windows/deployed_folder_starts.sh "$build_dir/deploy/bin" "$scratch/deployed" 9>&- ||
  die "Windows check FAILED: the deployed folder did not start in a fresh prefix"

log "starting after a kill, beside an old lock and beside a Varnel that does not answer"
WINEPREFIX=$wine_prefix tests/windows/start_after_kill.sh "$build_dir/deploy/bin" "$scratch/start-after-kill" 9>&- ||
  die "Windows check FAILED: a start after a kill or beside a hung Varnel"

log "the window fits a 1366 x 768 screen at 96 dpi and a 1920 x 1080 screen at 144 dpi"
WINEPREFIX=$wine_prefix tests/windows/window_fits_screen.sh "$build_dir/deploy/bin" "$scratch/fits" \
  "$build_dir/screenshots" 9>&- ||
  die "Windows check FAILED: the window does not fit the screen (screenshots in $build_dir/screenshots)"

# Inside the Debian 13 tree (Wine 10, mingw-w64 12) every step of the driven
# window is also read through UI Automation by varnel-uia; Wine 8 serves none.
if grep -qs '^VERSION_CODENAME=trixie$' /etc/os-release; then
  log "building varnel-uia, which reads the driven window through UI Automation"
  uia_client=$(tests/windows/uia/build_client.sh "$build_dir/uia") || die "Windows check FAILED: varnel-uia did not build"
  export VARNEL_UIA_CLIENT=$uia_client VARNEL_UIA_TRANSCRIPT=$build_dir/uia-transcript.txt
fi
log "driving the real window of the deployed varnel.exe"
WINEPREFIX=$wine_prefix tests/windows/drive_window.sh "$build_dir/deploy/bin" "$scratch/drive" \
  "$build_dir/screenshots" 9>&- || die "Windows check FAILED: the driven window (screenshots and the UI Automation transcript in $build_dir)"

log "packing the ZIP and the installer into $build_dir/packages"
rm -rf "$build_dir/packages"
(cd "$build_dir" && cpack -G "ZIP;NSIS" -B "$build_dir/packages" >"$build_dir/cpack.log" 2>&1) ||
  { tail -n 30 "$build_dir/cpack.log"; die "Windows check FAILED: CPack could not make the packages"; }
make_upgrade_installers || { tail -n 30 "$build_dir/cpack.log"; die "Windows check FAILED: the upgrade's installers"; }
log "the ZIP carries the licence and the notices beside varnel.exe"
zip_listing=$(cmake -E tar tf "$build_dir/packages"/varnel-*-win64.zip)
for file in bin/varnel.exe bin/LICENSE.txt bin/THIRD-PARTY-NOTICES.txt bin/licenses/LGPL-3.0.txt \
            bin/licenses/GPL-3.0.txt bin/licenses/QCoro-LICENSE.txt bin/licenses/Apache-2.0.txt \
            bin/licenses/Qt-qtbase-copyright.txt bin/licenses/GCC-runtime-copyright.txt; do
  grep -q "/$file\$" <<<"$zip_listing" || die "Windows check FAILED: the ZIP has no $file"
done
grep "/bin/LICENSE.txt$\|/bin/THIRD-PARTY-NOTICES.txt$\|/bin/licenses/" <<<"$zip_listing" | sed 's/^/   /' >&2
log "the installer: per user, for everyone, an upgrade, while Varnel runs, the uninstall"
# The folder that CPack packed into the later installer: the files it must install.
WINEPREFIX=$wine_prefix tests/windows/installer_round_trip.sh "$build_dir/packages"/varnel-*-win64.exe \
  "$build_dir/upgrade/earlier"/varnel-*-win64.exe "$build_dir/upgrade/later"/varnel-*-win64.exe \
  "$build_dir/upgrade/later"/_CPack_Packages/*/NSIS/varnel-*-win64 9>&- ||
  die "Windows check FAILED: the installer"
log "the installer's pages, for everyone, and Finish with \"Start Varnel\""
WINEPREFIX=$wine_prefix tests/windows/installer_starts_app.sh "$build_dir/packages"/varnel-*-win64.exe \
  "$build_dir/screenshots" 9>&- || die "Windows check FAILED: the installer's pages and its Start Varnel"
rm -rf "$scratch"
log "Windows check passed"
