# Entry points: `make demo`, `make test` (`scripts/make demo`, `scripts/make test` on a machine
# without make yet). Everything else is a step of those.
BUILD_DIR ?= build
BUILD_TYPE ?= Release
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build test demo bench sanitize tsan fuzz clean

all: build

deps:
	scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

demo: build
	scripts/demo $(BUILD_DIR)

bench: build
	scripts/bench $(BUILD_DIR)

# AddressSanitizer + UndefinedBehaviorSanitizer build and tests in their own folder.
sanitize:
	$(MAKE) test BUILD_DIR=build-asan BUILD_TYPE=RelWithDebInfo CMAKE_FLAGS="-DTARNO_SANITIZE=ON -DTARNO_BENCH=OFF"

# ThreadSanitizer on the tests that run threads: the work queue, the logger, and the parallel
# split and undo runs (their program tests start this build's tarno).
TSAN_TARGETS ?= core_parallel_tests core_logging_tests test_split_workflow test_undo
TSAN_TESTS ?= WorkQueue|Logger|Parallel
tsan:
	$(MAKE) configure BUILD_DIR=build-tsan BUILD_TYPE=RelWithDebInfo CMAKE_FLAGS="-DTARNO_TSAN=ON -DTARNO_BENCH=OFF"
	cmake --build build-tsan -j $(JOBS) --target $(TSAN_TARGETS)
	cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j $(JOBS) -R '$(TSAN_TESTS)'

# The libFuzzer targets (clang), FUZZ_SECONDS each on their committed seed corpora.
FUZZ_SECONDS ?= 20
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNO_FUZZ=ON -DTARNO_TESTS=OFF -DTARNO_BENCH=OFF
	cmake --build build-fuzz -j $(JOBS) --target fuzzers
	JOBS=$(JOBS) scripts/fuzz build-fuzz $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD_DIR)
