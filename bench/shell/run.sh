#!/usr/bin/env bash
# Shell benchmarks: asset lookup vs bare Brotli decode, start to first paint, RSS.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${QUILLARY_BUILD_DIR:-${BUILD_DIR:-build}}
mkdir -p bench/out

"$BUILD_DIR/shell/quillary_asset_bench" --benchmark_min_time=1 --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true --benchmark_format=json > bench/out/shell-assets.json
node -e '
const r = require("./bench/out/shell-assets.json").benchmarks.filter((b) => b.aggregate_name === "median");
const t = (n) => r.find((b) => b.run_name === n).real_time;
const resolve = t("ResolveScriptBundle"), bare = t("BareBrotliDecode");
console.log(`resolveAsset(script bundle): ${resolve.toFixed(0)} us, bare Brotli decode: ${bare.toFixed(0)} us, ratio ${(bare / resolve).toFixed(3)} (goal >= 0.95)`);
'

xvfb-run -a -s "-screen 0 1920x1080x24" node bench/shell/start.mjs "$BUILD_DIR/shell/quillary-bench-shell" 5 \
  | tee bench/out/shell-start.json
