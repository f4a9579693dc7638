#!/usr/bin/env bash
# Updater micro-benchmarks; figures go to bench/out/updater.txt.
set -euo pipefail
cd "$(dirname "$0")/../.."
bin="${QUILLARY_BUILD_DIR:-build}/shell/updater/quillary_updater_bench"
if [ ! -x "$bin" ]; then
  echo "updater bench: $bin not built (Google Benchmark missing?)" >&2
  exit 0
fi
"$bin" --benchmark_min_time=0.2 | tee bench/out/updater.txt
