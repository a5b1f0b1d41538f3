# The two commands a new machine needs: `make run` and `make test`. Both install what is
# missing (scripts/setup), configure and build; `make run` then runs the main job on the
# sample clip, `make test` every test suite.
PRESET ?= release
# The windows preset cross-builds framora-cli.exe (MinGW-w64) and tests it under Wine; it needs
# more packages (scripts/setup windows) and its libraries built once (scripts/build-windows-deps).
WINDOWS := $(filter windows,$(PRESET))
# `make fuzz` runs every fuzz target this long, in seconds.
FUZZ_SECONDS ?= 60

.PHONY: all setup build test run bench screenshots asan tsan clang fuzz package upscaler windows format \
	clean

all: build

setup:
	@bash scripts/setup $(WINDOWS)

build: setup
	@$(if $(WINDOWS),bash scripts/build-windows-deps build/windows)
	@cmake --preset $(PRESET) >/dev/null
	@cmake --build --preset $(PRESET)

# framora-cli.exe and its tests, in build/windows; `make test PRESET=windows` runs them under
# Wine, `make package PRESET=windows` packs the zip.
windows:
	@$(MAKE) --no-print-directory build PRESET=windows

test: build
	@bash scripts/test $(PRESET)

run: build
	@bash scripts/run

bench: build
	@bash bench/run

screenshots: build
	@bash scripts/screenshots

# The AI upscaler and its models, fetched once into a cache and checked, put where build/framora
# and build/framora-cli find them (scripts/get-upscaler). Opt-in: no other target fetches it.
upscaler:
	@bash scripts/get-upscaler build

# The .deb and the self-contained .tar.xz, in build/packages/ (cmake/packaging.cmake); they
# carry the upscaler and its models when `make upscaler` has put them in build/.
package: build
	@[ -n "$(WINDOWS)" ] || [ -x build/realesrgan-ncnn-vulkan ] || echo "package: no upscaler in" \
	  "build/ (run \`make upscaler\` first to ship it); the packages enlarge on the CPU only"
	@cmake --build --preset $(PRESET) --target package

asan:
	@$(MAKE) --no-print-directory test PRESET=asan

# The extraction, writer and library-runner tests under ThreadSanitizer; only their
# binaries are built.
tsan:
	@$(MAKE) --no-print-directory test PRESET=tsan

# The whole tree built by clang, whose -Wthread-safety (an error, like every warning) checks
# each lock of every folder, the programs and their tests included. Builds, runs nothing.
clang: setup
	@cmake --preset clang >/dev/null
	@cmake --build --preset clang

# Every libFuzzer target of fuzz/ for FUZZ_SECONDS each (Clang, ASan + UBSan).
fuzz: setup
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz
	@bash scripts/fuzz $(FUZZ_SECONDS)

format:
	@git ls-files '*.cc' '*.h' | xargs clang-format -i

clean:
	@rm -rf build
