#!/usr/bin/env bash
# Local backend throughput with wrk on loopback: the library's project list
# (20 rows), project inserts, and the same server answering a static file.
# Figures go to bench/out/backend.txt.
set -euo pipefail
cd "$(dirname "$0")/../.."
BIN="${QUILLARY_BUILD_DIR:-build}/backend/quillary-backend"
KEY=sb_publishable_quillary-local-backend-default0
CONN=${CONN:-64}
DURATION=${DURATION:-10s}
OUT=bench/out/backend.txt
mkdir -p bench/out

work=$(mktemp -d)
mkdir -p "$work/site"
"$BIN" serve --listen 127.0.0.1:0 --data "$work/data" --publishable-key "$KEY" --site "$work/site" >"$work/out" 2>"$work/err" &
pid=$!
trap 'kill $pid 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 1 100); do grep -q 'listening on' "$work/out" 2>/dev/null && break; sleep 0.05; done
URL=$(sed -n 's/.*listening on //p' "$work/out")

TOKEN=$(curl -sf -X POST "$URL/auth/v1/signup" -H "apikey: $KEY" -H 'Content-Type: application/json' \
  -d '{"email":"bench@example.test","password":"bench-pass"}' | python3 -c 'import json,sys; print(json.load(sys.stdin)["access_token"])')
for i in $(seq 1 20); do
  curl -sf -X POST "$URL/rest/v1/projects" -H "apikey: $KEY" -H "Authorization: Bearer $TOKEN" -H 'Content-Type: application/json' \
    -d "{\"title\":\"Project $i\",\"source_type\":\"idea\",\"source_text\":\"An idea about a night train number $i.\",\"status\":\"draft\"}" >/dev/null
done
COLS='id,user_id,title,logline,source_type,source_text,target_runtime_seconds,status,created_at,updated_at'
LIST="$URL/rest/v1/projects?select=$(python3 -c "import urllib.parse,sys; print(urllib.parse.quote(sys.argv[1]))" "$COLS")&order=updated_at.desc"
curl -sf "$LIST" -H "apikey: $KEY" -H "Authorization: Bearer $TOKEN" >"$work/site/projects.json"
rows=$(python3 -c 'import json,sys; print(len(json.load(open(sys.argv[1]))))' "$work/site/projects.json")

cat >"$work/insert.lua" <<LUA
wrk.method = "POST"
wrk.body = '{"title":"Bench","source_type":"idea","source_text":"x","status":"draft"}'
wrk.headers["Content-Type"] = "application/json"
LUA

run() { # name, wrk args...
  local name=$1; shift
  wrk -t2 -c"$CONN" -d"$DURATION" --latency "$@" >"$work/$name.txt"
  local rps p50 p99 errs
  rps=$(awk '/Requests\/sec/ {print $2}' "$work/$name.txt")
  p50=$(awk '$1=="50%" {print $2}' "$work/$name.txt")
  p99=$(awk '$1=="99%" {print $2}' "$work/$name.txt")
  errs=$(awk '/Non-2xx/ {print $5} /Socket errors/ {print $0}' "$work/$name.txt" | tr '\n' ' ')
  printf '%-8s %10s req/s   p50 %-9s p99 %-9s errors: %s\n' "$name" "$rps" "$p50" "$p99" "${errs:-none}"
  eval "${name}_rps=$rps"
}

{
  echo "quillary-backend on $URL, $CONN connections, $DURATION each, $(nproc) cores; list of $rows rows ($(wc -c <"$work/site/projects.json") bytes)"
  run static "$URL/projects.json"
  run reads -H "apikey: $KEY" -H "Authorization: Bearer $TOKEN" "$LIST"
  run inserts -s "$work/insert.lua" -H "apikey: $KEY" -H "Authorization: Bearer $TOKEN" "$URL/rest/v1/projects"
  python3 -c "import sys; print(f'reads / static file: {float(sys.argv[1]) / float(sys.argv[2]):.2f}')" "$reads_rps" "$static_rps"
  echo "peak resident memory: $(awk '/VmHWM/ {print $2, $3}' /proc/$pid/status)"
} | tee "$OUT"
