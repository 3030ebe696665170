# The two commands a fresh machine needs: `make test` and `make demo`.
JOBS ?= $(shell nproc)
CMAKE ?= cmake

.PHONY: test demo bench deps clean format

deps:
	@scripts/install-deps

# Every test under AddressSanitizer and UndefinedBehaviorSanitizer.
test: deps
	$(CMAKE) -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKE_SANITIZE=ON -DKE_BUILD_TESTS=ON
	$(CMAKE) --build build/test -j $(JOBS)
	cd build/test && ctest --output-on-failure -j $(JOBS)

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

clean:
	rm -rf build
