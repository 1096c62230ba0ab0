# The two commands of the README: `make run` and `make test`.
PACKAGES := cmake ninja-build g++ make libgtest-dev libgmock-dev libbenchmark-dev binutils \
            gcc-m68k-linux-gnu binutils-m68k-linux-gnu libunicorn-dev \
            libncurses-dev tmux libregina3-dev regina-rexx
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

PPC_PACKAGES := cmake ninja-build make g++-powerpc-linux-gnu qemu-user googletest
.PHONY: all deps build run test test-plain test-asan tsan test-ppc bench clean

all: build

deps:
	@scripts/deps.sh $(PACKAGES)

build/%/build.ninja: CMakeLists.txt CMakePresets.json | deps
	cmake --preset $*

build: deps build/default/build.ninja
	cmake --build --preset default -j $(JOBS)

run: build
	./build/default/tools/quorvdesk $(ARGS)

test-plain: build
	ctest --preset default

test-asan: deps build/asan/build.ninja
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan

test: test-plain test-asan

tsan: deps build/tsan/build.ninja
	cmake --build --preset tsan -j $(JOBS)
	ctest --preset tsan

# The library and the host system built as 32-bit big-endian PowerPC code, tested under qemu-ppc.
test-ppc:
	@scripts/deps.sh $(PPC_PACKAGES)
	cmake --preset ppc
	cmake --build --preset ppc -j $(JOBS)
	ctest --preset ppc

bench: build
	./build/default/bench/qvbench
	if [ -x ./build/default/bench/qvbench68k ]; then ./build/default/bench/qvbench68k; fi

clean:
	rm -rf build
