# make test  : install what is missing, build, run every test
# make run   : install what is missing, build, open the program on the demo game folder
# make windows: cross-build the library, orvane-dlc-manager.exe (the Win32 windows),
#               orvane-dlc.exe and the tests with mingw-w64, then tools/bspatch.exe and
#               tools/bsdiff.exe (for the tests) from Debian's bsdiff and bzip2 sources
# make linux-dist: the native build, then the Debian package of both programs
#                  (BUILD/orvane-dlc-manager_VERSION_ARCH.deb), and a check of it unpacked
#                  into a scratch root (with ORVANE_DPKG_INSTALL=1, as root, installed and
#                  removed with dpkg too)
# make windows-dist: the Windows build, then the players' zip of both programs,
#                    bspatch.exe, the README and the licences
#                    (WINBUILD/orvane-dlc-manager-VERSION-windows.zip), and a check
#                    that every entry is there
# make windows-smoke: the Windows build, then a quick run of it under Wine
# make windows-test: the Windows build, then the module tests (the Win32 windows
#                    among them, headless) and the bspatch.exe check under Wine
# make windows-e2e: both builds, then every demo package installed and removed by
#                   orvane-dlc.exe under Wine and by the native orvane-dlc, the two
#                   game folders compared after each half
# make asan  : build with clang and the address and undefined-behaviour sanitizers,
#              the libFuzzer targets with them, and run every test (make asan-build:
#              only the build)
# make fuzz  : that build, then each libFuzzer target over its seeds, then FUZZ_TIME
#              seconds (default 30) of new fuzzing each

BUILD ?= build
WINBUILD ?= build-windows
ASANBUILD ?= build-asan
FUZZ_TIME ?= 30
JOBS ?= $(shell nproc)
# Tests at a time: twice the cores, as many tests wait on tools, processes and flushes.
TEST_JOBS ?= $(shell echo $$(( $(JOBS) * 2 )))
CMAKE_FLAGS ?=

.PHONY: all deps configure build test run linux-dist windows windows-dist windows-smoke windows-test windows-e2e asan asan-build fuzz bench clean

all: build

deps:
	@scripts/deps.sh native

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(TEST_JOBS)
	@scripts/test-unprivileged.sh $(BUILD)

# Only what it runs: the window program, the command line, the demo builder and the
# decompressor stand-in it puts in the demo folder.
run: configure
	cmake --build $(BUILD) -j $(JOBS) --target orvane-dlc-manager orvane-dlc orvane-demo \
	  orvane_decompress
	@scripts/run.sh $(BUILD)

linux-dist: build
	cd $(BUILD) && cpack -G DEB
	@tests/dist/check_deb.sh $(BUILD)

windows:
	@scripts/deps.sh windows
	@JOBS=$(JOBS) scripts/build-libarchive-windows.sh $(WINBUILD)
	cmake -S . -B $(WINBUILD) -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
	  -DCMAKE_BUILD_TYPE=Release -DORVANE_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(WINBUILD) -j $(JOBS)
	@scripts/build-bspatch-windows.sh $(WINBUILD)

windows-dist: windows
	cmake --build $(WINBUILD) --target windows-dist
	@tests/winsmoke/check_dist.sh $(WINBUILD)

windows-smoke: windows
	@tests/winsmoke/run.sh $(WINBUILD)

windows-test: windows
	@tests/winsmoke/run_tests.sh $(WINBUILD)

windows-e2e: build windows
	@tests/winsmoke/end_to_end.sh $(BUILD) $(WINBUILD)

asan-build: deps
	@scripts/deps.sh fuzz
	cmake -S . -B $(ASANBUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
	  -DORVANE_SANITIZE=ON -DORVANE_FUZZ=ON -DORVANE_BENCH=OFF \
	  -DCMAKE_CXX_FLAGS_DEBUG='-O1 -gline-tables-only' $(CMAKE_FLAGS)
	cmake --build $(ASANBUILD) -j $(JOBS)

asan: asan-build
	cd $(ASANBUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(TEST_JOBS)
	@scripts/test-unprivileged.sh $(ASANBUILD)

fuzz: asan-build
	@FUZZ_TIME=$(FUZZ_TIME) JOBS=$(JOBS) FUZZ_BUILT=1 scripts/fuzz.sh $(ASANBUILD)

bench: build
	@for b in $(BUILD)/bench/*; do [ -x "$$b" ] && "$$b"; done

clean:
	rm -rf $(BUILD) $(WINBUILD) $(ASANBUILD)
