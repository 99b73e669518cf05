# The Qt that Varnel's Windows check builds against: Qt 6.8.2 (qtbase and
# qtdeclarative), the version the Windows release's vcpkg baseline builds, and
# QCoro for 64-bit Windows, cross-built with Debian 13's mingw-w64 and Qt host
# tools inside the Debian 13 tree (scripts/trixie.sh). Sourced by
# scripts/windows-check.sh inside that tree, which sets: qt_version,
# qcoro_version, qt_prefix, cache_root, jobs, and the helpers log, die,
# apt_get.
#
# Only what the app and its tests load is built: Core, Concurrent, Gui (with
# the Windows and offscreen platform plugins), OpenGL, Network (the local
# socket between two starts), Test; Qml, QmlModels, QmlMeta, WorkerScript,
# Quick, Layouts, Shapes, Quick Controls (Templates, Impl, the Basic and
# Material styles) and QuickTest. No Widgets: on Windows the app asks the
# platform plugin for its folder dialog.
#
# Each part's ninja log is kept in $qt_prefix/build-times/, where the time of
# every step can be read after the build.

# The Debian 13 source packages, by exact version: apt checks each download
# against the archive's signed index.
qtbase_debian_version=6.8.2+dfsg-9+deb13u2
qtdeclarative_debian_version=6.8.2+dfsg-7
qcoro_debian_version=0.12.0-1+deb13u1

# The Debian archive that the tree's own apt sources name (its first "deb"
# entry), for the deb-src entry below.
debian_archive_uri() {
  local uri
  uri=$(awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { print $i; exit } }' \
    /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null | head -n 1)
  [ -n "$uri" ] || uri=$(awk '/^URIs:/ { print $2; exit }' /etc/apt/sources.list.d/*.sources 2>/dev/null)
  [ -n "$uri" ] || die "cannot find the Debian archive in the tree's apt sources"
  printf '%s\n' "$uri"
}

# Debian 13's sources of the same Qt as its host tools, and QCoro's. Only
# qt6-base is served whole; of qt6-declarative and qcoro the archive serves
# the upstream tarball but answers 404 for the .dsc, so those are fetched with
# --download-only (apt still checks each tarball against the signed Sources
# index) and the failure that follows is forgiven once the tarball is there.
fetch_sources() {  # work-dir
  local work=$1
  if ! grep -qsE '^deb-src .* trixie main' /etc/apt/sources.list /etc/apt/sources.list.d/*.list; then
    log "adding a deb-src entry for trixie main to the tree's apt sources"
    echo "deb-src $(debian_archive_uri) trixie main" >/etc/apt/sources.list.d/varnel-trixie-src.list
  fi
  apt_get update >/dev/null

  log "downloading the qt6-base, qt6-declarative and qcoro sources"
  (cd "$work" && apt-get source "qt6-base=$qtbase_debian_version" >"$work/qtbase-source.log" 2>&1) ||
    { tail -n 20 "$work/qtbase-source.log"; die "apt-get source qt6-base=$qtbase_debian_version failed"; }
  (cd "$work" && apt-get source --download-only "qt6-declarative=$qtdeclarative_debian_version" >/dev/null 2>&1) || true
  (cd "$work" && apt-get source --download-only "qcoro=$qcoro_debian_version" >/dev/null 2>&1) || true
  local tarball
  for tarball in "qt6-declarative_$qt_version+dfsg.orig.tar.xz" "qcoro_$qcoro_version.orig.tar.gz"; do
    [ -f "$work/$tarball" ] || die "could not download $tarball (got: $(ls "$work"))"
    tar xf "$work/$tarball" -C "$work"
  done
  [ -d "$(qtbase_source_dir "$work")" ] || die "unexpected layout of the qt6-base source"
  [ -d "$(qtdeclarative_source_dir "$work")" ] || die "unexpected layout of the qt6-declarative source"
  [ -d "$work/qcoro-$qcoro_version" ] || die "unexpected layout of the qcoro source"
}

qtbase_source_dir() {  # work-dir
  echo "$1/qt6-base-$qt_version+dfsg"
}

qtdeclarative_source_dir() {  # work-dir
  echo "$1/qtdeclarative-everywhere-src-$qt_version"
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

# Steps that shorten the build and mend what a mingw build without Direct2D
# trips over in Debian's qt6-base source.
prepare_qtbase_source() {  # source-dir
  local src=$1 file
  # GCC optimization: -O1 instead of -O2 (and of -O3 for Core and Gui). The
  # programs run under Wine, untimed; the build is a quarter shorter.
  file=$src/cmake/QtCompilerOptimization.cmake
  grep -q 'set(QT_CFLAGS_OPTIMIZE "-O2")' "$file" && grep -q 'set(QT_CFLAGS_OPTIMIZE_FULL "-O3")' "$file" ||
    die "unexpected optimization defaults in $file"
  sed -i -e 's/set(QT_CFLAGS_OPTIMIZE "-O2")/set(QT_CFLAGS_OPTIMIZE "-O1")/' \
    -e 's/set(QT_CFLAGS_OPTIMIZE_FULL "-O3")/set(QT_CFLAGS_OPTIMIZE_FULL "-O1")/' "$file"
  # With Direct2D off, Gui compiles neither the DirectWrite font database nor
  # the font file loader, but the Windows plugin still includes the one and
  # the base font database still holds (and destroys) the other.
  file=$src/src/plugins/platforms/windows/qwindowsintegration.cpp
  grep -q '^#if QT_CONFIG(directwrite3)$' "$file" || die "unexpected $file"
  sed -i 's/^#if QT_CONFIG(directwrite3)$/#if QT_CONFIG(directwrite3) \&\& QT_CONFIG(direct2d)/' "$file"
  mend_font_file_loader "$src/src/gui/text/windows/qwindowsfontdatabasebase_p.h" \
    'mutable std::unique_ptr<QCustomFontFileLoader> m_fontFileLoader;'
  mend_font_file_loader "$src/src/gui/text/windows/qwindowsfontdatabasebase.cpp" \
    'm_fontFileLoader.reset(nullptr);'
}

# Puts the `#if QT_CONFIG(directwrite)` just above LINE of FILE under
# Direct2D too, as the class the line names is.
mend_font_file_loader() {  # file line
  local file=$1 line=$2
  grep -B1 -F -- "$line" "$file" | head -n 1 | grep -qx '#if QT_CONFIG(directwrite)' ||
    die "unexpected $file: no '#if QT_CONFIG(directwrite)' above '$line'"
  LINE=$line perl -0pi -e 's/^#if QT_CONFIG\(directwrite\)\n(\s*\Q$ENV{LINE}\E)/#if QT_CONFIG(directwrite) && QT_CONFIG(direct2d)\n$1/m' "$file"
  grep -B1 -F -- "$line" "$file" | head -n 1 | grep -qx '#if QT_CONFIG(directwrite) && QT_CONFIG(direct2d)' ||
    die "could not mend $file"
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
  local work=$1 src
  src=$(qtdeclarative_source_dir "$work")
  # Parts the app does not load: the QtCore QML module, Qt Labs, Quick
  # Effects, Quick Dialogs, the native styles, test utilities, and the
  # libraries of host-only tools.
  skip_subdirectories "$src/src/CMakeLists.txt" core labs effects quickdialogs \
    quicknativestyle quicktestutils quickcontrolstestutils qmlcompiler qmldom
  skip_subdirectories "$src/src/plugins/CMakeLists.txt" qmllint
  # Apps are built for the target even in a cross build: none is needed.
  skip_subdirectories "$src/tools/CMakeLists.txt" qml qmlprofiler qmlpreview qmlscene qmltime \
    qmlplugindump qmleasing qmltestrunner qmljs
  # Only the Basic and Material styles. Qt's own QML files (the styles'
  # controls, QtTest's TestCase) are compiled when they load instead of ahead
  # of time into C++ (QT_QML_NO_CACHEGEN, for this build only: the app's own
  # QML is still compiled ahead of time): some 140 fewer C++ files.
  "$qt_prefix/bin/qt-cmake" -G Ninja -S "$src" -B "$work/build-qtdeclarative" \
    -DCMAKE_BUILD_TYPE=Release \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_qml_debug=OFF -DFEATURE_qml_jit=OFF -DFEATURE_quick_particles=OFF \
    -DFEATURE_qml_xmllistmodel=OFF -DFEATURE_quick_designer=OFF \
    -DFEATURE_quickcontrols2_fusion=OFF -DFEATURE_quickcontrols2_imagine=OFF \
    -DFEATURE_quickcontrols2_universal=OFF -DFEATURE_quickcontrols2_fluentwinui3=OFF \
    -DFEATURE_quickcontrols2_windows=OFF -DFEATURE_quickcontrols2_macos=OFF \
    -DFEATURE_quickcontrols2_ios=OFF \
    -DQT_QML_NO_CACHEGEN=ON \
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
  "$qt_prefix/bin/qt-cmake" -G Ninja -S "$work/qcoro-$qcoro_version" -B "$work/build-qcoro" \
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

  log "building Qt $qt_version (base, declarative) and QCoro $qcoro_version for Windows into $qt_prefix (first run only, about 25 min with 14 compilers)"
  local work started=$SECONDS
  rm -rf "$cache_root"/work.*
  [ -f "$qt_prefix/.qtbase-finished" ] || rm -rf "$qt_prefix"
  mkdir -p "$qt_prefix"
  work=$(mktemp -d "$cache_root/work.XXXXXX")
  fetch_sources "$work"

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
