#!/usr/bin/env bash
# Varnel on Debian 13 (trixie), built and tested there as on Debian 12: in the
# Debian 13 tree beside this machine (scripts/trixie.sh), with its Qt 6.8.2,
# Orca 48 and at-spi2-core, into build-trixie/.
#   tree    makes the tree unless it is there, and installs what the build,
#           its tests and the .deb check need (the same package names as on
#           Debian 12)
#   build   configures and builds
#   tests   the Linux tests, the Orca journey included
#   deb     the .deb check (scripts/deb-check.sh) in the tree: its lintian,
#           appstreamcli, desktop-file-validate and man; installed, started
#           and removed there
#   not-yet prints the tests not run on Debian 13 yet, as a ctest pattern
#           (the release workflow's Debian 13 job leaves out the same)
# Usage: scripts/trixie-check.sh [tree] [build] [tests] [deb]   (default: all)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
source scripts/trixie.sh

build_dir=build-trixie
stages=("$@")
[ ${#stages[@]} -gt 0 ] || stages=(tree build tests deb)

# Tests that fail on Debian 13 and are not run there until they are mended
# (a regular expression of ctest names; VARNEL_TRIXIE_NOT_YET= runs them all):
#   orca_journey     every status result is heard once and the preview
#                    list counts its 20 rows, but Orca 48's "read status
#                    bar" passes over the status item: it skips a status
#                    bar's static texts, and Qt has no label role to give it
not_yet_on_trixie=${VARNEL_TRIXIE_NOT_YET-^(orca_journey)\$}

for stage in "${stages[@]}"; do
  case $stage in
    tree)
      # Through trixie_install, which takes turns with the tree's other
      # users; setup.sh then finds nothing missing.
      mapfile -t packages < <(scripts/setup.sh --packages)
      trixie_install "${packages[@]}" lintian appstream desktop-file-utils man-db x11-utils binutils
      ;;
    build)
      trixie_run scripts/setup.sh "$build_dir"
      ;;
    tests)
      exclude=()
      if [ -n "$not_yet_on_trixie" ]; then
        echo "trixie-check: NOT RUN on Debian 13: $not_yet_on_trixie" >&2
        exclude=(-E "$not_yet_on_trixie")
      fi
      trixie_run env QT_QPA_PLATFORM=offscreen ctest --test-dir "$build_dir" --output-on-failure "${exclude[@]}"
      ;;
    deb)
      trixie_run scripts/deb-check.sh "$build_dir"
      ;;
    not-yet)
      printf '%s\n' "$not_yet_on_trixie"
      ;;
    *)
      echo "trixie-check: no stage $stage (tree, build, tests, deb)" >&2
      exit 2
      ;;
  esac
done
