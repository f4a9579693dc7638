#!/usr/bin/env bash
# The backend's tests once more with PostgreSQL as the store: a throw-away
# server (scripts/pg-test-server.sh) for the length of the run, each test
# backend in a database of its own on it, several processes on one database
# in backend/tests/cluster.test.ts.
set -euo pipefail
cd "$(dirname "$0")/.."
scratch=$(mktemp -d /tmp/quillary-pg.XXXXXX)
chmod 0711 "$scratch"  # the server's own account reaches its folder inside
trap 'bash scripts/pg-test-server.sh stop "$scratch/server"; rm -rf "$scratch"' EXIT
QUILLARY_TEST_POSTGRES=$(bash scripts/pg-test-server.sh start "$scratch/server")
export QUILLARY_TEST_POSTGRES
"${QUILLARY_BUILD_DIR:-build}/backend/quillary-backend-tests" --gtest_brief=1 --gtest_filter='TwoStores.*:PostgresStore.*'
npx vitest run --config e2e/vitest.config.ts backend/tests/
