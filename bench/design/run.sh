#!/usr/bin/env bash
# Compressed size (Brotli, quality 11, as the asset table stores it) of the
# client's style sheet, pictures and script in dist/; goal: the whole client
# under 600 KB. Figures go to bench/out/design.txt.
set -euo pipefail
cd "$(dirname "$0")/../.."
[ -f dist/index.html ] || { echo "dist/ is missing: build the client first (make client)" >&2; exit 1; }
mkdir -p bench/out
node bench/design/sizes.mjs dist | tee bench/out/design.txt
