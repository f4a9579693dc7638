#!/usr/bin/env bash
# Local backend throughput with wrk on loopback: the library's project list
# (20 rows), project inserts, and the same server answering a static file;
# and the figures of the limits (bench/backend/limits.mjs);
# once with SQLite and once with PostgreSQL (a throw-away server from
# scripts/pg-test-server.sh), in the same run. Figures go to
# bench/out/backend.txt and bench/out/backend.json.
set -euo pipefail
cd "$(dirname "$0")/../.."
BIN="${QUILLARY_BUILD_DIR:-build}/backend/quillary-backend"
KEY=sb_publishable_quillary-local-backend-default0
CONN=${CONN:-64}
DURATION=${DURATION:-10s}
OUT=bench/out/backend.txt
mkdir -p bench/out

work=$(mktemp -d /tmp/quillary-bench.XXXXXX)
chmod 0711 "$work"  # the database server's own account reaches its folder inside
pid=
trap 'kill $pid 2>/dev/null || true; bash scripts/pg-test-server.sh stop "$work/pg"; rm -rf "$work"' EXIT
PG=$(bash scripts/pg-test-server.sh start "$work/pg")
psql -X -q -d "$PG" -c 'CREATE DATABASE bench'

COLS='id,user_id,title,logline,source_type,source_text,target_runtime_seconds,status,created_at,updated_at'
cat >"$work/insert.lua" <<LUA
wrk.method = "POST"
wrk.body = '{"title":"Bench","source_type":"idea","source_text":"x","status":"draft"}'
wrk.headers["Content-Type"] = "application/json"
LUA

run() { # store, name, wrk args...
  local store=$1 name=$2; shift 2
  wrk -t2 -c"$CONN" -d"$DURATION" --latency "$@" >"$work/$store-$name.txt"
  local rps p50 p99 errs
  rps=$(awk '/Requests\/sec/ {print $2}' "$work/$store-$name.txt")
  p50=$(awk '$1=="50%" {print $2}' "$work/$store-$name.txt")
  p99=$(awk '$1=="99%" {print $2}' "$work/$store-$name.txt")
  errs=$(awk '/Non-2xx/ {print $5} /Socket errors/ {print $0}' "$work/$store-$name.txt" | tr '\n' ' ')
  printf '%-8s %-8s %10s req/s   p50 %-9s p99 %-9s errors: %s\n' "$store" "$name" "$rps" "$p50" "$p99" "${errs:-none}"
  # Failed answers and socket errors, counted.
  local failed
  failed=$(awk '/Non-2xx/ {n += $5} /Socket errors/ {gsub(/,/, ""); n += $4 + $6 + $8 + $10} END {print n + 0}' \
    "$work/$store-$name.txt")
  echo "$store $name $rps $p99 $failed" >>"$work/figures"
}

measure() { # store
  local store=$1 extra=()
  [ "$store" = postgresql ] && extra=(--database "${PG%/postgres}/bench" --database-pool "${POOL:-16}")
  mkdir -p "$work/$store/site"
  "$BIN" serve --listen 127.0.0.1:0 --data "$work/$store/data" --publishable-key "$KEY" --site "$work/$store/site" \
    "${extra[@]}" >"$work/$store/out" 2>"$work/$store/err" &
  pid=$!
  for _ in $(seq 1 100); do grep -q 'listening on' "$work/$store/out" 2>/dev/null && break; sleep 0.05; done
  local url token list rows
  url=$(sed -n 's/.*listening on //p' "$work/$store/out")
  token=$(curl -sf -X POST "$url/auth/v1/signup" -H "apikey: $KEY" -H 'Content-Type: application/json' \
    -d '{"email":"bench@example.test","password":"bench-pass"}' | python3 -c 'import json,sys; print(json.load(sys.stdin)["access_token"])')
  for i in $(seq 1 20); do
    curl -sf -X POST "$url/rest/v1/projects" -H "apikey: $KEY" -H "Authorization: Bearer $token" -H 'Content-Type: application/json' \
      -d "{\"title\":\"Project $i\",\"source_type\":\"idea\",\"source_text\":\"An idea about a night train number $i.\",\"status\":\"draft\"}" >/dev/null
  done
  list="$url/rest/v1/projects?select=$(python3 -c "import urllib.parse,sys; print(urllib.parse.quote(sys.argv[1]))" "$COLS")&order=updated_at.desc"
  curl -sf "$list" -H "apikey: $KEY" -H "Authorization: Bearer $token" >"$work/$store/site/projects.json"
  rows=$(python3 -c 'import json,sys; print(len(json.load(open(sys.argv[1]))))' "$work/$store/site/projects.json")
  echo "$store: quillary-backend on $url, $CONN connections, $DURATION each, $(nproc) cores; list of $rows rows ($(wc -c <"$work/$store/site/projects.json") bytes)"
  run "$store" static "$url/projects.json"
  run "$store" reads -H "apikey: $KEY" -H "Authorization: Bearer $token" "$list"
  run "$store" inserts -s "$work/insert.lua" -H "apikey: $KEY" -H "Authorization: Bearer $token" "$url/rest/v1/projects"
  echo "$store: peak resident memory of the backend: $(awk '/VmHWM/ {print $2, $3}' /proc/$pid/status)"
  echo "$store memory $(awk '/VmHWM/ {print $2}' /proc/$pid/status) 0 0" >>"$work/figures"
  # The limits: memory of the worst requests, and other users' waits beside the largest inserts.
  node bench/backend/limits.mjs "$url" "$KEY" "$pid" /projects.json "$store" | tee -a "$work/figures" |
    sed "s/^/limits: /"
  kill $pid
  wait $pid 2>/dev/null || true
  pid=
}

{
  measure sqlite
  measure postgresql
} | tee "$OUT"
node bench/backend/figures.mjs "$work/figures"
