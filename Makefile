# The two commands: `make run` and `make test`. Each installs what is missing, configures and
# builds by itself.
.PHONY: all deps build test test-native test-asan run bench clean

all: build

deps:
	@scripts/install-deps.sh native

build: deps
	cmake --preset dev
	cmake --build --preset dev

test-native: build
	ctest --preset dev

test-asan: deps
	cmake --preset asan
	cmake --build --preset asan
	ctest --preset asan

test: test-native test-asan

run: build
	scripts/run.sh

bench: build
	cmake --build --preset dev --target exchange_bench
	build/dev/bench/exchange_bench

clean:
	rm -rf build
