#!/usr/bin/env bash
# The notes of a release, written to standard output: the items of
# CHANGELOG.md's newest entry, and a warning for every .deb among the given
# packages whose Maintainer is still the placeholder (an address in the
# reserved .invalid domain, which no mail reaches). The warning also goes to
# standard error as a GitHub annotation, so that the run shows it.
# Usage: scripts/release-notes.sh [PACKAGE...]
set -euo pipefail
changelog=$(dirname "$0")/../CHANGELOG.md

notes=$(awk '/^## / { if (seen) exit; seen = 1; next } seen' "$changelog")
[ -n "$(tr -d '[:space:]' <<<"$notes")" ] || { echo "release-notes: CHANGELOG.md's newest entry is empty" >&2; exit 1; }
printf '%s\n' "$notes"

placeholders=()
for package in "$@"; do
  case $package in *.deb) ;; *) continue ;; esac
  maintainer=$(dpkg-deb --field "$package" Maintainer) || { echo "release-notes: cannot read $package" >&2; exit 1; }
  case $maintainer in
    *.invalid\>)
      placeholders+=("$(basename "$package")") placeholder=$maintainer
      echo "::warning title=Placeholder Maintainer::$(basename "$package") names the placeholder Maintainer $maintainer: set the repository variable DEB_MAINTAINER" >&2
      ;;
  esac
done
if [ ${#placeholders[@]} -gt 0 ]; then
  printf '\n**Note:** the Debian packages (%s) name no real maintainer yet (the placeholder %s, which no mail reaches); please report problems in the project'"'"'s issue tracker.\n' \
    "${placeholders[*]}" "$placeholder"
fi
