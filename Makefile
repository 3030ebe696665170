# The two commands a fresh machine needs: `make test` and `make demo`.
JOBS ?= $(shell nproc)
CMAKE ?= cmake
CLANG_CC ?= clang
CLANG_CXX ?= clang++
# Seconds each fuzz target runs.
FUZZ_TIME ?= 30

# Warnings are errors in every build made here (a user's own build leaves them warnings).
STRICT = -DKE_WARNINGS_AS_ERRORS=ON

.PHONY: test test-gcc test-clang test-release demo bench deps clean format format-check fuzz tsan

deps:
	@scripts/install-deps

# What CI runs: the format check; every test under AddressSanitizer and
# UndefinedBehaviorSanitizer, built by gcc and then by clang; every test of the default
# build (Release, the default compiler), where the optimiser's own warnings and faults show;
# each fuzz target for FUZZ_TIME seconds on its seeds (the clang build carries them), at most
# JOBS at once.
test: deps format-check test-gcc test-clang test-release
	fuzz/run build/clang $(FUZZ_TIME) $(JOBS)

# The clang build with the fuzz targets; -O1 keeps them quick, and the tests run the same objects.
CLANG_FUZZ_OPTIONS = -DKE_BUILD_FUZZ=ON -DCMAKE_C_COMPILER=$(CLANG_CC) -DCMAKE_CXX_COMPILER=$(CLANG_CXX) \
  -DCMAKE_C_FLAGS=-O1 -DCMAKE_CXX_FLAGS=-O1

# $(call debug-build,<folder>,<cmake options>): a Debug build of the tree in <folder>.
define debug-build
	$(CMAKE) -S . -B $(1) -G Ninja -DCMAKE_BUILD_TYPE=Debug $(STRICT) $(2)
	$(CMAKE) --build $(1) -j $(JOBS)
endef

# $(call debug-test,<folder>,<cmake options>): the same with the tests, and every test run.
define debug-test
	$(call debug-build,$(1),-DKE_BUILD_TESTS=ON $(2))
	cd $(1) && ctest --output-on-failure -j $(JOBS)
endef

test-gcc: deps
	$(call debug-test,build/test,-DKE_SANITIZE=ON)

test-clang: deps
	$(call debug-test,build/clang,-DKE_SANITIZE=ON $(CLANG_FUZZ_OPTIONS))

# The build a user gets from `cmake -S . -B b -DCMAKE_BUILD_TYPE=Release` (tests on), with
# warnings as errors.
test-release: deps
	$(CMAKE) -S . -B build/release-test -DCMAKE_BUILD_TYPE=Release $(STRICT)
	$(CMAKE) --build build/release-test -j $(JOBS)
	cd build/release-test && ctest --output-on-failure -j $(JOBS)

# The fuzz targets alone, in a build of their own: `make fuzz FUZZ_TIME=600`.
fuzz: deps
	$(call debug-build,build/fuzz,-DKE_SANITIZE=ON -DKE_BUILD_TESTS=OFF $(CLANG_FUZZ_OPTIONS))
	fuzz/run build/fuzz $(FUZZ_TIME) $(JOBS)

# Every test under ThreadSanitizer, with the suppressions of tests/tsan.supp.
tsan: deps
	$(call debug-test,build/tsan,-DKE_SANITIZE=thread)

demo: deps
	$(CMAKE) -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKE_BUILD_TESTS=OFF $(STRICT)
	$(CMAKE) --build build/release -j $(JOBS)
	scripts/make-demo-package build/release/demo build/release/lib
	KE_REGISTRY_FILE=$(CURDIR)/build/release/demo/registry.reg \
	  KE_DEMO_PACKAGES=$(CURDIR)/build/release/demo/packages build/release/bin/ke_host

bench: deps
	$(CMAKE) -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKE_BUILD_TESTS=OFF -DKE_BUILD_BENCH=ON $(STRICT)
	$(CMAKE) --build build/bench -j $(JOBS)
	@for b in build/bench/bin/bench_*; do echo "== $$b"; $$b; done

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

# Fails when a tracked source differs from what .clang-format makes of it.
format-check:
	@git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror

clean:
	rm -rf build
