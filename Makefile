# The two commands of the README: `make run` and `make test`; `make package` makes the Debian package.
JOBS ?= $(shell nproc)
BUILD := build
BUILD_SAN := build-sanitize
BUILD_PKG := build-package

# Package lists by purpose; each target installs the lists it needs (`make test` builds the
# benchmarks too, so it needs the development list).
PACKAGES_BUILD := packages-build.txt
PACKAGES_TEST := $(PACKAGES_BUILD) packages-test.txt packages-dev.txt
PACKAGES_DEV := $(PACKAGES_BUILD) packages-dev.txt

# The build folders of `make run` and `make test`: warnings are errors; the tests and the
# benchmarks are built by `make test` (a plain `make run` needs only the build packages).
CONFIGURE := -G Ninja -DZENTU_WERROR=ON
CONFIGURE_TEST := -DBUILD_TESTING=ON -DZENTU_BENCHMARKS=ON

# The fuzz targets (clang, libFuzzer) and the threaded unit tests under ThreadSanitizer.
BUILD_FUZZ := build-fuzz
BUILD_TSAN := build-tsan
FUZZ_CXX ?= clang++-16
TSAN_TESTS := host_tests console_tests textfile_tests
FUZZ_SECONDS ?= 600
FUZZ_WORKERS ?= 1

.PHONY: run test test-unprivileged deps deps-test deps-dev build build-sanitize build-all build-fuzz \
        build-tsan fuzz bench format package package-check clean

deps:
	@scripts/install-packages.sh $(PACKAGES_BUILD)

deps-test:
	@scripts/install-packages.sh $(PACKAGES_TEST)

deps-dev:
	@scripts/install-packages.sh $(PACKAGES_DEV)

# The program alone, in build/; the tests and benchmarks stay as the folder was last configured.
build: deps
	@cmake -S . -B $(BUILD) $(CONFIGURE) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target zentu

# Everything in build/: the program, the tests and the benchmarks.
build-all: deps-test
	@cmake -S . -B $(BUILD) $(CONFIGURE) $(CONFIGURE_TEST) -DZENTU_STATIC_CHECKS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

build-sanitize: deps-test
	@cmake -S . -B $(BUILD_SAN) $(CONFIGURE) $(CONFIGURE_TEST) -DCMAKE_BUILD_TYPE=Debug -DZENTU_SANITIZE=ON >/dev/null
	@cmake --build $(BUILD_SAN) -j $(JOBS)

build-fuzz: deps-test
	@cmake -S . -B $(BUILD_FUZZ) $(CONFIGURE) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) -DZENTU_FUZZ=ON >/dev/null
	@cmake --build $(BUILD_FUZZ) -j $(JOBS) --target fuzz_targets

build-tsan: deps-test
	@cmake -S . -B $(BUILD_TSAN) $(CONFIGURE) -DBUILD_TESTING=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DZENTU_TSAN=ON >/dev/null
	@cmake --build $(BUILD_TSAN) -j $(JOBS) --target $(TSAN_TESTS)

# Every fuzz target for FUZZ_SECONDS, FUZZ_WORKERS processes each, all at once.
fuzz: build-fuzz
	@tests/fuzz/run.sh $(BUILD_FUZZ) $(FUZZ_SECONDS) $(FUZZ_WORKERS)

run: build
	@$(BUILD)/zentu $(ARGS)

test: build-all build-sanitize build-fuzz build-tsan
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@cd $(BUILD_SAN) && ctest --output-on-failure -j $(JOBS)
	@cd $(BUILD_FUZZ) && ctest --output-on-failure -j $(JOBS)
	@cd $(BUILD_TSAN) && ctest --output-on-failure -j $(JOBS)

# As root: the tests of build/ once more as an ordinary user, who builds them in a copy of the
# tree that it owns (scripts/test-unprivileged.sh); root ignores file permissions, that user not.
test-unprivileged: deps-test
	@JOBS=$(JOBS) scripts/test-unprivileged.sh

# OLD_ZENTU=PATH runs an earlier binary beside the new one in the whole-run comparison.
bench: build-all
	@$(BUILD)/bench/zentu_bench
	@OLD_ZENTU="$(OLD_ZENTU)" bench/compare_conversion.sh $(BUILD)/zentu

format: deps-dev
	@git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

# The Debian package zentu_VERSION_ARCH.deb in the top folder, built with Debian's hardening flags
# for /usr; `apt install ./zentu_*.deb` installs it.
BUILDFLAGS := DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags
package: deps
	@cmake -S . -B $(BUILD_PKG) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
	  -DCMAKE_CXX_FLAGS="$$($(BUILDFLAGS) --get CPPFLAGS) $$($(BUILDFLAGS) --get CXXFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$($(BUILDFLAGS) --get LDFLAGS)" >/dev/null
	@cmake --build $(BUILD_PKG) -j $(JOBS)
	@cd $(BUILD_PKG) && cpack -G DEB
	@cp $(BUILD_PKG)/zentu_*.deb .
	@ls zentu_*.deb

# Debian's checks of the package.
package-check: package deps-dev
	@lintian --info zentu_*.deb

clean:
	rm -rf $(BUILD) $(BUILD_SAN) $(BUILD_FUZZ) $(BUILD_TSAN) $(BUILD_PKG) zentu_*.deb
