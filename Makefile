# The two commands of the README: `make run` and `make test`.
PACKAGES := cmake ninja-build g++ make libgtest-dev libgmock-dev libbenchmark-dev binutils \
            gcc-m68k-linux-gnu binutils-m68k-linux-gnu libunicorn-dev \
            libncurses-dev tmux libregina3-dev regina-rexx libcairo2-dev fonts-amiga pkg-config
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

PPC_PACKAGES := cmake ninja-build make g++-powerpc-linux-gnu qemu-user googletest
.PHONY: all deps build run test test-plain test-asan tsan soak test-ppc mutants bench fuzz fuzz-deps proof clean

all: build

deps:
	@scripts/deps.sh $(PACKAGES)

build/%/build.ninja: CMakeLists.txt CMakePresets.json | deps
	cmake --preset $*

build: deps build/default/build.ninja
	cmake --build --preset default -j $(JOBS)

# Only what it runs: the front end, the library, the demo clients, the 68K programs.
run: deps build/default/build.ninja
	cmake --build --preset default -j $(JOBS) --target qvrun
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

# Both clients coming and going under load, for SECONDS, under ThreadSanitizer.
SECONDS ?= 20
soak: deps build/tsan/build.ninja
	cmake --build --preset tsan -j $(JOBS) --target qvsoak
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 ./build/tsan/tests/qvsoak $(SECONDS)

# The library and the host system built as 32-bit big-endian PowerPC code, tested under qemu-ppc.
test-ppc:
	@scripts/deps.sh $(PPC_PACKAGES)
	cmake --preset ppc
	cmake --build --preset ppc -j $(JOBS)
	ctest --preset ppc

# One-line changes to the library's code tried against the suite in a scratch
# copy (scripts/mutants.sh): lists the changes no test notices.
COUNT ?= 10
SEED ?= 1
mutants: deps
	JOBS=$(JOBS) scripts/mutants.sh $(COUNT) $(SEED)

bench: build
	./build/default/bench/qvbench
	./build/default/bench/qvbenchgui
	if [ -x ./build/default/bench/qvbench68k ]; then ./build/default/bench/qvbench68k; fi
	if [ -x ./build/default/bench/qvbenchidle ]; then ./build/default/bench/qvbenchidle; fi

# The fuzzers (clang and its runtimes; not needed by the two commands). Each runs
# FUZZ_SECONDS over a copy of its seed corpus, so that the seeds stay as they
# are; the first crash or broken invariant stops `make fuzz` with an error.
FUZZ_PACKAGES := clang libclang-rt-14-dev
FUZZ_SECONDS ?= 30
FUZZ_TARGETS := prefs icon arexx gui

fuzz-deps:
	@scripts/deps.sh $(PACKAGES) $(FUZZ_PACKAGES)

fuzz: fuzz-deps
	CC=clang CXX=clang++ cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	@set -e; for t in $(FUZZ_TARGETS); do \
	  work=build/fuzz/corpus/$$t; rm -rf $$work; mkdir -p $$work build/fuzz/artifacts; \
	  cp fuzz/corpus/$$t/* $$work/; \
	  echo "== fuzz_$$t: $(FUZZ_SECONDS)s"; \
	  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	    ./build/fuzz/fuzz/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -timeout=60 -rss_limit_mb=4096 \
	      -print_final_stats=1 -artifact_prefix=build/fuzz/artifacts/$$t- $$work; \
	done

# What CI proves after `make test`: the suite under ThreadSanitizer, the suite as
# PowerPC code under qemu-ppc, each fuzzer for PROOF_FUZZ_SECONDS from its seeds,
# and a soak of PROOF_SOAK_SECONDS. .ci/run (make test, then this) took 30 minutes
# from a fresh clone on 2 cores.
PROOF_FUZZ_SECONDS ?= 60
PROOF_SOAK_SECONDS ?= 300
proof:
	$(MAKE) tsan
	$(MAKE) test-ppc
	$(MAKE) fuzz FUZZ_SECONDS=$(PROOF_FUZZ_SECONDS)
	$(MAKE) soak SECONDS=$(PROOF_SOAK_SECONDS)

clean:
	rm -rf build
