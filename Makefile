# The README's commands: make run, make test, make bench (and make setup, which the others call).
SHELL := /bin/bash
JOBS ?= $(shell nproc)
TEST_DIR := build/test
REL_DIR := build/release
CMAKE_COMMON := -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON

.PHONY: all setup build run test test-native test-web test-e2e bench package clean

all: build

setup:
	@bash scripts/setup

$(REL_DIR)/build.ninja:
	cmake -S . -B $(REL_DIR) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Release -DTUVORA_BUILD_TESTS=OFF

# The test build keeps line tables only (-g1): sanitizer reports and backtraces still name files and
# lines, and the build takes a quarter less time than with full debug information.
$(TEST_DIR)/build.ninja:
	cmake -S . -B $(TEST_DIR) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Debug -DTUVORA_TEST_BUILD=ON \
	  -DTUVORA_SANITIZE=address,undefined -DTUVORA_WERROR=ON -DTUVORA_BUILD_BENCH=OFF \
	  -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1

build: setup $(REL_DIR)/build.ninja
	cmake --build $(REL_DIR) -j $(JOBS)

run: build
	@bash scripts/run $(REL_DIR)

test: setup $(TEST_DIR)/build.ninja
	cmake --build $(TEST_DIR) -j $(JOBS)
	$(MAKE) --no-print-directory test-native test-web test-e2e

test-native:
	xvfb-run -a -s "-screen 0 1920x1080x24" ctest --test-dir $(TEST_DIR) --output-on-failure -j $(JOBS)

test-web:
	cd web && npx eslint . && npx vitest run

test-e2e:
	@bash e2e/run $(TEST_DIR)

bench: build
	@bash bench/run $(REL_DIR)

# The install folder, the signed update archive and its manifest, in build/package (see the script).
package: build
	@bash scripts/package $(REL_DIR)

clean:
	rm -rf build web/dist
