#!/usr/bin/env bash
# Runs every benchmark script under bench/*/run.sh; figures go to bench/out/.
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p bench/out
for b in bench/*/run.sh; do
  [ -e "$b" ] || continue
  echo "== $b"
  bash "$b"
done
