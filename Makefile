# The two commands: `make run` and `make test`. Each installs what is missing, configures and
# builds by itself.
WINEPREFIX_TESTS := $(CURDIR)/build/mingw-x64/wineprefix

.PHONY: all deps deps-windows build test test-native test-asan test-fuzz test-windows windows run \
        bench screenshots clean

all: build

deps:
	@scripts/install-deps.sh native

deps-windows:
	@scripts/install-deps.sh windows

build: deps
	cmake --preset dev
	cmake --build --preset dev

test-native: build
	ctest --preset dev

test-asan: deps
	cmake --preset asan
	cmake --build --preset asan
	ctest --preset asan

# A short run of each fuzzer over its seeds (FUZZ_SECONDS each; longer runs: see the README).
FUZZ_SECONDS ?= 5
test-fuzz: deps
	cmake --preset fuzz -DMORVANE_FUZZ_SECONDS=$(FUZZ_SECONDS)
	cmake --build --preset fuzz
	ctest --preset fuzz

# The Windows deliverables: the 32-bit build checked by its binaries' tables, the 64-bit build of
# the same sources tested under Wine against the native stand-in host.
windows: deps-windows
	cmake --preset mingw-i686
	cmake --build --preset mingw-i686
	cmake --preset mingw-x64
	cmake --build --preset mingw-x64

test-windows: build windows
	ctest --preset mingw-i686
	scripts/wine-run.sh $(WINEPREFIX_TESTS) cmd /c exit
	ctest --preset mingw-x64; status=$$?; \
	    WINEPREFIX=$(WINEPREFIX_TESTS) wineserver -k 2>/dev/null || true; exit $$status

test: test-native test-asan test-fuzz test-windows

run: build
	scripts/run.sh

bench: build
	cmake --build --preset dev --target exchange_bench
	build/dev/bench/exchange_bench

# Screenshots of both dialogs, for the README.
screenshots: build test-windows
	scripts/screenshot-qt.sh
	cp build/dev/screenshots/TestMorvaneDll-qt.png build/mingw-x64/screenshots/TestMorvaneDll-win32.png docs/

clean:
	rm -rf build
