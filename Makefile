# Quillary — top-level commands. `make run` and `make test` are the two that
# matter; both install what is missing first.
SHELL := /bin/bash
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# The project's own Node, when setup had to fetch one (scripts/node.sh), is
# the `node`, `npm` and `npx` of every command below.
export PATH := $(CURDIR)/.tools/bin:$(PATH)
# Node 20 has WebSocket only behind a flag (Node 18 refuses it; 22+ has it built in).
NODE_MAJOR := $(shell PATH='$(PATH)' env -u NODE_OPTIONS node -p 'process.versions.node.split(".")[0]' 2>/dev/null)
export NODE_OPTIONS := $(strip $(NODE_OPTIONS) $(if $(filter 20 21,$(NODE_MAJOR)),--experimental-websocket))

.PHONY: all setup client native build ship lint format test test-setup test-native test-client test-e2e test-postgres run serve dev bench quality package release clean fuzz

all: build

setup:
	@bash scripts/setup.sh

# The client and the public site, built into dist/.
client: setup
	npm run build --silent

# Shell and backend; the shell's asset table is generated from dist/.
native: client
	cmake -S . -B $(BUILD_DIR) -DQUILLARY_NODE="$$(command -v node)" $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD_DIR) -j $(JOBS)

build: native

test: build
	$(MAKE) test-setup lint test-native test-client test-e2e test-postgres

# The Node choice of the set-up, in a scratch copy of the project with a fake
# old system Node (the machine's packages are not touched).
test-setup:
	bash scripts/setup-test.sh

# Layout and lint of both languages (clang-format, ESLint, Prettier); `make
# format` rewrites what `make lint` finds.
CXX_SOURCES = $$(git ls-files '*.cpp' '*.h')
lint: setup
	npm run lint --silent
	clang-format --dry-run --Werror $(CXX_SOURCES)

format: setup
	npm run format --silent
	clang-format -i $(CXX_SOURCES)

test-native:
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

test-client:
	npm run typecheck --silent
	npm run test:unit --silent

test-e2e:
	npm run test:e2e --silent

# The backend's tests again with PostgreSQL as the store, on a throw-away
# server started for the run.
test-postgres:
	bash scripts/test-postgres.sh

# The desktop window against the local backend.
run: build
	@bash scripts/run.sh

# The client in a browser, served by the local backend.
serve: build
	@bash scripts/run.sh --serve

# Development build of the shell: loads the client from the Vite server on
# 127.0.0.1:5173 instead of the asset table (the normal build never does).
dev: client
	cmake -S . -B build-dev -DQUILLARY_DEV_SERVER=ON $(CMAKE_FLAGS) >/dev/null
	cmake --build build-dev -j $(JOBS) --target quillary quillary-backend
	@bash shell/dev.sh

# Fuzzing of the backend's request-facing parsers (libFuzzer, clang), each for
# FUZZ_SECONDS; the saved inputs are replayed by `make test` as well.
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_FLAGS := -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer
fuzz:
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -DQUILLARY_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  "-DCMAKE_C_FLAGS=$(FUZZ_FLAGS)" "-DCMAKE_CXX_FLAGS=$(FUZZ_FLAGS)" $(CMAKE_FLAGS) >/dev/null
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target quillary-fuzz-query quillary-fuzz-json \
	  quillary-fuzz-screenplay quillary-fuzz-url quillary-fuzz-image quillary-fuzz-answer quillary-fuzz-range
	@bash backend/fuzz/run.sh $(FUZZ_DIR) $(FUZZ_SECONDS)

bench: build
	@bash bench/run.sh

# What the built-in engine makes of real screenplays: cast, frames, language.
quality: build
	@bash bench/quality/run.sh

# What users install is built apart from the development build: without the
# test engine, which a shipped backend must not offer; and only what ships
# (the window, its bridge and the backend), no test or benchmark.
SHIP_DIR ?= build-ship
SHIP_TARGETS := quillary quillary-bridge quillary-backend
ship: client
	cmake -S . -B $(SHIP_DIR) -DQUILLARY_NODE="$$(command -v node)" -DQUILLARY_TEST_ENGINE=OFF $(CMAKE_FLAGS) >/dev/null
	cmake --build $(SHIP_DIR) -j $(JOBS) --target $(SHIP_TARGETS)

package: ship
	cd $(SHIP_DIR) && cpack -G DEB

# A release: the desktop package and the update manifest that offers it, with
# the built site, in RELEASE_DIR, which is the public site's root as served.
RELEASE_DIR ?= release
release: ship
	node packaging/release.mjs --build $(SHIP_DIR) --out $(RELEASE_DIR)

clean:
	rm -rf $(BUILD_DIR) $(SHIP_DIR) dist
