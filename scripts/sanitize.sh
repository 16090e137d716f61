#!/bin/sh
# Builds and runs the tests under a sanitizer: scripts/sanitize.sh address|thread
# (CMAKE_BUILD_PARALLEL_LEVEL sets the build's jobs, default ninja's own; CTEST_PARALLEL_LEVEL the
# tests', default one per core)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
kind=$1
dir="$root/build-$kind"
"$root/scripts/install-deps.sh"
# -O1 with line tables: readable reports at a fraction of a full debug build's time.
# The test suites' own files (test bodies, fixtures, helpers in headers) are
# built at -O0: they drive the program rather than do its work, and optimising
# them took most of the build's time. The program's code and the emulator
# library stay at -O1.
# Benchmarks measure the plain build, so they are left out here.
# The programs are linked with lld: each links most of the program under
# the sanitizer, which takes the system's linker several times as long. And
# at fixed addresses (-no-pie): a position-independent program spent most of
# its start relocating the sanitizers' tables, and every test starts one.
# Without precompiled headers: a window file that leaves out an include it
# needs compiles in the plain build, where the precompiled list brings it,
# and fails here.
cmake -S "$root" -B "$dir" -G Ninja -DKARSOLIN_SANITIZE="$kind" -DKARSOLIN_BENCH=OFF -DCMAKE_BUILD_TYPE=None \
    -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON \
    -DCMAKE_C_FLAGS="-O1 -g1" -DCMAKE_CXX_FLAGS="-O1 -g1" -DKARSOLIN_TEST_CXX_FLAGS="-O0" \
    -DCMAKE_EXE_LINKER_FLAGS="-fuse-ld=lld -no-pie" -DCMAKE_SHARED_LINKER_FLAGS="-fuse-ld=lld" >/dev/null
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/scripts/tsan.supp"
cd "$dir"
if [ "$kind" = thread ]; then
    cmake --build . --target threading_tests
    ctest --output-on-failure -j "${CTEST_PARALLEL_LEVEL:-$(nproc)}" -L threading
else
    cmake --build .
    ctest --output-on-failure -j "${CTEST_PARALLEL_LEVEL:-$(nproc)}"
fi
