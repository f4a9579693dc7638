#!/usr/bin/env bash
# Window figures: the desktop window over the real client, signed in to a
# local backend, beside a minimal WebKitGTK window, all in one run under Xvfb
# (software rendering). Needs the client build's backend address free.
# Raw output goes to bench/out/raw/window.json, the figures to bench/out/window.json.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${QUILLARY_BUILD_DIR:-${BUILD_DIR:-build}}
mkdir -p bench/out/raw
xvfb-run -a -s "-screen 0 1920x1080x24" node bench/window/window.mjs "$BUILD_DIR/shell/quillary-bench-shell" \
  "$BUILD_DIR/shell/quillary-minimal-window" "$BUILD_DIR/backend/quillary-backend" "${QUILLARY_BENCH_RUNS:-5}" \
  | tee bench/out/raw/window.json
