#!/usr/bin/env bash
# What the language-model engine adds around a model call: the same charged
# calls through the test engine (no model) and through the llm engine against
# a fake chat-completions server on loopback that answers at once, as one JSON
# reply and as a stream. Figures go to bench/out/llm.txt.
set -euo pipefail
cd "$(dirname "$0")/../.."
export NODE_OPTIONS=--experimental-websocket
mkdir -p bench/out
node bench/llm/bench.mjs | tee bench/out/llm.txt
