#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the Linux tests, the
# engine's tests as Windows programs under Wine, and the .deb's
# install-start-remove check.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure
scripts/windows-check.sh
scripts/deb-check.sh
