#!/usr/bin/env bash
# Installs what is missing, builds, and starts Varnel.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build
app=build/src/ui/varnel
if [ ! -x "$app" ]; then
  echo "The engine is built; the window is not part of this build yet."
  exit 0
fi
exec "$app" "$@"
