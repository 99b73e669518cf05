# The Qt that Varnel's Windows check builds against: Qt 6.4.2 (qtbase and
# qtdeclarative) and QCoro for 64-bit Windows, cross-built with mingw-w64.
# Sourced by scripts/windows-check.sh, which sets: qt_version, qcoro_version,
# qt_prefix, cache_root, source_dir, jobs, and the helpers log, die, as_root,
# apt_get.
#
# Only what the app and its tests load is built: Core, Concurrent, Gui (with
# the Windows and offscreen platform plugins), OpenGL, Network (the local
# socket between two starts), Test; Qml, QmlModels, WorkerScript, Quick,
# Layouts, Shapes, Quick Controls (Templates, Impl, the Basic and Material
# styles) and QuickTest. No Widgets: on Windows the app asks the platform
# plugin for its folder dialog.
#
# Each part's ninja log is kept in $qt_prefix/build-times/, where the time of
# every step can be read after the build.

qtdeclarative_tarball=qtdeclarative-$qt_version.tar.xz
qtdeclarative_sha256=e0e2223ab84c61b6f19d793d56587ab355f954d27b0b47022df7982723a15092
qtdeclarative_git=https://code.qt.io/qt/qtdeclarative.git
qtdeclarative_commit=1b58f30087eedf42f16572d8ae1d6a5b18f3d698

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

# qt6-base from bookworm's sources.
fetch_qtbase_source() {  # work-dir
  local work=$1
  if ! grep -qs '^Types: deb-src' "$bookworm_src"; then
    log "adding a deb-src entry for bookworm main"
    write_deb_src_entry "$bookworm_src" bookworm
  fi
  apt_get update

  log "downloading the qt6-base source"
  (cd "$work" && apt-get source qt6-base >/dev/null)
  [ -n "$(find "$work" -maxdepth 1 -type d -name "qt6-base-$qt_version*")" ] ||
    die "apt-get source qt6-base did not give Qt $qt_version"
}

# Bookworm's qcoro source files are not served by the mirror (404), trixie's
# are, so a trixie deb-src entry is added just for that download and removed
# again right after.
fetch_qcoro_source() {  # work-dir
  local work=$1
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

# Bookworm's qt6-declarative tarballs are not served (404) and trixie's 6.8
# does not match the 6.4.2 host tools. The upstream v6.4.2 source is kept in
# shared/vendor beside the checkout; elsewhere it is cloned by its tag. Either
# way it is checked: the tarball by its SHA-256, the clone by its commit id.
fetch_qtdeclarative() {  # work-dir
  local work=$1 vendored=$source_dir/../shared/vendor/$qtdeclarative_tarball
  if [ -f "$vendored" ]; then
    log "unpacking $qtdeclarative_tarball from shared/vendor"
    echo "$qtdeclarative_sha256  $vendored" | sha256sum --check --status ||
      die "$vendored does not have the expected SHA-256 $qtdeclarative_sha256"
    tar xJf "$vendored" -C "$work"
  else
    log "cloning qtdeclarative v$qt_version"
    git clone --quiet --depth 1 --branch "v$qt_version" "$qtdeclarative_git" "$work/qtdeclarative-$qt_version" ||
      die "cannot clone $qtdeclarative_git (no vendored $vendored either)"
    local commit
    commit=$(git -C "$work/qtdeclarative-$qt_version" rev-parse HEAD)
    [ "$commit" = "$qtdeclarative_commit" ] ||
      die "qtdeclarative v$qt_version is commit $commit, expected $qtdeclarative_commit"
  fi
  [ -d "$work/qtdeclarative-$qt_version" ] || die "unexpected layout of the qtdeclarative source"
}

# A part's ninja log, kept beside the Qt it built: every step's start and end.
keep_build_times() {  # build-dir part
  mkdir -p "$qt_prefix/build-times"
  cp "$1/.ninja_log" "$qt_prefix/build-times/$2.ninja_log"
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

# Comments out `add_subdirectory(NAME)` in FILE for each NAME, so that part of
# Qt is neither built nor installed. A NAME that is not found stops the build:
# the recipe must match the source it edits.
skip_subdirectories() {  # file name...
  local file=$1 name
  shift
  for name in "$@"; do
    grep -qE "^[[:space:]]*add_subdirectory\($name\)" "$file" ||
      die "no add_subdirectory($name) in $file"
    sed -i -E "s|^([[:space:]]*)add_subdirectory\($name\)|\1# skipped for Varnel: add_subdirectory($name)|" "$file"
  done
}

# Steps that shorten the build and mend the two faults of Debian's qt6-base
# source for a mingw build.
prepare_qtbase_source() {  # source-dir
  local src=$1 file
  # GCC optimization: -O1 instead of -O2 (and of -O3 for Core and Gui). The
  # programs run under Wine, untimed; the build is a quarter shorter.
  file=$src/cmake/QtCompilerOptimization.cmake
  grep -q 'set(QT_CFLAGS_OPTIMIZE "-O2")' "$file" && grep -q 'set(QT_CFLAGS_OPTIMIZE_FULL "-O3")' "$file" ||
    die "unexpected optimization defaults in $file"
  sed -i -e 's/set(QT_CFLAGS_OPTIMIZE "-O2")/set(QT_CFLAGS_OPTIMIZE "-O1")/' \
    -e 's/set(QT_CFLAGS_OPTIMIZE_FULL "-O3")/set(QT_CFLAGS_OPTIMIZE_FULL "-O1")/' "$file"
  # With Direct2D off, 6.4.2's Windows plugin still uses the DirectWrite font
  # database that Gui only compiles when Direct2D is on.
  file=$src/src/plugins/platforms/windows/qwindowsintegration.cpp
  grep -q '^#if QT_CONFIG(directwrite3)$' "$file" || die "unexpected $file"
  sed -i 's/^#if QT_CONFIG(directwrite3)$/#if QT_CONFIG(directwrite3) \&\& QT_CONFIG(direct2d)/' "$file"
}

# Configures qtbase into BUILD-DIR. Every third-party library is Qt's
# bundled copy, so nothing of the Linux host ends up in the Windows build.
# Tablet events are off because Debian's source leaves out the Wintab header
# they need; freetype stays on because the offscreen platform plugin is built
# only with it. Network is built for QLocalServer and QLocalSocket (a second
# Varnel hands over to the first), without TLS and without the plugins that
# Network would bring in (Schannel, TUIO touch).
configure_qtbase() {  # source-dir build-dir toolchain log
  cmake -G Ninja -S "$1" -B "$2" \
    -DCMAKE_TOOLCHAIN_FILE="$3" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$qt_prefix" \
    -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DBUILD_SHARED_LIBS=ON \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_concurrent=ON -DFEATURE_testlib=ON -DFEATURE_gui=ON -DFEATURE_widgets=OFF \
    -DFEATURE_network=ON -DFEATURE_ssl=OFF -DFEATURE_schannel=OFF -DFEATURE_tuiotouch=OFF -DFEATURE_sql=OFF -DFEATURE_xml=OFF -DFEATURE_dbus=OFF \
    -DFEATURE_printsupport=OFF -DFEATURE_vulkan=OFF -DFEATURE_direct2d=OFF \
    -DFEATURE_tabletevent=OFF -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF \
    -DFEATURE_icu=OFF -DFEATURE_glib=OFF -DFEATURE_zstd=OFF -DFEATURE_pkg_config=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_doubleconversion=OFF \
    -DFEATURE_system_png=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_freetype=OFF \
    >"$4" 2>&1 || { tail -n 50 "$4"; die "qtbase's configure failed (log: $4)"; }
}

qtbase_source_dir() {  # work-dir
  find "$1" -maxdepth 1 -type d -name "qt6-base-$qt_version*" | head -n 1
}

build_qtbase() {  # work-dir toolchain
  local work=$1 toolchain=$2 src
  src=$(qtbase_source_dir "$work")
  prepare_qtbase_source "$src"
  configure_qtbase "$src" "$work/build-qtbase" "$toolchain" "$work/qtbase-configure.log"
  cmake --build "$work/build-qtbase" --parallel "$jobs" >"$work/qtbase-build.log" 2>&1 ||
    { tail -n 50 "$work/qtbase-build.log"; die "qtbase's build failed (log: $work/qtbase-build.log)"; }
  cmake --install "$work/build-qtbase" >/dev/null
  keep_build_times "$work/build-qtbase" qtbase
}

build_qtdeclarative() {  # work-dir
  local work=$1 src=$1/qtdeclarative-$qt_version
  # Parts the app does not load: the QtCore QML module, Qt Labs, widgets
  # embedding, Quick Dialogs, the native styles, test utilities, and the
  # libraries of host-only tools.
  skip_subdirectories "$src/src/CMakeLists.txt" core labs quickwidgets quickdialogs2 \
    quicknativestyle quicktestutils quickcontrolstestutils qmlcompiler qmldom
  # Only the Basic and Material styles (the 6.4 feature switches leave these
  # folders in).
  skip_subdirectories "$src/src/quickcontrols2/CMakeLists.txt" fusion imagine universal windows
  skip_subdirectories "$src/src/plugins/CMakeLists.txt" qmllint
  # Qt's own QML files (the styles' controls, QtTest's TestCase) are compiled
  # when they load instead of ahead of time into C++: some 140 fewer C++
  # files to compile. The app's own QML is still compiled ahead of time: the
  # switch below is set for this build only.
  local macros=$src/src/qml/Qt6QmlMacros.cmake
  grep -q '^    if(arg_NO_CACHEGEN)$' "$macros" || die "unexpected $macros"
  sed -i 's/^    if(arg_NO_CACHEGEN)$/    if(arg_NO_CACHEGEN OR VARNEL_QT_QML_AT_LOAD)/' "$macros"
  # Apps are built for the target even in a cross build: none is needed.
  skip_subdirectories "$src/tools/CMakeLists.txt" qml qmlprofiler qmlpreview qmlscene qmltime \
    qmlplugindump qmleasing qmltestrunner qmljs
  "$qt_prefix/bin/qt-cmake" -G Ninja -S "$src" -B "$work/build-qtdeclarative" \
    -DCMAKE_BUILD_TYPE=Release \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_qml_debug=OFF -DFEATURE_qml_jit=OFF -DFEATURE_quick_particles=OFF \
    -DFEATURE_qml_xmllistmodel=OFF -DFEATURE_quick_designer=OFF \
    -DVARNEL_QT_QML_AT_LOAD=ON \
    >"$work/qtdeclarative-configure.log" 2>&1 ||
    { tail -n 50 "$work/qtdeclarative-configure.log"; die "qtdeclarative's configure failed (log: $work/qtdeclarative-configure.log)"; }
  # Without the host's shader baker, qtdeclarative leaves out Qt Quick without a word.
  grep -q 'Qt6Quick\.dll' "$work/build-qtdeclarative/build.ninja" ||
    die "qtdeclarative's configure left out Qt Quick (is qt6-shader-baker installed?)"
  cmake --build "$work/build-qtdeclarative" --parallel "$jobs" >"$work/qtdeclarative-build.log" 2>&1 ||
    { tail -n 50 "$work/qtdeclarative-build.log"; die "qtdeclarative's build failed (log: $work/qtdeclarative-build.log)"; }
  cmake --install "$work/build-qtdeclarative" >/dev/null
  keep_build_times "$work/build-qtdeclarative" qtdeclarative
}

build_qcoro() {  # work-dir
  local work=$1
  "$qt_prefix/bin/qt-cmake" -G Ninja -S "$work/qcoro/qcoro-$qcoro_version" -B "$work/build-qcoro" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$qt_prefix" \
    -DUSE_QT_VERSION=6 -DBUILD_TESTING=OFF -DQCORO_BUILD_EXAMPLES=OFF \
    -DQCORO_WITH_QTDBUS=OFF -DQCORO_WITH_QTNETWORK=OFF -DQCORO_WITH_QTWEBSOCKETS=OFF \
    -DQCORO_WITH_QTQUICK=OFF -DQCORO_WITH_QML=OFF -DQCORO_WITH_QTTEST=ON \
    >"$work/qcoro-configure.log" 2>&1 || { tail -n 50 "$work/qcoro-configure.log"; die "QCoro's configure failed"; }
  cmake --build "$work/build-qcoro" --parallel "$jobs" >"$work/qcoro-build.log" 2>&1 ||
    { tail -n 50 "$work/qcoro-build.log"; die "QCoro's build failed"; }
  cmake --install "$work/build-qcoro" >/dev/null
  keep_build_times "$work/build-qcoro" qcoro
}

# Qt and QCoro for Windows, built once per machine into $qt_prefix, part by
# part: each part's stamp is written when it is installed, so a run stopped
# half-way starts again at the part it was building, after throwing away that
# part's scratch folder.
# A ready-made entry of exactly this recipe, in ../shared/cache/ beside the
# checkout (or $VARNEL_WINCROSS_ARCHIVES), saves the hour of building: it is
# checked against its .sha256 and unpacked. Qt records its own path in its
# files, so it is taken only where it was made (the same $qt_prefix).
unpack_ready_made_qt() {
  local name archive_dir archive unpacked
  name=$(basename "$qt_prefix")
  archive_dir=${VARNEL_WINCROSS_ARCHIVES:-$source_dir/../shared/cache}
  archive=$archive_dir/$name.tar.xz
  [ -f "$archive" ] && [ -f "$archive.sha256" ] || return 1
  log "checking the ready-made Qt $archive"
  (cd "$archive_dir" && sha256sum --check --status "$name.tar.xz.sha256") ||
    { log "$archive does not match its .sha256: building instead"; return 1; }
  unpacked=$(mktemp -d "$cache_root/unpack.XXXXXX")
  tar -xJf "$archive" -C "$unpacked" || { rm -rf "$unpacked"; return 1; }
  if ! grep -qF "\"$qt_prefix/mingw-w64-x86_64.cmake\"" "$unpacked/$name/lib/cmake/Qt6/qt.toolchain.cmake" 2>/dev/null ||
     [ ! -f "$unpacked/$name/.finished" ]; then
    log "$archive was made for another place than $qt_prefix: building instead"
    rm -rf "$unpacked"
    return 1
  fi
  rm -rf "$qt_prefix"
  mv "$unpacked/$name" "$qt_prefix"
  rm -rf "$unpacked"
  log "Qt for Windows unpacked from $archive"
}

ensure_qt_for_windows() {
  local stamp=$qt_prefix/.finished
  [ -f "$stamp" ] && return 0
  unpack_ready_made_qt && return 0

  log "building Qt $qt_version (base, declarative) and QCoro $qcoro_version for Windows into $qt_prefix (first run only)"
  local work started=$SECONDS
  rm -rf "$cache_root"/work.*
  [ -f "$qt_prefix/.qtbase-finished" ] || rm -rf "$qt_prefix"
  mkdir -p "$qt_prefix"
  work=$(mktemp -d "$cache_root/work.XXXXXX")
  fetch_qtbase_source "$work"
  fetch_qcoro_source "$work"

  # Qt records the toolchain file's absolute path: keep it inside the prefix.
  local toolchain=$qt_prefix/mingw-w64-x86_64.cmake
  if [ ! -f "$qt_prefix/.qtbase-finished" ]; then
    write_toolchain_file "$toolchain"
    log "building qtbase"
    build_qtbase "$work" "$toolchain"
    touch "$qt_prefix/.qtbase-finished"
    log "qtbase done after $(( (SECONDS - started) / 60 )) min"
  fi
  if [ ! -f "$qt_prefix/.qtdeclarative-finished" ]; then
    fetch_qtdeclarative "$work"
    log "building qtdeclarative"
    build_qtdeclarative "$work"
    touch "$qt_prefix/.qtdeclarative-finished"
    log "qtdeclarative done after $(( (SECONDS - started) / 60 )) min"
  fi
  log "building QCoro"
  build_qcoro "$work"

  rm -rf "$work"
  date -u +%FT%TZ >"$stamp"   # last: only now does the cache count as finished
  log "Qt for Windows is ready after $(( (SECONDS - started) / 60 )) min"
}
