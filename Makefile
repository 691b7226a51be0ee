# The two commands of the README: `make run` and `make test`.
JOBS ?= $(shell nproc)
BUILD := build
BUILD_SAN := build-sanitize

.PHONY: run test deps build build-sanitize bench format clean

deps:
	@scripts/install-packages.sh

build: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

build-sanitize: deps
	@cmake -S . -B $(BUILD_SAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZENTU_SANITIZE=ON >/dev/null
	@cmake --build $(BUILD_SAN) -j $(JOBS)

run: build
	@$(BUILD)/zentu $(ARGS)

test: build build-sanitize
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@cd $(BUILD_SAN) && ctest --output-on-failure -j $(JOBS)

bench: build
	@$(BUILD)/bench/zentu_bench
	@bench/compare_conversion.sh $(BUILD)/zentu

format:
	@git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(BUILD_SAN)
