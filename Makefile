# The two commands of the README: `make run` and `make test`.
.PHONY: run test deps build package test-plain test-asan test-tsan format

JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

deps:
	@./scripts/install-deps.sh

build/build.ninja:
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: deps build/build.ninja
	cmake --build build -j $(JOBS)

# The Debian package, vantrel-app_<version>-<release>_<arch>.deb in build/.
package: build
	cmake --build build --target package

run: build
	@./scripts/run.sh

test: deps
	@./scripts/test.sh

format:
	clang-format -i $$(git ls-files '*.cpp' '*.hpp')
