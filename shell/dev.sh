#!/usr/bin/env bash
# Development: the client from the Vite development server on 127.0.0.1:5173
# (with hot reload) in the development build of the shell, against the local backend.
set -euo pipefail
cd "$(dirname "$0")/.."
# Started directly (not through npx, which does not pass on a stop signal),
# so the server ends with the window.
node node_modules/vite/bin/vite.js --host 127.0.0.1 --port 5173 --strictPort >/dev/null &
vite_pid=$!
trap 'kill $vite_pid 2>/dev/null || true' EXIT
ready=""
for _ in $(seq 1 300); do
  curl -s -o /dev/null http://127.0.0.1:5173/ && { ready=1; break; }
  kill -0 $vite_pid 2>/dev/null || break
  sleep 0.1
done
[ -n "$ready" ] || { echo "dev: the development server did not start on 127.0.0.1:5173" >&2; exit 1; }
BUILD_DIR=build-dev bash scripts/run.sh
