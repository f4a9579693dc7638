#!/usr/bin/env bash
# Runs every benchmark script under bench/*/run.sh; each leaves its figures in
# bench/out/<bench>.json. Then prints one table of them all (bench/summary.mjs).
# A missed goal is printed, not a failure; the run fails when a script fails.
set -uo pipefail
cd "$(dirname "$0")/.."
mkdir -p bench/out
# A record left by an earlier run must not pass for one of this run.
rm -f bench/out/*.json
failed=()
for b in bench/*/run.sh; do
  [ -e "$b" ] || continue
  echo "== $b"
  if ! bash "$b"; then
    echo "!! $b failed" >&2
    failed+=(--failed "$(basename "$(dirname "$b")")")
  fi
done
node bench/summary.mjs "${failed[@]}"
