# make test  : install what is missing, build, run every test
# make run   : install what is missing, build, open the program on the demo game folder
# make windows: cross-build the library, orvane-dlc-manager.exe (the Win32 windows),
#               orvane-dlc.exe and the tests with mingw-w64, then tools/bspatch.exe and
#               tools/bsdiff.exe (for the tests) from Debian's bsdiff and bzip2 sources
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
# make asan  : build and test with the address and undefined-behaviour sanitizers
# make fuzz  : build the libFuzzer targets with clang, run each over its seeds, then
#              FUZZ_TIME seconds (default 30) of new fuzzing each

BUILD ?= build
WINBUILD ?= build-windows
ASANBUILD ?= build-asan
FUZZBUILD ?= build-fuzz
FUZZ_TIME ?= 30
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build test run windows windows-dist windows-smoke windows-test windows-e2e asan fuzz bench clean

all: build

deps:
	@scripts/deps.sh native

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)
	@scripts/test-unprivileged.sh $(BUILD)

# Only what it runs: the window program, the command line, the demo builder and the
# decompressor stand-in it puts in the demo folder.
run: configure
	cmake --build $(BUILD) -j $(JOBS) --target orvane-dlc-manager orvane-dlc orvane-demo \
	  orvane_decompress
	@scripts/run.sh $(BUILD)

windows:
	@scripts/deps.sh windows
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

asan: deps
	cmake -S . -B $(ASANBUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVANE_SANITIZE=ON \
	  -DORVANE_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(ASANBUILD) -j $(JOBS)
	cd $(ASANBUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)
	@scripts/test-unprivileged.sh $(ASANBUILD)

fuzz:
	@FUZZ_TIME=$(FUZZ_TIME) JOBS=$(JOBS) scripts/fuzz.sh $(FUZZBUILD)

bench: build
	@for b in $(BUILD)/bench/*; do [ -x "$$b" ] && "$$b"; done

clean:
	rm -rf $(BUILD) $(WINBUILD) $(ASANBUILD) $(FUZZBUILD)
