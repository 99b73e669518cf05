#!/usr/bin/env bash
# The inside half of trixie_run (scripts/trixie.sh), run as root in a mount
# namespace of its own: binds the given folders and the system's /proc, /sys
# and /dev into the tree, then runs the command there by chroot. The mounts
# belong to the namespace and end with it.
# Usage: trixie-enter.sh TREE BINDS WORKDIR CMD...
#   BINDS: lines of "host-path:path-in-tree"
set -euo pipefail
tree=$1 binds=$2 workdir=$3
shift 3

mount --make-rprivate /
mount -t proc proc "$tree/proc"
mount --rbind /sys "$tree/sys"
mount --rbind /dev "$tree/dev"
# This machine's /tmp: X servers inside and outside pick their display by
# the lock files there (their sockets are shared in any case), and test
# sessions that must take turns (Orca's) lock a file there.
mount --rbind /tmp "$tree/tmp"
while IFS=: read -r from to; do
  [ -n "$from" ] || continue
  mkdir -p "$tree$to"
  mount --bind "$from" "$tree$to"
done <<<"$binds"

# In the folder the caller was in when the tree has it, else at the root.
exec chroot "$tree" /bin/sh -c 'cd "$1" 2>/dev/null || cd /; shift; exec "$@"' sh "$workdir" "$@"
