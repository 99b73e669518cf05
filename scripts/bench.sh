#!/usr/bin/env bash
# Builds Varnel and runs its benchmark at N = 10,000 and 100,000 files,
# headless and with the window, then prints the table of the README's
# "Performance" section. Each run's full report is kept in build-bench/.
# Usage: scripts/bench.sh   (takes about ten minutes on an idle machine; needs ~1 GB free in /tmp)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build-bench

rows=()
for n in 10000 100000; do
  # Small runs last a tenth of a second, where the disk's hiccups weigh
  # most: more rounds steady their medians.
  if [ "$n" -le 10000 ]; then rounds=9; else rounds=5; fi
  for mode in headless window; do
    args=(--files "$n" --rounds "$rounds")
    [ "$mode" = window ] && args+=(--window)
    log="build-bench/bench-$n-$mode.log"
    QT_QPA_PLATFORM=offscreen build-bench/bench/varnel_bench "${args[@]}" | tee "$log"
    # "| scan | 38 ms | 54 ms | 1.43 | ..." -> "1.43 (38 → 54 ms)"
    phase() { awk -F'|' -v p="$1" '$2 ~ "^ "p" " { gsub(/ ms/, "", $3); gsub(/ ms/, "", $4);
      gsub(/ /, "", $3); gsub(/ /, "", $4); gsub(/ /, "", $5); printf "%s (%s → %s ms)", $5, $3, $4 }' "$log"; }
    last=$(tail -n 1 "$log")
    value() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<"$last"; }
    load=$(sed -n 's/^load average at start: \([^ ]*\).*/\1/p' "$log")
    rows+=("| $n | $mode | $(phase scan) | $(phase sort) | $(phase unsort) | $(value stall_ms) ms | $(value bytes_per_file) B | $load |")
  done
done

echo
echo "| N | mode | scan | sort | unsort (with its scan) | longest UI stall | peak memory per file | load |"
echo "|---:|---|---:|---:|---:|---:|---:|---:|"
printf '%s\n' "${rows[@]}"
