# The two commands of the README: `make run` and `make test`.
JOBS ?= $(shell nproc)
BUILD := build
BUILD_SAN := build-sanitize
# The fuzz targets (clang, libFuzzer) and the threaded unit tests under ThreadSanitizer.
BUILD_FUZZ := build-fuzz
BUILD_TSAN := build-tsan
FUZZ_CXX ?= clang++-16
TSAN_TESTS := host_tests console_tests textfile_tests
FUZZ_SECONDS ?= 600
FUZZ_WORKERS ?= 1

.PHONY: run test deps build build-sanitize build-fuzz build-tsan fuzz bench format clean

deps:
	@scripts/install-packages.sh

build: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

build-sanitize: deps
	@cmake -S . -B $(BUILD_SAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZENTU_SANITIZE=ON >/dev/null
	@cmake --build $(BUILD_SAN) -j $(JOBS)

build-fuzz: deps
	@cmake -S . -B $(BUILD_FUZZ) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) -DZENTU_FUZZ=ON >/dev/null
	@cmake --build $(BUILD_FUZZ) -j $(JOBS) --target fuzz_targets

build-tsan: deps
	@cmake -S . -B $(BUILD_TSAN) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZENTU_TSAN=ON >/dev/null
	@cmake --build $(BUILD_TSAN) -j $(JOBS) --target $(TSAN_TESTS)

# Every fuzz target for FUZZ_SECONDS, FUZZ_WORKERS processes each, all at once.
fuzz: build-fuzz
	@tests/fuzz/run.sh $(BUILD_FUZZ) $(FUZZ_SECONDS) $(FUZZ_WORKERS)

run: build
	@$(BUILD)/zentu $(ARGS)

test: build build-sanitize build-fuzz build-tsan
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@cd $(BUILD_SAN) && ctest --output-on-failure -j $(JOBS)
	@cd $(BUILD_FUZZ) && ctest --output-on-failure -j $(JOBS)
	@cd $(BUILD_TSAN) && ctest --output-on-failure -j $(JOBS)

bench: build
	@$(BUILD)/bench/zentu_bench
	@bench/compare_conversion.sh $(BUILD)/zentu

format:
	@git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(BUILD_SAN) $(BUILD_FUZZ) $(BUILD_TSAN)
