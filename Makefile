# make test   installs what is missing, builds, and runs every test under Wine.
BUILD ?= build
JOBS  ?= $(shell nproc)

.PHONY: deps configure build test demo bench

deps:
	bash tools/install-deps

configure: deps
	@if [ ! -f $(BUILD)/build.ninja ]; then \
	  cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	        -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake; \
	fi

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	bash tools/wine-harness $(BUILD) ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# make demo   runs build/dist/Setup.exe under Wine on $DISPLAY; without a display it
#             saves pictures of the window (install and uninstall mode) into $(BUILD).
demo: build
	NV_HARNESS_DISPLAY="$${DISPLAY:-}" bash tools/wine-harness $(BUILD) bash tools/run-demo $(BUILD)

# make bench   builds the benchmark's tools and prints its table (tools/bench).
bench: build
	cmake --build $(BUILD) -j $(JOBS) --target bench_tools
	bash tools/wine-harness $(BUILD) python3 tools/bench/run-bench $(BUILD)
