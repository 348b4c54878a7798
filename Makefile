# Entry points: `make demo`, `make test` (`scripts/make demo`, `scripts/make test` on a machine
# without make yet). Everything else is a step of those.
BUILD_DIR ?= build
BUILD_TYPE ?= Release
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local

.PHONY: all deps configure build test demo install bench san-build sanitize tsan fuzz format-check clean

all: build

# A user's build (plain make, demo, install) needs neither the tests nor their tools; the goals
# below install those too (scripts/install-deps dev) and build the tests and benchmarks.
DEV_GOALS = test bench san-build sanitize fuzz tsan format-check
ifneq ($(filter $(DEV_GOALS),$(MAKECMDGOALS)),)
DEPS_SET = dev
WITH_TESTS = ON
else
DEPS_SET = build
WITH_TESTS = OFF
endif

deps:
	scripts/install-deps $(DEPS_SET)

configure: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DTARNO_TESTS=$(WITH_TESTS) \
	  -DTARNO_BENCH=$(WITH_TESTS) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# A build without tests must not pass for a green suite.
test: build
	cd $(BUILD_DIR) && ctest --output-on-failure --no-tests=error -j $(JOBS)

install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

demo: build
	scripts/demo $(BUILD_DIR)

bench: build
	scripts/bench $(BUILD_DIR)

# One clang build instrumented for AddressSanitizer, UndefinedBehaviorSanitizer and libFuzzer
# serves both the test suite under the sanitizers and the fuzz targets. Optimized lightly, with
# line tables for the reports; assertions stay on. It leaves out the benchmarks and the tests that
# only start programs and wait for their files (tarno_test_programs): docs/DEVELOPING.md says why.
# No precompiled headers: clang's name the build folder in its options, and ccache would then serve
# none of the sources that use them to a clone in another folder.
SAN_DIR ?= build-san
SAN_OPT = -O1 -gline-tables-only
san-build: deps
	CC=clang CXX=clang++ cmake -S . -B $(SAN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNO_FUZZ=ON \
	  -DTARNO_BENCH=OFF -DTARNO_PRECOMPILE_HEADERS=OFF \
	  -DCMAKE_C_FLAGS_RELWITHDEBINFO="$(SAN_OPT)" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$(SAN_OPT)" $(CMAKE_FLAGS)
	cmake --build $(SAN_DIR) -j $(JOBS)

sanitize: san-build
	cd $(SAN_DIR) && ctest --output-on-failure -j $(JOBS)

# The libFuzzer targets, FUZZ_SECONDS each on their committed seed corpora.
FUZZ_SECONDS ?= 20
fuzz: san-build
	JOBS=$(JOBS) scripts/fuzz $(SAN_DIR) $(FUZZ_SECONDS)

# ThreadSanitizer on the tests of the label "threads" (tarno_test_label in the tests' CMakeLists):
# the work queue, the logger, the run skeleton, temporary files and the interrupt watcher, the
# BGZF writer, the parallel split and undo runs (their program tests start this build's tarno).
# Only the target tests-threads is built: those tests' executables and what they run.
TSAN_DIR ?= build-tsan
TSAN_OPT = -O1 -g1
tsan: deps
	cmake -S . -B $(TSAN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNO_TSAN=ON -DTARNO_BENCH=OFF \
	  -DCMAKE_C_FLAGS_RELWITHDEBINFO="$(TSAN_OPT)" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$(TSAN_OPT)" $(CMAKE_FLAGS)
	cmake --build $(TSAN_DIR) -j $(JOBS) --target tests-threads
	cd $(TSAN_DIR) && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j $(JOBS) -L threads

# The layout of every tracked C++ file against .clang-format.
format-check: deps
	scripts/check-format

# Every build folder the targets above make.
clean:
	rm -rf $(BUILD_DIR) $(SAN_DIR) $(TSAN_DIR)
