# The two commands of the README: `make run` and `make test`.
# bash: the fuzz recipe takes the fuzzer's status through a pipe.
SHELL := /bin/bash
PACKAGES := cmake ninja-build g++ make libgtest-dev libgmock-dev libbenchmark-dev binutils \
            gcc-m68k-linux-gnu binutils-m68k-linux-gnu libunicorn-dev \
            libncurses-dev tmux libregina3-dev regina-rexx libcairo2-dev fonts-amiga pkg-config \
            libfontconfig1-dev fonts-dejavu-core python3 \
            libsdl2-dev xvfb xdotool x11-apps imagemagick xclip \
            libvncserver-dev novnc gvncviewer xtightvncviewer chromium openssl
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

PPC_PACKAGES := cmake ninja-build make g++-powerpc-linux-gnu qemu-user googletest python3
.PHONY: all deps build run test test-plain test-asan tsan soak test-ppc mutants bench fuzz fuzz-deps fuzz-build fuzz-merge proof picture clean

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

# One-line changes to the code tried against the suite in scratch copies
# (scripts/mutants.py): the kill figure, and the changes no test notices.
# SEED drawn when not given; SCOPE=platform for the platform's loader, icons
# and DOS; COPIES at once, each built with MUTANT_JOBS.
COUNT ?= 10
SEED ?=
SCOPE ?= library
COPIES ?= 4
MUTANT_JOBS ?= 3
mutants: deps
	SCOPE=$(SCOPE) COPIES=$(COPIES) JOBS=$(MUTANT_JOBS) scripts/mutants.sh $(COUNT) $(SEED)

bench: build
	./build/default/bench/qvbench
	set -o pipefail; ./build/default/bench/qvbenchgui --benchmark_repetitions=3 | tee build/default/bench/gui.txt
	scripts/proof_table.sh build/default/bench/gui.txt
	if [ -x ./build/default/bench/qvbenchscreen ]; then ./build/default/bench/qvbenchscreen; fi
	if [ -x ./build/default/bench/qvbench68k ]; then ./build/default/bench/qvbench68k; fi
	if [ -x ./build/default/bench/qvbenchidle ]; then ./build/default/bench/qvbenchidle; fi
	if [ -x ./build/default/bench/qvbenchwindow ]; then ./build/default/bench/qvbenchwindow; fi
	if [ -x ./build/default/bench/qvbenchremote ]; then ./build/default/bench/qvbenchremote; fi

# The fuzzers (clang and its runtimes; not needed by the two commands). Each runs
# FUZZ_SECONDS over a copy of its seed corpus, so that the seeds stay as they
# are, on the one core FUZZ_CPU (its clients' tasks too: the rate is that of one
# core, and a hand-over between tasks costs no wake-up across cores); the first
# crash or broken invariant stops `make fuzz` with an error. Each ends with a
# line of its rate. FUZZ_MAXLEN_<name> bounds an input where longer ones test
# nothing more: a settings file is read no further than its record and name.
FUZZ_PACKAGES := clang libclang-rt-14-dev
FUZZ_SECONDS ?= 30
FUZZ_TARGETS := prefs icon arexx gui hunks
# The first core this process may run on (0 on a machine of its own).
FUZZ_CPU ?= $(shell sed -n 's/^Cpus_allowed_list:[[:space:]]*\([0-9]*\).*/\1/p' /proc/self/status 2>/dev/null)
FUZZ_MAXLEN_prefs := 512
FUZZ_PIN := $(if $(FUZZ_CPU),$(shell command -v taskset >/dev/null 2>&1 && echo taskset -c $(FUZZ_CPU)))

fuzz-deps:
	@scripts/deps.sh $(PACKAGES) $(FUZZ_PACKAGES)

fuzz-build: fuzz-deps
	CC=clang CXX=clang++ cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)

fuzz: fuzz-build
	@set -e; rates=""; for t in $(FUZZ_TARGETS); do \
	  work=build/fuzz/corpus/$$t; rm -rf $$work; mkdir -p $$work build/fuzz/artifacts; \
	  cp fuzz/corpus/$$t/* $$work/; \
	  case $$t in prefs) maxlen="-max_len=$(FUZZ_MAXLEN_prefs)";; *) maxlen="";; esac; \
	  echo "== fuzz_$$t: $(FUZZ_SECONDS)s"; \
	  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	    $(FUZZ_PIN) ./build/fuzz/fuzz/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -timeout=60 -rss_limit_mb=4096 $$maxlen \
	      -print_final_stats=1 -artifact_prefix=build/fuzz/artifacts/$$t- $$work 2>&1 | tee build/fuzz/$$t.log; \
	  test $${PIPESTATUS[0]} -eq 0; \
	  rate=$$(sed -n 's/^stat::average_exec_per_sec: *//p' build/fuzz/$$t.log); \
	  echo "fuzz_$$t: $$rate exec/s"; rates="$$rates\nfuzz_$$t: $$rate exec/s"; \
	done; echo "== rates, one core:"; printf "$$rates\n" | sed '/^$$/d'

# Each corpus in fuzz/corpus merged (libFuzzer's -merge=1) with what the last
# `make fuzz` found in build/fuzz/corpus: the fewest inputs that reach every
# feature either reached, put in place of the committed ones, so that the
# repository keeps a small corpus that starts each run where the last left off.
fuzz-merge: fuzz-build
	@set -e; for t in $(FUZZ_TARGETS); do \
	  merged=build/fuzz/merged/$$t; rm -rf $$merged; mkdir -p $$merged build/fuzz/corpus/$$t; \
	  case $$t in prefs) maxlen="-max_len=$(FUZZ_MAXLEN_prefs)";; *) maxlen="";; esac; \
	  before=$$(ls fuzz/corpus/$$t | wc -l); \
	  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	    ./build/fuzz/fuzz/fuzz_$$t -merge=1 $$maxlen $$merged fuzz/corpus/$$t build/fuzz/corpus/$$t \
	      >build/fuzz/$$t-merge.log 2>&1 || { cat build/fuzz/$$t-merge.log; exit 1; }; \
	  test -n "$$(ls $$merged)"; \
	  rm -rf fuzz/corpus/$$t; mv $$merged fuzz/corpus/$$t; \
	  echo "fuzz_$$t: $$(ls fuzz/corpus/$$t | wc -l) inputs of $$(cat fuzz/corpus/$$t/* | wc -c) bytes (were $$before)"; \
	done

# What CI proves after `make test`: the suite under ThreadSanitizer, the suite as
# PowerPC code under qemu-ppc, each fuzzer for PROOF_FUZZ_SECONDS from its seeds,
# and a soak of PROOF_SOAK_SECONDS. .ci/run (make test, then this) took 29 minutes
# from a fresh clone pinned to 2 cores of a loaded machine: make test 10.5
# (plain 4.5, sanitizers 6), tsan 3.5, test-ppc 4, fuzz 6, soak 5.
PROOF_FUZZ_SECONDS ?= 60
PROOF_SOAK_SECONDS ?= 300
proof:
	$(MAKE) tsan
	$(MAKE) test-ppc
	$(MAKE) fuzz FUZZ_SECONDS=$(PROOF_FUZZ_SECONDS)
	$(MAKE) soak SECONDS=$(PROOF_SOAK_SECONDS)

# The README's picture, docs/screen.png: the desktop played from
# docs/screen.script on a configuration of its own, drawn as the screen shows.
picture: deps build/default/build.ninja
	cmake --build --preset default -j $(JOBS) --target qvrun
	rm -rf build/picture
	./build/default/tools/quorvdesk --config build/picture --screen 640x300 --script docs/screen.script </dev/null

clean:
	rm -rf build
