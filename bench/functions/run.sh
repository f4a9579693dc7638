#!/usr/bin/env bash
# Charged no-op calls (the test engine's prompt translation, 1 credit each)
# from 16 concurrent clients of one account. More calls than credits are
# sent, so both the spend and the refusal paths run; afterwards the ledger
# must be exact. Figures go to bench/out/functions.txt.
set -euo pipefail
cd "$(dirname "$0")/../.."
export NODE_OPTIONS=--experimental-websocket
mkdir -p bench/out
node bench/functions/bench.mjs | tee bench/out/functions.txt
