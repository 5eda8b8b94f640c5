#!/usr/bin/env bash
# Installs what building and testing kbrcv needs on a Debian 12 machine,
# without questions. KBR_DEPS=build installs only what building the library
# and its demo needs (the compiler, CMake, ccache). KBR_WITH_WINDOWS=0 leaves
# out the Windows build's tools: the MinGW-w64 cross compiler, GoogleTest's
# sources (built with that compiler) and wine to run the tests. The DLLs and
# tests are 64-bit only, so wine64 is enough: no i386 architecture and no
# wine32 are needed. ccache caches compilations between builds; pkg-config is
# what the install check builds the demo with. clang and its runtime
# libraries (libFuzzer and the sanitizers) build the fuzz targets. python3
# runs the export style check among the tests. qemu-user runs the tests of
# estimate-based results on an emulated processor. Packages named as arguments
# are installed along with them (the benchmark table adds OpenCV and python3).
#
#   bash scripts/install-deps.sh [package ...]
set -euo pipefail
if [ "${KBR_DEPS:-all}" = build ]; then
  pkgs=(cmake make g++ ccache "$@")
else
  pkgs=(cmake make g++ ccache pkgconf libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev python3
    qemu-user "$@")
  [ "${KBR_WITH_WINDOWS:-1}" = 1 ] && pkgs+=(g++-mingw-w64-x86-64 googletest wine64 wine)
fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" = 0 ] || SUDO=sudo
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi
