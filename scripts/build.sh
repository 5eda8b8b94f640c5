#!/usr/bin/env bash
# Builds the library (Release) and runs the demo program.
set -euo pipefail
cd "$(dirname "$0")/.."
KBR_WITH_WINDOWS=0 bash scripts/install-deps.sh
source scripts/ccache.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DKBR_BUILD_TESTS=OFF "${kbr_launcher[@]}" >/dev/null
cmake --build build -j"$(nproc)"
(cd build && examples/kbrcv_demo)
