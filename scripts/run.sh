#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh run
cmake -S . -B build-app -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWORKBENCH_TESTS=OFF -DWORKBENCH_BENCH=OFF >/dev/null
cmake --build build-app -j"$(nproc)" --target sqlite-workbench
exec build-app/src/sqlite-workbench "$@"
