#!/usr/bin/env bash
# Production breakdown sheets of a ~120-page screenplay made by joining the
# shared screenplays, on one core. Figures go to bench/out/production.txt and
# bench/out/production.json.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR="${QUILLARY_BUILD_DIR:-build}"
BIN="$BUILD_DIR/backend/functions/quillary_production_bench"
[ -x "$BIN" ] || BIN="$(find "$BUILD_DIR" -name quillary_production_bench -type f -perm -u+x | head -1)"
DATA="${QUILLARY_SHARED_DATA:-../shared/data}/screenplays"
if [ -d "$DATA" ]; then
  FILES=("$DATA"/*.fountain "$DATA"/*.txt)
else
  FILES=(backend/engine/tests/fixtures/*.fountain)
fi
mkdir -p bench/out
taskset -c 0 "$BIN" "${FILES[@]}" | tee bench/out/production.txt
awk -v OFS='\t' '
  /^screenplay:/ { sub(/^screenplay: /, ""); input = $0 }
  /^production breakdown:/ { median = $4; best = $7 }
  END { print "production breakdown of 120 pages, median", median, "ms", "< 300 ms", "CPU time on one core; best " best " ms; input " input }
' bench/out/production.txt | node bench/lib/figures.mjs production
# Dragging a strip across a 200-scene board in Chromium, frames per second.
QUILLARY_DRAG_BENCH=1 npx vitest run --config e2e/vitest.config.ts e2e/production/stripboard-drag.e2e.ts --retry 0
