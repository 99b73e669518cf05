# A Debian 13 (trixie) tree for building and testing Varnel on today's Debian
# beside this Debian 12 machine: Qt 6.8.2, mingw-w64 12 and Wine 10 live there.
# Sourced, never run: `source scripts/trixie.sh` (after scripts/lib.sh).
#
#   trixie_ensure            makes the tree unless it is finished
#   trixie_install PKG...    installs those packages the tree lacks
#   trixie_run CMD...        runs CMD inside the tree, in the current folder
#
# The tree lies outside the checkout, in ${VARNEL_TRIXIE_TREE:-~/.cache/varnel-trixie}.
# It is made with mmdebstrap from the Debian mirror this machine's apt sources
# already name, and counts as finished only once its stamp is written, the last
# step; a half-made one (killed midway) is thrown away and made again.
# trixie_run enters it in a mount namespace of its own and chroot: the checkout,
# its git folder, ../shared beside it and the Windows Qt cache are bound in at the
# same paths, with /proc, /sys and /dev; every mount ends with the command, so
# nothing stays mounted on this machine.

trixie_tree=${VARNEL_TRIXIE_TREE:-${XDG_CACHE_HOME:-$HOME/.cache}/varnel-trixie}
# Raised whenever the tree's base changes, so that an older tree is made again.
trixie_tree_recipe=1
trixie_checkout=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# The Debian archive this machine installs from: the first apt source that
# serves bookworm itself (not its security or updates suites).
trixie_mirror() {
  local mirror
  mirror=$(
    {
      grep -hs '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list |
        awk '$3 == "bookworm" { print $2 }'
      awk 'BEGIN { RS = ""; FS = "\n" }
           /(^|\n)Suites:[^\n]*[ \t]bookworm([ \t\n]|$)/ {
             for (i = 1; i <= NF; i++) if ($i ~ /^URIs:/) { sub(/^URIs:[ \t]*/, "", $i); split($i, u, /[ \t]+/); print u[1] }
           }' /etc/apt/sources.list.d/*.sources 2>/dev/null
    } | grep -v -- '-security' | head -n 1
  )
  [ -n "$mirror" ] || { echo "trixie: no Debian mirror in this machine's apt sources" >&2; return 1; }
  echo "$mirror"
}

trixie_ensure() {
  local stamp=$trixie_tree/.varnel-tree-recipe-$trixie_tree_recipe
  [ -e "$stamp" ] && return 0
  install_missing mmdebstrap
  mkdir -p "$(dirname "$trixie_tree")"
  (
    flock 9
    [ -e "$stamp" ] && exit 0
    local mirror
    mirror=$(trixie_mirror)
    printf '== making the Debian 13 tree in %s from %s\n' "$trixie_tree" "$mirror" >&2
    as_root rm -rf "$trixie_tree"
    as_root mmdebstrap --variant=apt --include=ca-certificates,locales-all \
      --aptopt='Acquire::Retries "3"' \
      trixie "$trixie_tree" "deb $mirror trixie main" "deb $mirror trixie-updates main"
    # Source packages too, for the Windows Qt built from Debian's own sources
    printf 'deb-src %s trixie main\n' "$mirror" | as_root tee "$trixie_tree/etc/apt/sources.list.d/trixie-src.list" >/dev/null
    as_root touch "$stamp"
  ) 9>"$trixie_tree.lock"
}

trixie_install() {
  trixie_ensure
  local missing=() p
  for p in "$@"; do
    as_root chroot "$trixie_tree" dpkg-query -W -f='${Status}' "$p" 2>/dev/null |
      grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  printf '== installing into the Debian 13 tree: %s\n' "${missing[*]}" >&2
  (
    flock 9
    trixie_run apt-get -o DPkg::Lock::Timeout=600 update
    trixie_run env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 \
      install -y --no-install-recommends "${missing[@]}"
  ) 9>"$trixie_tree.lock"
}

# The folders bound into the tree at their own paths: "host-path:path-in-tree".
trixie_binds() {
  local git_dir shared cache
  echo "$trixie_checkout:$trixie_checkout"
  git_dir=$(git -C "$trixie_checkout" rev-parse --path-format=absolute --git-common-dir 2>/dev/null) &&
    case $git_dir in "$trixie_checkout"/*) ;; *) echo "$git_dir:$git_dir" ;; esac
  shared=$(dirname "$trixie_checkout")/shared
  [ -d "$shared" ] && echo "$(realpath "$shared"):$shared"
  cache=${VARNEL_WINCROSS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/varnel-wincross}
  mkdir -p "$cache" && echo "$cache:$cache"
  local extra
  for extra in ${VARNEL_TRIXIE_BINDS:-}; do echo "$extra:$extra"; done
}

trixie_run() {
  trixie_ensure
  as_root cp /etc/resolv.conf "$trixie_tree/etc/resolv.conf"
  local binds
  binds=$(trixie_binds)
  # Only what a build needs crosses into the tree: the Varnel, Qt and Wine
  # settings of the caller (and how many compilers it allows), not this
  # machine's PATH or tool set-up.
  local keep=() name
  while IFS= read -r name; do keep+=("$name=${!name}"); done < <(
    compgen -e | grep -E '^(VARNEL_|QT_|WINE|DISPLAY$|TERM$|CI$|SOURCE_DATE_EPOCH$|CMAKE_BUILD_PARALLEL_LEVEL$)' || true)
  as_root unshare --mount --propagation private -- \
    bash "$trixie_checkout/scripts/trixie-enter.sh" "$trixie_tree" "$binds" "$PWD" \
    env -i HOME=/root LANG=C.UTF-8 PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    "${keep[@]}" "$@"
}
