#!/usr/bin/env bash
# The release's notes (scripts/release-notes.sh) with two .debs, one naming
# the placeholder Maintainer and one a real one: the notes are CHANGELOG.md's
# newest entry, warn about the placeholder's package only, and the run gets
# a GitHub warning for it; with real Maintainers only, no warning at all.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
fail() { echo "release notes test: FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

make_deb() {  # name maintainer
  mkdir -p "$work/$1/DEBIAN"
  printf 'Package: varnel\nVersion: 0.1.0-1\nArchitecture: amd64\nMaintainer: %s\nDescription: test\n' "$2" \
    >"$work/$1/DEBIAN/control"
  dpkg-deb --build "$work/$1" "$work/$1.deb" >/dev/null
}
make_deb varnel_0.1.0-1~deb12_amd64 "The Varnel developers <maintainers@varnel.invalid>"
make_deb varnel_0.1.0-1~deb13_amd64 "Jane Doe <jane@example.org>"
touch "$work/varnel-0.1.0-win64.zip"

"$source_dir/scripts/release-notes.sh" "$work"/*.deb "$work/varnel-0.1.0-win64.zip" >"$work/notes.md" 2>"$work/run.log"
entry=$(awk '/^## / { if (seen) exit; seen = 1; next } seen' "$source_dir/CHANGELOG.md" | grep -m1 '^- ')
grep -qxF -- "$entry" "$work/notes.md" || fail "the notes lack CHANGELOG.md's newest entry"
grep -q '^\*\*Note:\*\* the Debian packages (varnel_0.1.0-1~deb12_amd64.deb) name no real maintainer' "$work/notes.md" ||
  { cat "$work/notes.md"; fail "the notes do not warn about the placeholder's package alone"; }
grep -q '^::warning title=Placeholder Maintainer::varnel_0.1.0-1~deb12_amd64.deb ' "$work/run.log" ||
  { cat "$work/run.log"; fail "the run shows no warning for the placeholder"; }
[ "$(grep -c '^::warning' "$work/run.log")" -eq 1 ] || { cat "$work/run.log"; fail "a warning for a real Maintainer"; }

"$source_dir/scripts/release-notes.sh" "$work/varnel_0.1.0-1~deb13_amd64.deb" >"$work/notes.md" 2>"$work/run.log"
! grep -q 'Placeholder Maintainer\|no real maintainer' "$work/notes.md" "$work/run.log" || fail "a warning though every Maintainer is real"
echo "-- the notes warn about the placeholder Maintainer's package, and only about it"
