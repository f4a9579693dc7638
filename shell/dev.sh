#!/usr/bin/env bash
# Development: the client from the Vite development server on 127.0.0.1:5173
# (with hot reload) in the development build of the shell, against the local backend.
set -euo pipefail
cd "$(dirname "$0")/.."
npx vite --host 127.0.0.1 --port 5173 --strictPort >/dev/null &
vite_pid=$!
trap 'kill $vite_pid 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
  curl -s -o /dev/null http://127.0.0.1:5173/ && break
  kill -0 $vite_pid 2>/dev/null || { echo "dev: the development server did not start" >&2; exit 1; }
  sleep 0.1
done
BUILD_DIR=build-dev bash scripts/run.sh
