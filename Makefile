# The two commands of the README: `make run` and `make test`.
.PHONY: run test deps build test-plain test-asan test-tsan format

JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

deps:
	@./scripts/install-deps.sh

build/build.ninja:
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: deps build/build.ninja
	cmake --build build -j $(JOBS)

run: build
	@./scripts/run.sh

test: deps
	@./scripts/test.sh

format:
	clang-format -i $$(git ls-files '*.cpp' '*.hpp')
