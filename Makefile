# SPDX-License-Identifier: MIT
# The two commands: `make run` and `make test`. Each installs what is missing, configures and
# builds by itself.
WINEPREFIX_TESTS := $(CURDIR)/build/mingw-x64/wineprefix
WINEPREFIX_TESTS32 := $(CURDIR)/build/mingw-i686/wineprefix

.PHONY: all deps deps-windows build check debian test test-native test-asan test-fuzz test-windows windows-suites windows-suite-i686 windows-suite-x64 windows run \
        bench screenshots release-windows release mutants clean

all: build

deps:
	@scripts/install-deps.sh native

deps-windows:
	@scripts/install-deps.sh windows

# Ninja runs as many jobs as scripts/jobs.sh says: every core, or fewer with make -jN or
# MORVANE_JOBS=N.
build: deps
	cmake --preset dev
	@jobs=$$(scripts/jobs.sh) && echo "make build: $$jobs jobs (fewer: make -jN build, or MORVANE_JOBS=N)" && \
	    cmake --build --preset dev -j "$$jobs"

test-native: build
	scripts/run-suite.sh dev

# The fast loop: the dev build and its suite only (one test: scripts/run-suite.sh dev -R NAME).
check: test-native

test-asan: deps
	cmake --preset asan
	cmake --build --preset asan -j "$$(scripts/jobs.sh)"
	scripts/run-suite.sh asan

# A short run of each fuzzer over its seeds (FUZZ_SECONDS each; longer runs: docs/building.md).
FUZZ_SECONDS ?= 5
test-fuzz: deps
	cmake --preset fuzz -DMORVANE_FUZZ_SECONDS=$(FUZZ_SECONDS)
	cmake --build --preset fuzz -j "$$(scripts/jobs.sh)"
	ctest --preset fuzz

# The Windows deliverables: the 32-bit build run under 32-bit Wine (qemu's user-mode emulation
# where the kernel runs no 32-bit code), the 64-bit build for what differs, both against the
# native stand-in host. Each prefix's Wine server stays up for the run and is ended after it.
windows: deps-windows
	cmake --preset mingw-i686
	cmake --build --preset mingw-i686 -j "$$(scripts/jobs.sh)"
	cmake --preset mingw-x64
	cmake --build --preset mingw-x64 -j "$$(scripts/jobs.sh)"

test-windows: build windows
	$(MAKE) --no-print-directory windows-suites

# The Windows suites alone, on builds already made; each on its own Wine prefix and exchange
# directory, so make test runs the two at once.
windows-suites: windows-suite-i686 windows-suite-x64

windows-suite-i686:
	scripts/wine32-run.sh "$(WINEPREFIX_TESTS32)" cmd /c exit
	ctest --preset mingw-i686; status=$$?; \
	    WINEPREFIX="$(WINEPREFIX_TESTS32)" wineserver -k 2>/dev/null || true; exit $$status

windows-suite-x64:
	scripts/wine-run.sh "$(WINEPREFIX_TESTS)" cmd /c exit
	ctest --preset mingw-x64; status=$$?; \
	    WINEPREFIX="$(WINEPREFIX_TESTS)" wineserver -k 2>/dev/null || true; exit $$status

# Every stage, timed; the suites run while the next build compiles, and the Windows packages
# install while the native stages run.
test:
	scripts/test-all.sh

# The Windows release archives: build/mingw-i686/QorSLIMbusMorvane_IF-<version>-win32.zip and
# build/mingw-x64/QorSLIMbusMorvane_IF-<version>-win64.zip; the NuGet package, which the 64-bit
# build makes with both DLLs: build/mingw-x64/Morvane.<version>.nupkg
release-windows: windows
	cd build/mingw-i686 && flock .cpack.lock cpack -G ZIP
	cd build/mingw-x64 && flock .cpack.lock cpack -G ZIP

# The Debian source package and the packages built from it with debhelper, in build/debian/
# (the script installs what it misses once it holds the checkout's lock).
debian:
	scripts/build-debian-packages.sh

# Every artifact of the release of the commit in build/release/, with SHA256SUMS: the source
# tarball from git, the Debian source package and packages, both Windows archives, the wheels and
# the NuGet package, each built from that commit alone, twice (the script takes the lock, checks
# the work tree and the folder, then installs what it misses and builds).
release:
	scripts/make-release.sh

run: build
	scripts/run.sh

bench: build
	cmake --build --preset dev --target exchange_bench script_scale_bench recording_bench timeline_page_bench observer_bench compare_bench
	build/dev/bench/exchange_bench
	build/dev/bench/observer_bench
	build/dev/bench/script_scale_bench
	build/dev/bench/recording_bench
	build/dev/bench/compare_bench
	cd build/dev/bench && ./timeline_page_bench 10000 chromium

# Planted faults, one at a time in a scratch copy: every one must make a test fail. Takes
# minutes, so it is not part of make test.
mutants: deps
	python3 tests/mutants/mutants.py

# Screenshots of both dialogs, for docs/using.md.
screenshots: build test-windows
	scripts/screenshot-qt.sh
	scripts/screenshot-timeline.sh build/dev docs
	cp build/dev/screenshots/TestMorvaneDll-qt.png build/mingw-x64/screenshots/TestMorvaneDll-win32.png docs/

clean:
	rm -rf build
