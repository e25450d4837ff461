#!/usr/bin/env bash
# Installs what is missing, then builds everything once with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer, warnings as errors, and runs every test headless while the
# CREATE TABLE splitter gets a short fuzzing run. Last, the program is compiled with g++, the
# compiler of the run command, also with warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
jobs=$(nproc)

cmake -S . -B build-test -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
  -DWORKBENCH_WERROR=ON -DWORKBENCH_SANITIZE=ON -DWORKBENCH_FUZZ=ON -DWORKBENCH_TESTS=ON \
  -DWORKBENCH_BENCH=ON -DWORKBENCH_PCH=ON >/dev/null
cmake --build build-test -j"$jobs"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
build-test/tests/create_table_parser_fuzzer -max_total_time=30 -max_len=512 \
  >build-test/fuzz.log 2>&1 &
fuzzer=$!
trap 'kill "$fuzzer" 2>/dev/null || true' EXIT
ctest --test-dir build-test --output-on-failure -j"$jobs"
if ! wait "$fuzzer"; then
  cat build-test/fuzz.log
  exit 1
fi
tail -n 2 build-test/fuzz.log

cmake -S . -B build-gcc -G Ninja -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=Release \
  -DWORKBENCH_WERROR=ON -DWORKBENCH_TESTS=OFF -DWORKBENCH_BENCH=OFF >/dev/null
cmake --build build-gcc -j"$jobs"
