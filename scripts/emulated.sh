#!/usr/bin/env bash
# Runs the test programs whose results rest on the processor's reciprocal and
# reciprocal-square-root estimates under an emulated processor, on both
# instruction tiers. qemu-x86_64 -cpu max (AVX2 included) computes the
# estimates as exact reciprocals, a table no real processor has: a test that
# pinned what one processor returns, or a tolerance narrower than the
# estimates' documented error allows, fails here.
#
#   bash scripts/emulated.sh <build dir>     (a Release build with the tests, e.g. build-test)
#
# Each program runs with the filter beside it: the estimate cases of the
# heavy programs (the formulas, the integer forms that correct an estimate,
# the Gaussian taps, the gradients' L2 forms) and, of the programs that only
# might lean on an estimate, everything but the calling cycles at every block
# offset, which the native runs cover. A program and tier fail the stage
# when they run no test (a filter that no longer matches) or report another
# tier than the one asked for. KBR_JOBS sets how many run at once (nproc).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: scripts/emulated.sh <build dir>}
jobs=${KBR_JOBS:-$(nproc)}
if ! command -v qemu-x86_64 >/dev/null 2>&1; then
  echo "emulated: qemu-x86_64 not found (scripts/install-deps.sh installs qemu-user)" >&2
  exit 1
fi

# program (tests/<folder> with '_' for '/')   gtest filter
programs=(
  "core                  Sqrt*:SqrtMembers*:Magnitude*:Atan2*:ThresholdMagnitude*"
  "filter_gaussian       GaussianLegacySpec*:GaussianSpec*:GaussianBorder/*"
  "filter_derivative     Gradient*"
  "feature_canny         -*Blocks*"
  "feature_canny_border  -*Blocks*"
  "feature_harris        -*Blocks*"
  "feature_eigen         -*Blocks*:LineSuppression*"
  "distance_chamfer      *"
  "distance_true_distance *"
  "distance_inpaint      *"
  "statistics_fgmm       *"
  "pyramid_optical_flow  -*Block*"
  "support_check         *"
)

logs="$build/emulated"
rm -rf "$logs"
mkdir -p "$logs"
run() {  # program filter tier
  local log="$logs/$1.$3.log" start=$SECONDS rc=0
  KBR_TEST_SIMD_TIER=$3 qemu-x86_64 -cpu max "$build/tests/test_$1" --gtest_brief=1 --gtest_filter="$2" \
    >"$log" 2>&1 || rc=$?
  echo "$rc $(( SECONDS - start )) $1 $3 $2" >>"$logs/results"
}
export -f run
export logs build
for entry in "${programs[@]}"; do
  read -r program filter <<<"$entry"
  [ -x "$build/tests/test_$program" ] || { echo "emulated: $build/tests/test_$program is missing" >&2; exit 1; }
  # The AVX2 tier (the emulated processor has it) and the SSE3 tier forced.
  printf '%s %s avx2\n%s %s sse3\n' "$program" "$filter" "$program" "$filter"
done | xargs -P "$jobs" -L 1 bash -c 'run "$0" "$1" "$2"'

failed=0
total=0
while read -r rc seconds program tier filter; do
  log="$logs/$program.$tier.log"
  passed=$({ grep -ho '^\[  PASSED  \] [0-9]*' "$log" || true; } | awk '{ s += $NF } END { print s + 0 }')
  total=$(( total + passed ))
  why=""
  if [ "$rc" != 0 ]; then
    why="exit $rc"
  elif [ "$passed" = 0 ]; then
    # A filter that matches nothing (a test renamed or moved) runs no case
    # and exits 0: that would be a stage that checked nothing.
    why="no test ran: the filter '$filter' matches no test of test_$program"
  else
    # Each run must have had the tier it asked for: AVX2 from the emulated
    # processor, SSE3 through the test-only switch.
    want=AVX2; [ "$tier" = sse3 ] && want=SSE3
    grep -q "^SIMD tier: $want\$" "$log" || why="ran on $(sed -n 's/^SIMD tier: //p' "$log" | head -1 | grep . || echo 'no reported') tier, not $want"
  fi
  if [ -z "$why" ]; then
    printf '  %-24s %-4s %4d s  %d passed\n' "$program" "$tier" "$seconds" "$passed"
  else
    printf '  %-24s %-4s %4d s  FAILED (%s)\n' "$program" "$tier" "$seconds" "$why"
    sed -n '/^\[  FAILED  \]/p; /Failure$/,+6p' "$log" | head -40
    failed=1
  fi
done < <(sort -k3,3 -k4,4 "$logs/results")
echo "emulated: $total passed"
echo "$total" >"$logs/passed"
exit $failed
