#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/, with clang: AddressSanitizer,
# UndefinedBehaviorSanitizer and libFuzzer) in build-fuzz/ and runs each.
#
#   scripts/fuzz.sh [seconds per target] [target ...]   fuzz each target (default 60 s)
#   scripts/fuzz.sh --ci                                the CI run: every target over its
#                                                       checked-in corpus, then a fixed
#                                                       number of mutations (seed 1)
#
# The checked-in corpus of a target (fuzz/corpus/<target>/) holds its seeds,
# written by the target itself from the tests' cases, and the input of every
# finding; a fuzzing run keeps the units it adds in build-fuzz/corpus/<target>/
# and its findings in build-fuzz/findings/<target>/. Per target the script
# prints executions, coverage (edges and features) and the findings; it
# exits non-zero when a target found something. KBR_FUZZ_RUNS sets the CI
# run's mutations (2000), KBR_FUZZ_CXX the compiler (clang++), KBR_JOBS the
# build's jobs and how many targets run at once (nproc), KBR_FUZZ_BUILD=0
# skips the build.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ccache.sh

ci=0
seconds=60
if [ "${1:-}" = --ci ]; then
  ci=1
  shift
elif [[ "${1:-}" =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
fi

cxx=${KBR_FUZZ_CXX:-clang++}
if ! command -v "$cxx" >/dev/null 2>&1; then
  echo "fuzz: $cxx not found (scripts/install-deps.sh installs clang)" >&2
  exit 1
fi
# KBR_FUZZ_BUILD=0 runs the targets as built (several runs of this script at
# once must not build the same tree together).
if [ "${KBR_FUZZ_BUILD:-1}" = 1 ]; then
  cmake -S fuzz -B build-fuzz -DCMAKE_CXX_COMPILER="$cxx" "${kbr_launcher[@]}" >/dev/null
  cmake --build build-fuzz -j"${KBR_JOBS:-$(nproc)}" >/dev/null
fi

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in fuzz/targets/*.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi
if [ ! -x "build-fuzz/fuzz_${targets[0]}" ]; then
  echo "fuzz: no fuzz targets were built (does $cxx link -fsanitize=fuzzer?)" >&2
  exit 1
fi

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1
# One target's run; prints its table line (and the first lines of what it
# found) and fails when it found something.
fuzz_target() {
  local t=$1 work log status runs cov edges features artifacts args
  local seeds=fuzz/corpus/$t findings=build-fuzz/findings/$t
  mkdir -p "$seeds"
  # The seeds follow the target's own list (finding-* inputs stay as they are).
  rm -f "$seeds"/seed-*
  if ! KBR_FUZZ_WRITE_SEEDS="$seeds" "build-fuzz/fuzz_$t"; then
    echo "$t: writing its seeds failed"
    return 1
  fi
  rm -rf "$findings"
  mkdir -p "$findings"
  if [ $ci = 1 ]; then
    work=$(mktemp -d)
    args=(-runs="${KBR_FUZZ_RUNS:-2000}" -seed=1)
  else
    work=build-fuzz/corpus/$t
    mkdir -p "$work"
    args=(-max_total_time="$seconds")
  fi
  # A unit slower than the timeout is a finding; below it, a slow unit is
  # only the machine's load (the sanitizers make valid large calls take
  # seconds), so slow units are reported from the timeout on.
  log=$findings/log.txt
  status=0
  "build-fuzz/fuzz_$t" "$work" "$seeds" -dict=fuzz/kbrcv.dict -artifact_prefix="$findings/" \
    -print_final_stats=1 -timeout=30 -report_slow_units=30 -rss_limit_mb=3072 "${args[@]}" >"$log" 2>&1 || status=$?
  [ $ci = 1 ] && rm -rf "$work"
  runs=$(awk '/stat::number_of_executed_units/ { print $2 }' "$log")
  cov=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -1 || true)
  edges=$(echo "$cov" | awk '{ print $2 }')
  features=$(echo "$cov" | awk '{ print $4 }')
  artifacts=$(find "$findings" -type f ! -name log.txt -printf '%f ' 2>/dev/null)
  if [ $status != 0 ] || [ -n "$artifacts" ]; then
    printf '%-16s %12s %8s %8s  %s\n' "$t" "${runs:-?}" "${edges:-?}" "${features:-?}" "FOUND: ${artifacts:-exit $status} (log: $log)"
    grep -E 'ERROR|runtime error|contract broken|^SUMMARY' "$log" | head -5 | sed 's/^/    /'
    return 1
  fi
  printf '%-16s %12s %8s %8s  %s\n' "$t" "$runs" "$edges" "$features" none
}

# The targets run side by side, as many at once as there are jobs; their
# lines come out in the targets' order.
jobs=${KBR_JOBS:-$(nproc)}
lines=$(mktemp -d)
printf '%-16s %12s %8s %8s  %s\n' target executions edges features findings
running=0
for t in "${targets[@]}"; do
  if [ $running -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  { fuzz_target "$t" >"$lines/$t" 2>&1 && touch "$lines/$t.ok"; } &
  running=$((running + 1))
done
wait
found=0
for t in "${targets[@]}"; do
  cat "$lines/$t"
  [ -e "$lines/$t.ok" ] || found=1
done
rm -rf "$lines"
exit $found
