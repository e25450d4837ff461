#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are missing.
# Usage: scripts/deps.sh run|test
set -euo pipefail
packages=(cmake make g++ qt6-base-dev libsqlcipher-dev libsqlcipher0 libsqlite3-dev libsqlite3-0
          fonts-wqy-microhei)
if [ "${1:-run}" = test ]; then
  packages+=(ninja-build clang lld libclang-rt-14-dev libgtest-dev libbenchmark-dev xvfb xauth
             desktop-file-utils appstream)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}"
fi
