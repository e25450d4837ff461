#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are missing, and without what
# they merely recommend (for Qt a desktop's worth of themes and services, for clang LLVM's own
# development files): the build uses none of it, and a new machine installs in half the time.
# Qt Charts draws the plot dock; its CMake files need Qt OpenGL's, which Debian packages apart.
# Usage: scripts/deps.sh run|test
set -euo pipefail
cd "$(dirname "$0")/.."
# qt6-l10n-tools compiles the English translation; qt6-translations-l10n holds Qt's own texts in
# Chinese (the standard buttons, the file dialog).
packages=(cmake make g++ qt6-base-dev libssl-dev libsqlite3-dev libsqlite3-0
          fonts-wqy-microhei qt6-l10n-tools qt6-translations-l10n qt6-charts-dev
          qt6-svg-dev libqt6opengl6-dev)
if [ "${1:-run}" = test ]; then
  # llvm-14 brings llvm-symbolizer, for sanitizer reports with file names and lines; the sqlite3
  # shell and python3 read the exported files back in the tests; sqldiff (sqlite3-tools) checks
  # the comparison's scripts and is the comparison benchmark's baseline; the sqlcipher shell
  # (SQLCipher 3.4.1) reads and writes encrypted files beside the program's; the two validators
  # check the installed desktop entry and metainfo.
  packages+=(ninja-build clang lld libclang-rt-14-dev llvm-14 libgtest-dev libbenchmark-dev
             sqlite3 sqlite3-tools sqlcipher python3 desktop-file-utils appstream)
  # Node.js and npm build the SQLCipher-compatible addon below (a Node.js already there is kept).
  command -v node >/dev/null || packages+=(nodejs)
  command -v npm >/dev/null || packages+=(npm)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ "${1:-run}" = test ]; then
  # better-sqlite3-multiple-ciphers, an independent SQLCipher-compatible implementation (a Node.js
  # addon) that the tests check the program's encrypted files against: built from its source
  # from the npm registry against the installed Node.js's own headers (no prebuilt binary, no
  # header download), into build-npm/ beside the build trees, not globally.
  addon=build-npm/node_modules/better-sqlite3-multiple-ciphers/build/Release/better_sqlite3.node
  if [ ! -f "$addon" ]; then
    echo "Building the SQLCipher-compatible Node.js addon (about a minute)"
    mkdir -p build-npm
    [ -f build-npm/package.json ] || echo '{"private": true}' >build-npm/package.json
    if ! (cd build-npm && JOBS=4 npm_config_build_from_source=true npm_config_nodedir=/usr \
          npm install --no-audit --no-fund --no-save better-sqlite3-multiple-ciphers@12 \
          >npm-install.log 2>&1); then
      cat build-npm/npm-install.log
      exit 1
    fi
  fi
fi
