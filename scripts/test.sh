#!/usr/bin/env bash
# Installs what is missing, then builds everything once with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer, warnings as errors, and runs every test headless while the
# CREATE TABLE splitter gets a short fuzzing run. Last, the program is compiled with g++, the
# compiler of the run command, also with warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
jobs=$(nproc)

# Line tables are all a sanitizer's report needs; lld links the sanitized programs faster.
cmake -S . -B build-test -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld \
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

# A unity build (sources compiled eight to a unit) halves the time of this check.
cmake -S . -B build-gcc -G Ninja -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=Release \
  -DWORKBENCH_WERROR=ON -DWORKBENCH_TESTS=OFF -DWORKBENCH_BENCH=OFF \
  -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=8 >/dev/null
cmake --build build-gcc -j"$jobs"
