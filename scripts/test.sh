#!/usr/bin/env bash
# Installs what is missing, builds everything, and runs every test headless: once in a plain
# build, a short fuzzing run of the CREATE TABLE splitter, then once more under AddressSanitizer
# and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWORKBENCH_WERROR=ON -DWORKBENCH_TESTS=ON \
  -DWORKBENCH_BENCH=ON >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

# clang's libFuzzer, under the sanitizers.
cmake -S . -B build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug -DWORKBENCH_WERROR=ON -DWORKBENCH_SANITIZE=ON -DWORKBENCH_FUZZ=ON \
  -DWORKBENCH_TESTS=ON -DWORKBENCH_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"$jobs" --target create_table_parser_fuzzer
build-fuzz/tests/create_table_parser_fuzzer -max_total_time=30 -max_len=512 2>&1 | tail -n 2

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DWORKBENCH_WERROR=ON -DWORKBENCH_SANITIZE=ON \
  -DWORKBENCH_TESTS=ON -DWORKBENCH_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"
