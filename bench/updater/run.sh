#!/usr/bin/env bash
# Updater micro-benchmarks; figures go to bench/out/updater.txt and
# bench/out/updater.json (CPU time per iteration).
set -euo pipefail
cd "$(dirname "$0")/../.."
bin="${QUILLARY_BUILD_DIR:-build}/shell/updater/quillary_updater_bench"
if [ ! -x "$bin" ]; then
  echo "updater bench: $bin not built (Google Benchmark missing?)" >&2
  exit 0
fi
mkdir -p bench/out
"$bin" --benchmark_min_time=0.2 --benchmark_color=false | tee bench/out/updater.txt
# Result lines: name, time, unit, CPU time, unit, iterations.
awk -v OFS='\t' '$3 ~ /^(ns|us|ms|s)$/ && $5 == $3 && $6 ~ /^[0-9]+$/ {
    unit = $5 == "us" ? "µs" : $5
    print $1, $4, unit, "", "CPU time per iteration"
  }' bench/out/updater.txt | node bench/lib/figures.mjs updater
