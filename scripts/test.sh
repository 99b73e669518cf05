#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the Linux tests; the
# app and its tests as Windows programs under Wine, with its deployed folder,
# its real window and its installer; the .deb's install-start-remove check;
# then the Linux build, tests and .deb check again on Debian 13, in a tree
# of it beside this Debian 12 machine.
set -euo pipefail
cd "$(dirname "$0")/.."

stage_start=$SECONDS
stage_done() {
  printf '== %s: %d min %02d s\n' "$1" $(( (SECONDS - stage_start) / 60 )) $(( (SECONDS - stage_start) % 60 ))
  stage_start=$SECONDS
}

scripts/setup.sh build
stage_done "Linux build"
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure
stage_done "Linux tests"
scripts/windows-check.sh
stage_done "Windows check"
# The release's signer, on a key held in a (software) token, and its notes.
tests/release/codesign_pkcs11.sh build-wincross/deploy/bin/varnel.exe
tests/release/release_notes.sh
stage_done "release tools"
scripts/deb-check.sh
stage_done ".deb check"
# The same on Debian 13, in its tree beside this machine (scripts/trixie.sh).
scripts/trixie-check.sh tree
stage_done "Debian 13 tree"
scripts/trixie-check.sh build
stage_done "Debian 13 build"
scripts/trixie-check.sh tests
stage_done "Debian 13 tests"
scripts/trixie-check.sh deb
stage_done "Debian 13 .deb check"
printf '== every stage passed in %d min %02d s\n' $(( SECONDS / 60 )) $(( SECONDS % 60 ))
