#!/usr/bin/env bash
# Builds Varnel's engine and its engine test programs (those without a window)
# for 64-bit Windows with mingw-w64 and runs each one under Wine.
# Exits non-zero if any test program fails, or if anything cannot be built.
#
# Usage: scripts/windows-check.sh [--prepare]
#   --prepare   only install the tools and fill the cache, build and run nothing
#
# The first run on a machine installs mingw-w64 and Wine from Debian and
# cross-builds Qt's Core, Concurrent and Test modules and QCoro's core from
# Debian's sources (about 10 minutes on two cores). They go to a cache outside
# the checkout, keyed by their versions, with a Wine prefix beside them:
#   ${VARNEL_WINCROSS_CACHE:-~/.cache/varnel-wincross}/qt-6.4.2-qcoro-0.12.0/
#   ${VARNEL_WINCROSS_CACHE:-~/.cache/varnel-wincross}/wineprefix/
# A cache entry counts as finished only once its stamp file is written, which
# is the last step; a half-built one (killed mid-build) is thrown away and rebuilt.
# The project is built into build-wincross/ inside the checkout.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD

qt_version=6.4.2
qcoro_version=0.12.0
cache_root=${VARNEL_WINCROSS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/varnel-wincross}
qt_prefix=$cache_root/qt-$qt_version-qcoro-$qcoro_version
wine_prefix=$cache_root/wineprefix
build_dir=$source_dir/build-wincross
wine=/usr/lib/wine/wine64          # Debian 12 puts no wine64 on PATH
mingw_runtime_dirs="/usr/lib/gcc/x86_64-w64-mingw32/12-posix;/usr/x86_64-w64-mingw32/lib"
jobs=2

log() { printf '== %s\n' "$*" >&2; }
die() { printf 'windows-check: %s\n' "$*" >&2; exit 1; }

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

apt_get() {
  # Another apt run on the machine holds the lock for a while: wait for it.
  as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 "$@"
}

# --- tools --------------------------------------------------------------------

ensure_packages() {
  local packages=(
    g++-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64-x86-64
    wine64 cmake ninja-build dpkg-dev patch
    qt6-base-dev qt6-base-dev-tools
  )
  local missing=() p
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    log "installing ${missing[*]}"
    apt_get update
    apt_get install -y --no-install-recommends "${missing[@]}"
  fi
  [ -x "$wine" ] || die "$wine is missing after installing wine64"
  local host_qt
  host_qt=$(sed -n 's/^set(PACKAGE_VERSION "\(.*\)")/\1/p' /usr/lib/x86_64-linux-gnu/cmake/Qt6/Qt6ConfigVersionImpl.cmake 2>/dev/null || true)
  [ "$host_qt" = "$qt_version" ] ||
    die "the host's Qt is '${host_qt:-missing}', but cross-building Qt $qt_version needs the host tools of exactly that version"
}

# The URIs of the Debian archive this machine already uses (the entry that
# serves bookworm itself, not the security archive).
debian_archive_uris() {
  local uris
  uris=$(awk '
    /^[[:space:]]*$/ { if (deb && suite) { print uris; exit } deb = suite = 0; uris = ""; next }
    /^Types:/ && / deb( |$)/ { deb = 1 }
    /^URIs:/ { sub(/^URIs:[[:space:]]*/, ""); uris = $0 }
    /^Suites:/ && /(^|[ :])bookworm( |$)/ { suite = 1 }
    END { if (deb && suite) print uris }
  ' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
  if [ -z "$uris" ] && [ -f /etc/apt/sources.list ]; then
    uris=$(awk '$1 == "deb" && $3 == "bookworm" { print $2; exit }' /etc/apt/sources.list)
  fi
  [ -n "$uris" ] || die "cannot find the Debian archive for bookworm in apt's sources"
  printf '%s\n' "$uris"
}

write_deb_src_entry() {  # file suite
  as_root tee "$1" >/dev/null <<EOF
Types: deb-src
URIs: $(debian_archive_uris)
Suites: $2
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
}

bookworm_src=/etc/apt/sources.list.d/varnel-bookworm-src.sources
trixie_src=/etc/apt/sources.list.d/varnel-trixie-src-temporary.sources

# Debian's source packages: qt6-base from bookworm. Bookworm's qcoro source
# files are not served by the mirror (404), trixie's are, so a trixie deb-src
# entry is added just for that download and removed again right after.
fetch_sources() {  # work-dir
  local work=$1
  if ! grep -qs '^Types: deb-src' "$bookworm_src"; then
    log "adding a deb-src entry for bookworm main"
    write_deb_src_entry "$bookworm_src" bookworm
  fi
  apt_get update

  log "downloading the qt6-base source"
  (cd "$work" && apt-get source qt6-base >/dev/null)
  local qt_src
  qt_src=$(find "$work" -maxdepth 1 -type d -name "qt6-base-$qt_version*" | head -n 1)
  [ -n "$qt_src" ] || die "apt-get source qt6-base did not give Qt $qt_version"

  log "downloading the qcoro $qcoro_version source from trixie (temporary deb-src entry)"
  write_deb_src_entry "$trixie_src" trixie
  trap 'as_root rm -f "$trixie_src"' EXIT
  apt_get update
  mkdir -p "$work/qcoro"
  # The .dsc itself is not served either; apt still checks the tarballs'
  # hashes against the signed Sources index, so a non-zero exit is fine as
  # long as the tarball arrived.
  (cd "$work/qcoro" && apt-get source --download-only "qcoro/trixie" >/dev/null 2>&1) || true
  as_root rm -f "$trixie_src"
  trap - EXIT
  apt_get update
  local tarball=$work/qcoro/qcoro_$qcoro_version.orig.tar.gz
  [ -f "$tarball" ] || die "could not download qcoro_$qcoro_version.orig.tar.gz from trixie (got: $(ls "$work/qcoro"))"
  tar xzf "$tarball" -C "$work/qcoro"
  [ -d "$work/qcoro/qcoro-$qcoro_version" ] || die "unexpected layout in $tarball"
}

write_toolchain_file() {  # path
  cat >"$1" <<'EOF'
# 64-bit Windows with Debian's mingw-w64 (posix threads, needed by std::thread and Qt).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER   x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER  x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF
}

# Qt (Core, Concurrent, Test) and QCoro's core for Windows, built once per machine.
ensure_qt_for_windows() {
  local stamp=$qt_prefix/.finished
  [ -f "$stamp" ] && return 0

  log "building Qt $qt_version and QCoro $qcoro_version for Windows into $qt_prefix (first run only, ~10 min)"
  # Whatever a run that was stopped half-way left behind goes first.
  rm -rf "$qt_prefix" "$cache_root"/work.*
  mkdir -p "$qt_prefix"
  local work
  work=$(mktemp -d "$cache_root/work.XXXXXX")
  fetch_sources "$work"

  # Qt records the toolchain file's absolute path: keep it inside the prefix.
  local toolchain=$qt_prefix/mingw-w64-x86_64.cmake
  write_toolchain_file "$toolchain"

  local qt_src
  qt_src=$(find "$work" -maxdepth 1 -type d -name "qt6-base-$qt_version*" | head -n 1)
  # Only Core, Concurrent and Test; every third-party library is Qt's bundled
  # copy, so nothing of the Linux host ends up in the Windows build.
  cmake -G Ninja -S "$qt_src" -B "$work/build-qt" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$qt_prefix" \
    -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DBUILD_SHARED_LIBS=ON \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_gui=OFF -DFEATURE_widgets=OFF -DFEATURE_network=OFF -DFEATURE_sql=OFF \
    -DFEATURE_xml=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF \
    -DFEATURE_concurrent=ON -DFEATURE_testlib=ON \
    -DFEATURE_icu=OFF -DFEATURE_glib=OFF -DFEATURE_zstd=OFF -DFEATURE_pkg_config=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_doubleconversion=OFF \
    >"$work/qt-configure.log" 2>&1 || { tail -n 50 "$work/qt-configure.log"; die "Qt's configure failed (log: $work/qt-configure.log)"; }
  cmake --build "$work/build-qt" --parallel "$jobs" >"$work/qt-build.log" 2>&1 ||
    { tail -n 50 "$work/qt-build.log"; die "Qt's build failed (log: $work/qt-build.log)"; }
  cmake --install "$work/build-qt" >/dev/null

  "$qt_prefix/bin/qt-cmake" -G Ninja -S "$work/qcoro/qcoro-$qcoro_version" -B "$work/build-qcoro" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$qt_prefix" \
    -DUSE_QT_VERSION=6 -DBUILD_TESTING=OFF -DQCORO_BUILD_EXAMPLES=OFF \
    -DQCORO_WITH_QTDBUS=OFF -DQCORO_WITH_QTNETWORK=OFF -DQCORO_WITH_QTWEBSOCKETS=OFF \
    -DQCORO_WITH_QTQUICK=OFF -DQCORO_WITH_QML=OFF -DQCORO_WITH_QTTEST=ON \
    >"$work/qcoro-configure.log" 2>&1 || { tail -n 50 "$work/qcoro-configure.log"; die "QCoro's configure failed"; }
  cmake --build "$work/build-qcoro" --parallel "$jobs" >"$work/qcoro-build.log" 2>&1 ||
    { tail -n 50 "$work/qcoro-build.log"; die "QCoro's build failed"; }
  cmake --install "$work/build-qcoro" >/dev/null

  rm -rf "$work"
  date -u +%FT%TZ >"$stamp"   # last: only now does the cache count as finished
  log "Qt for Windows is ready"
}

# A private Wine prefix, so the user's own ~/.wine is never touched.
ensure_wine_prefix() {
  local stamp=$wine_prefix/.finished
  [ -f "$stamp" ] && return 0
  log "creating the Wine prefix $wine_prefix"
  rm -rf "$wine_prefix"
  mkdir -p "$wine_prefix"
  # "failed to open syswow64\rundll32.exe" is harmless: there is no 32-bit Wine.
  WINEPREFIX=$wine_prefix WINEDEBUG=-all "$wine" wineboot -i >/dev/null 2>&1 9>&- ||
    die "wineboot could not create $wine_prefix"
  WINEPREFIX=$wine_prefix /usr/lib/wine/wineserver -w 9>&-
  date -u +%FT%TZ >"$stamp"
}

# The engine and its engine tests, built with that Qt. CTest runs each test
# program through scripts/wine-run.sh, the build's emulator.
build_for_windows() {
  log "building the engine and its tests for Windows into $build_dir"
  "$qt_prefix/bin/qt-cmake" -G Ninja -S "$source_dir" -B "$build_dir" \
    -DCMAKE_BUILD_TYPE=Release -DVARNEL_ENGINE_ONLY=ON \
    -DQT_CHAINLOAD_TOOLCHAIN_FILE="$qt_prefix/mingw-w64-x86_64.cmake" \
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
  log "running the engine tests under Wine (drive R: is $spare_folder)"
  local status=0
  # Every program's full report goes to the log; the terminal gets the part
  # below.
  VARNEL_TEST_SPARE_DRIVE=R: ctest --test-dir "$build_dir" -V \
    --output-log "$build_dir/wine-tests.log" 9>&- >/dev/null || status=$?
  rm -f "$wine_prefix/dosdevices/r:"
  rm -rf "$spare_folder"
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

mkdir -p "$cache_root"
exec 9>"$cache_root/.lock"
flock 9   # two checks on one machine share the cache, one at a time

ensure_packages
ensure_qt_for_windows
ensure_wine_prefix
[ "${1:-}" = "--prepare" ] && exit 0

build_for_windows
if run_under_wine; then
  log "Windows check passed: every engine test program passed under Wine (full reports: $build_dir/wine-tests.log)"
else
  die "Windows check FAILED: see the reports above and $build_dir/wine-tests.log"
fi
