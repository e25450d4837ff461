#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are missing, and without what
# they merely recommend (for Qt a desktop's worth of themes and services, for clang LLVM's own
# development files): the build uses none of it, and a new machine installs in half the time.
# Qt Charts draws the plot dock; its CMake files need Qt OpenGL's, which Debian packages apart.
# Usage: scripts/deps.sh run|test
set -euo pipefail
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
