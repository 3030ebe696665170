# The two commands a fresh machine needs: `make test` and `make demo`.
JOBS ?= $(shell nproc)
CMAKE ?= cmake
CLANG_CC ?= clang
CLANG_CXX ?= clang++
# Seconds each fuzz target runs (all of them at once).
FUZZ_TIME ?= 30

.PHONY: test test-gcc test-clang demo bench deps clean format format-check fuzz tsan

deps:
	@scripts/install-deps

# What CI runs: the format check; every test under AddressSanitizer and
# UndefinedBehaviorSanitizer, built by gcc and then by clang; each fuzz target for FUZZ_TIME
# seconds on its seeds (the clang build carries them).
test: deps format-check test-gcc test-clang
	fuzz/run build/clang $(FUZZ_TIME)

test-gcc: deps
	$(CMAKE) -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKE_SANITIZE=ON -DKE_BUILD_TESTS=ON
	$(CMAKE) --build build/test -j $(JOBS)
	cd build/test && ctest --output-on-failure -j $(JOBS)

# -O1 keeps the fuzz targets quick; the tests run the same objects.
test-clang: deps
	$(CMAKE) -S . -B build/clang -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKE_SANITIZE=ON -DKE_BUILD_TESTS=ON \
	  -DKE_BUILD_FUZZ=ON -DCMAKE_C_COMPILER=$(CLANG_CC) -DCMAKE_CXX_COMPILER=$(CLANG_CXX) \
	  -DCMAKE_C_FLAGS=-O1 -DCMAKE_CXX_FLAGS=-O1
	$(CMAKE) --build build/clang -j $(JOBS)
	cd build/clang && ctest --output-on-failure -j $(JOBS)

# The fuzz targets alone, in a build of their own: `make fuzz FUZZ_TIME=600`.
fuzz: deps
	$(CMAKE) -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKE_SANITIZE=ON -DKE_BUILD_TESTS=OFF \
	  -DKE_BUILD_FUZZ=ON -DCMAKE_C_COMPILER=$(CLANG_CC) -DCMAKE_CXX_COMPILER=$(CLANG_CXX) \
	  -DCMAKE_C_FLAGS=-O1 -DCMAKE_CXX_FLAGS=-O1
	$(CMAKE) --build build/fuzz -j $(JOBS)
	fuzz/run build/fuzz $(FUZZ_TIME)

# Every test under ThreadSanitizer, with the suppressions of tests/tsan.supp.
tsan: deps
	$(CMAKE) -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKE_SANITIZE=thread -DKE_BUILD_TESTS=ON
	$(CMAKE) --build build/tsan -j $(JOBS)
	cd build/tsan && ctest --output-on-failure -j $(JOBS)

demo: deps
	$(CMAKE) -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKE_BUILD_TESTS=OFF
	$(CMAKE) --build build/release -j $(JOBS)
	scripts/make-demo-package build/release/demo build/release/lib
	KE_REGISTRY_FILE=$(CURDIR)/build/release/demo/registry.reg \
	  KE_DEMO_PACKAGES=$(CURDIR)/build/release/demo/packages build/release/bin/ke_host

bench: deps
	$(CMAKE) -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKE_BUILD_TESTS=OFF -DKE_BUILD_BENCH=ON
	$(CMAKE) --build build/bench -j $(JOBS)
	@for b in build/bench/bin/bench_*; do echo "== $$b"; $$b; done

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

# Fails when a tracked source differs from what .clang-format makes of it.
format-check:
	@git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror

clean:
	rm -rf build
