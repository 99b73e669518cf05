#!/usr/bin/env bash
# Installs what Varnel needs on a fresh Debian 12 or 13 machine (the packages
# have the same names on both), then configures and builds.
# Usage: scripts/setup.sh [build-dir]   (default: build)
#        scripts/setup.sh --packages    (the Debian packages, one a line)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-base-private-dev qt6-declarative-dev qt6-declarative-dev-tools
  qt6-declarative-private-dev
  qt6-qpa-plugins qcoro-qt6-dev
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
  qml6-module-qtquick-templates qml6-module-qtquick-window qml6-module-qtqml-workerscript
  qml6-module-qtqml-models qml6-module-qttest qml6-module-qtquick-shapes
  fonts-material-design-icons-iconfont
  libgl1-mesa-dri xvfb xauth libx11-dev x11-utils
  # FAT32 and exFAT volumes made from an image file and mounted through FUSE,
  # for the tests of moves on file systems without RENAME_NOREPLACE and links
  fuse3 fusefat exfat-fuse dosfstools exfatprogs
  # a small FUSE volume made for the tests, whose inode numbers differ between
  # a file's descriptor and its path, as on network volumes
  libfuse3-dev
  # A real screen reader for the accessibility test: Orca with its speech
  # server and voice, the accessibility bus, a private D-Bus session and the
  # keyboard driven from a script
  orca speech-dispatcher speech-dispatcher-espeak-ng espeak-ng at-spi2-core dbus dbus-x11 xdotool
)

if [ "${1:-}" = --packages ]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi
install_missing "${packages[@]}"

build_dir="${1:-build}"
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build_dir"
