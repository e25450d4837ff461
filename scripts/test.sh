#!/usr/bin/env bash
# Installs what is missing, then builds everything once with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer, warnings as errors, and runs every test headless while the
# CREATE TABLE splitter gets a short fuzzing run. Beside it, g++ (the compiler of the run command
# and of a packager's plain build) compiles the program and its tests as they are released, also
# with warnings as errors, with CMake's default generator as the run command builds it, and the
# tests run again on that build: the two compilers may order what C++ leaves unordered differently.
# The benchmarks are checked by clang alone. The g++ build runs at the lowest priority, so that it
# takes what the clang build and the tests leave idle. The time of each phase is printed as it
# ends.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${WORKBENCH_JOBS:-$(nproc)}
started=$SECONDS
phase() { echo "-- $1: $((SECONDS - $2)) s (at $((SECONDS - started)) s)"; }

t=$SECONDS
scripts/deps.sh test
phase install "$t"

# Both trees are configured at once. Sources are compiled eight to a unit in both: the library
# sources share most of their headers, and this halves the time of each build. Line tables are
# all a sanitizer's report needs; lld links faster than the default linker. The clang tree links
# the two libraries as shared ones, so that the test programs do not each carry a copy of them.
t=$SECONDS
cmake -S . -B build-test -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld \
  -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld -DWORKBENCH_SHARED_LIBS=ON \
  -DWORKBENCH_WERROR=ON -DWORKBENCH_SANITIZE=ON -DWORKBENCH_FUZZ=ON -DWORKBENCH_TESTS=ON \
  -DWORKBENCH_BENCH=ON -DWORKBENCH_PCH=ON -DCMAKE_UNITY_BUILD=ON \
  -DCMAKE_UNITY_BUILD_BATCH_SIZE=8 >/dev/null &
clang_configure=$!
cmake -S . -B build-gcc -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld \
  -DWORKBENCH_SHARED_LIBS=ON -DWORKBENCH_WERROR=ON -DWORKBENCH_TESTS=ON \
  -DWORKBENCH_BENCH=OFF -DWORKBENCH_PCH=ON -DCMAKE_UNITY_BUILD=ON \
  -DCMAKE_UNITY_BUILD_BATCH_SIZE=8 >/dev/null
wait "$clang_configure"
phase configure "$t"

# The g++ build in a process group of its own, so that an early exit ends all of it.
gcc_started=$SECONDS
setsid nice -n 19 cmake --build build-gcc -j"$jobs" >build-gcc/build.log 2>&1 &
gcc=$!
fuzzer=
cleanup() {
  kill -- -"$gcc" 2>/dev/null || true
  [ -z "$fuzzer" ] || kill "$fuzzer" 2>/dev/null || true
}
trap cleanup EXIT

t=$SECONDS
cmake --build build-test -j"$jobs"
phase "clang build" "$t"

t=$SECONDS
export QT_QPA_PLATFORM=offscreen
symbolizer=/usr/lib/llvm-14/bin/llvm-symbolizer
[ -x "$symbolizer" ] || symbolizer=
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1${symbolizer:+:external_symbolizer_path=$symbolizer}
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1${symbolizer:+:external_symbolizer_path=$symbolizer}
build-test/tests/create_table_parser_fuzzer -max_total_time=30 -max_len=512 \
  >build-test/fuzz.log 2>&1 &
fuzzer=$!
ctest --test-dir build-test --output-on-failure -j"$jobs"
if ! wait "$fuzzer"; then
  cat build-test/fuzz.log
  exit 1
fi
fuzzer=
tail -n 2 build-test/fuzz.log
phase "tests and fuzzing" "$t"

if ! wait "$gcc"; then
  cat build-gcc/build.log
  echo "The g++ build failed (above)."
  exit 1
fi
phase "g++ build (begun with the clang build)" "$gcc_started"

t=$SECONDS
ctest --test-dir build-gcc --output-on-failure -j"$jobs"
phase "g++ tests" "$t"
phase total "$started"
