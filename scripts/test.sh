#!/usr/bin/env bash
# Builds and runs every test: the Release build (with the benchmarks, built
# but not run, so they cannot rot), the programs whose results rest on the
# processor's reciprocal estimates once more under an emulated processor
# (qemu-user, whose estimates no real processor has), the same tests built with
# AddressSanitizer and UndefinedBehaviorSanitizer, every fuzz target briefly
# (clang, sanitizers, libFuzzer), then the Windows build
# (kbrcvq5.dll and kbrcore.dll cross-built with MinGW-w64) with its tests run
# under wine. The Windows build is Release only: it checks the DLLs, their
# export table and the LLP64 ABI; the sanitizers already ran on Linux. The
# Release and Windows builds are then installed into temporary prefixes,
# moved, and the example programs built against each from outside the source
# tree and run.
#
# Compilers run through ccache (scripts/ccache.sh); every stage prints its time.
set -euo pipefail
cd "$(dirname "$0")/.."
# A fresh machine gets its packages first; on a prepared one this only checks.
bash scripts/install-deps.sh
source scripts/ccache.sh
jobs=${KBR_JOBS:-$(nproc)}

stage_start=0
stage_counts=""
stage() {
  stage_start=$(date +%s)
  stage_counts=$(kbr_ccache_counts)
  echo "=== $1"
}
stage_done() {
  kbr_ccache_report $stage_counts
  echo "=== $1 took $(( $(date +%s) - stage_start )) s"
}
# Totals of the GoogleTest cases that ran in a build's last ctest run, and
# how many manifest names the export test found exported; the sums over all
# builds close the run.
total_passed=0
total_failed=0
summary() {
  local log="$1/Testing/Temporary/LastTest.log"
  local passed failed
  passed=$({ grep -ho '^\[  PASSED  \] [0-9]*' "$log" || true; } | awk '{ s += $NF } END { print s + 0 }')
  failed=$({ grep -ho '^\[  FAILED  \] [0-9]* test' "$log" || true; } | awk '{ s += $3 } END { print s + 0 }')
  echo "$2: $passed passed, $failed failed"
  total_passed=$(( total_passed + passed ))
  total_failed=$(( total_failed + failed ))
  grep -h "^exported [0-9]* of [0-9]*" "$log" || true
}

stage "Linux, Release"
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Release -DKBR_BUILD_TESTS=ON -DKBR_BUILD_BENCH=ON \
  "${kbr_launcher[@]}" >/dev/null
cmake --build build-test -j"$jobs"
(cd build-test && ctest --output-on-failure -j"$jobs")
summary build-test linux
stage_done "Linux, Release"

stage "Linux, emulated estimates (qemu-x86_64 -cpu max, both tiers)"
# The programs whose results rest on the processor's reciprocal estimates,
# on a processor whose estimates differ from every real one's.
bash scripts/emulated.sh build-test
total_passed=$(( total_passed + $(cat build-test/emulated/passed) ))
stage_done "Linux, emulated estimates (qemu-x86_64 -cpu max, both tiers)"

stage "Linux, install and use"
bash scripts/check-install.sh build-test
stage_done "Linux, install and use"

stage "Linux, ASan/UBSan"
# -O1 keeps the sanitizer build quick and its reports close to the source;
# no result depends on the optimisation level (the float selections that must
# keep an operand's bits are written with intrinsics the compiler cannot turn
# into minss/maxss). Line tables only (-g1): the reports keep file and line,
# and the build takes about a quarter less time than with full debug
# information.
asan_flags="-O1 -g1 -DNDEBUG"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKBR_BUILD_TESTS=ON -DKBR_SANITIZE=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$asan_flags" -DCMAKE_C_FLAGS_RELWITHDEBINFO="$asan_flags" \
  "${kbr_launcher[@]}" >/dev/null
cmake --build build-asan -j"$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j"$jobs")
summary build-asan sanitizers
stage_done "Linux, ASan/UBSan"

stage "Linux, fuzz targets (clang, ASan/UBSan)"
# Every fuzz target over its checked-in corpus (the tests' cases and every
# earlier finding), then a fixed number of mutations with a fixed seed: a
# regression of a finding fails here. Longer runs: scripts/fuzz.sh [seconds].
bash scripts/fuzz.sh --ci
fuzz_targets=$(ls fuzz/targets/*.cpp | wc -l)
echo "fuzz: $fuzz_targets passed, 0 failed"
total_passed=$(( total_passed + fuzz_targets ))
stage_done "Linux, fuzz targets (clang, ASan/UBSan)"

if [ "${KBR_WITH_WINDOWS:-1}" = 1 ]; then
  stage "Windows (MinGW-w64), tests under wine"
  # The wine prefix is created inside build-win on the first run.
  cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=Release -DKBR_BUILD_TESTS=ON "${kbr_launcher[@]}" >/dev/null
  cmake --build build-win -j"$jobs"
  # Under load wine's client now and then loses its server connection
  # ("recvmsg: Connection reset by peer") and the program dies unstarted; a
  # failed test gets one more run. The tests are deterministic, so a real
  # failure fails both.
  (cd build-win && ctest --output-on-failure -j"$jobs" --repeat until-pass:2)
  summary build-win wine
  stage_done "Windows (MinGW-w64), tests under wine"

  stage "Windows, install and use"
  bash scripts/check-install.sh build-win
  stage_done "Windows, install and use"
fi

echo "total: $total_passed passed, $total_failed failed"
