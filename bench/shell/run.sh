#!/usr/bin/env bash
# Shell benchmarks: asset lookup vs bare Brotli decode, start to first paint, RSS.
# Raw output goes to bench/out/raw/, the figures to bench/out/shell.json.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${QUILLARY_BUILD_DIR:-${BUILD_DIR:-build}}
mkdir -p bench/out/raw

"$BUILD_DIR/shell/quillary_asset_bench" --benchmark_min_time=1 --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true --benchmark_format=json > bench/out/raw/shell-assets.json

xvfb-run -a -s "-screen 0 1920x1080x24" node bench/shell/start.mjs "$BUILD_DIR/shell/quillary-bench-shell" 5 \
  | tee bench/out/raw/shell-start.json

node bench/shell/figures.mjs bench/out/raw/shell-assets.json bench/out/raw/shell-start.json
