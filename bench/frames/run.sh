#!/usr/bin/env bash
# Framing sketches of a 200-scene storyboard drawn in Chromium; goal under 1 s.
# Figures go to bench/out/frames.txt.
set -euo pipefail
cd "$(dirname "$0")/../.."
mkdir -p bench/out
node bench/frames/bench.mjs | tee bench/out/frames.txt
