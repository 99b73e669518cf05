#!/usr/bin/env bash
# Builds Varnel and runs its benchmark at N = 10,000 and 100,000 files,
# headless and with the window, and at 1,000,000 files headless with one
# round; then prints the tables of docs/performance.md. Each
# run's full report is kept in build-bench/.
# Usage: scripts/bench.sh [SIZES...]   (default: 10000 100000 1000000; about
# 25 minutes on an idle machine; needs ~8 GB free in /tmp at 1,000,000 files)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build-bench

sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10000 100000 1000000)

rows=()
for n in "${sizes[@]}"; do
  # Small runs last a tenth of a second, where the disk's hiccups weigh
  # most: more rounds steady their medians. A million files take minutes
  # per round, and the window adds nothing there that 100,000 do not show.
  if [ "$n" -le 10000 ]; then rounds=9; modes=(headless window)
  elif [ "$n" -le 100000 ]; then rounds=5; modes=(headless window)
  else rounds=1; modes=(headless); fi
  for mode in "${modes[@]}"; do
    args=(--files "$n" --rounds "$rounds")
    [ "$mode" = window ] && args+=(--window)
    log="build-bench/bench-$n-$mode.log"
    QT_QPA_PLATFORM=offscreen build-bench/bench/varnel_bench "${args[@]}" | tee "$log"
    # "| scan | 56 ms | 33 ms | 32 ms | 33 ms | 0.58 | 0.99 | 1.00 | ..."
    #   -> "0.58 / 0.99 / 1.00 (56 · 33 · 32 → 33 ms)"
    phase() { awk -F'|' -v p="$1" '$2 ~ "^ "p" " { for (i = 3; i <= 9; ++i) { gsub(/ ms/, "", $i); gsub(/ /, "", $i) }
      printf "%s / %s / %s (%s · %s · %s → %s ms)", $7, $8, $9, $3, $4, $5, $6 }' "$log"; }
    last=$(tail -n 1 "$log")
    value() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<"$last"; }
    load=$(sed -n 's/^load average at start: \([^ ]*\).*/\1/p' "$log")
    rows+=("| $n | $rounds | $mode | $(phase scan) | $(phase sort) | $(phase unsort) | $(value stall_ms) ms | $(value bytes_per_file) B | $load |")
  done
done

echo
echo "| N | rounds | mode | scan | sort | unsort (with its scan) | longest UI stall | peak memory per file | load |"
echo "|---:|---:|---|---:|---:|---:|---:|---:|---:|"
printf '%s\n' "${rows[@]}"
