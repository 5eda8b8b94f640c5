#!/usr/bin/env bash
# Prints one digest per fuzz target over a corpus: every status and every
# byte its calls must write but the addresses an Init hands back, input
# after input in the order of the file names. Two builds that print the same digests over the same corpus compute
# alike on it; each input's calls also run on both instruction tiers (the
# harness fails when the AVX2 tier differs from SSE3). A change that must
# not move a bit is proven by the digests before and after it.
#
#   bash scripts/digest.sh <corpus root> [target ...]
#
# The corpus root holds one folder per target (fuzz/corpus has that shape;
# a larger one comes from a fuzzing run's build-fuzz/corpus). Targets
# default to every folder of the root that has a target. The fuzz targets
# are built first (build-fuzz/, as scripts/fuzz.sh builds them);
# KBR_FUZZ_BUILD=0 uses them as built.
set -euo pipefail
cd "$(dirname "$0")/.."
root=${1:?usage: scripts/digest.sh <corpus root> [target ...]}
shift
source scripts/ccache.sh
if [ "${KBR_FUZZ_BUILD:-1}" = 1 ]; then
  cmake -S fuzz -B build-fuzz -DCMAKE_CXX_COMPILER="${KBR_FUZZ_CXX:-clang++}" "${kbr_launcher[@]}" >/dev/null
  cmake --build build-fuzz -j"${KBR_JOBS:-$(nproc)}" >/dev/null
fi
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for d in "$root"/*/; do
    t=$(basename "$d")
    [ -x "build-fuzz/fuzz_$t" ] && targets+=("$t")
  done
fi
export ASAN_OPTIONS=detect_leaks=0
# No heap address enters a digest (the harness leaves out the addresses an
# Init hands back and the blocks that may hold them), so two builds, or two
# runs with other address layouts, compare as they stand. libFuzzer runs an
# input that allocated more than it freed a second time to look for a leak
# (its own flag, not ASan's), which would print a second digest. No memory
# limit: libFuzzer samples the memory once a second, so whether a short peak
# of a large call stops the run would depend on the machine.
for t in "${targets[@]}"; do
  dir="$root/$t"
  [ -d "$dir" ] || { echo "$t: no corpus in $dir" >&2; exit 1; }
  # The inputs go in file-name order, 200 to a run; libFuzzer runs the files
  # it is given in that order and prints the harness's digest after each.
  digest=$(find "$dir" -maxdepth 1 -type f -printf '%f\n' | LC_ALL=C sort |
    (cd "$dir" && xargs -r -n 200 env KBR_FUZZ_DIGEST=1 "$OLDPWD/build-fuzz/fuzz_$t" -detect_leaks=0 -rss_limit_mb=0 2>&1) |
    { grep '^digest ' || true; } | sha256sum | cut -c1-16)
  inputs=$(find "$dir" -maxdepth 1 -type f | wc -l)
  echo "$t $digest ($inputs inputs)"
done
