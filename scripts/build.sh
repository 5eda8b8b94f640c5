#!/usr/bin/env bash
# Builds the library (Release) and runs the demo program, which writes its
# images into build/. Installs only the compiler, CMake and ccache.
set -euo pipefail
cd "$(dirname "$0")/.."
KBR_DEPS=build bash scripts/install-deps.sh
source scripts/ccache.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DKBR_BUILD_TESTS=OFF "${kbr_launcher[@]}" >/dev/null
cmake --build build -j"$(nproc)"
(cd build && examples/kbrcv_demo)
