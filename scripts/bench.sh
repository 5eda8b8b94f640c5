#!/usr/bin/env bash
# Builds the benchmarks in Release and prints the table of our calls beside
# OpenCV 4.6 (one thread, same data, same run): family, form, pixels per
# call, our time on each instruction tier (SSE3, and AVX2 where the processor
# has it), OpenCV's time on its SSE2 baseline and on its dispatched path, and
# the ratios ours / OpenCV, with their geometric mean per family.
#
#   bash scripts/bench.sh [filter regex] [min time per benchmark in s] [repetitions]
#
# The filter selects rows by "family/form" (for example 'pipeline' or
# 'pipeline/8u-16s-8u C1'). Each benchmark runs `repetitions` times, in random
# order among the others so a passing burst of load on a shared machine does
# not fall on one side of a ratio; the table keeps each one's fastest run.
# The scalar-loop benchmarks are in build-bench/bench/kbrcv_bench.
set -euo pipefail
cd "$(dirname "$0")/.."
filter="${1:-.}"
min_time="${2:-0.2}"
repetitions="${3:-3}"
KBR_WITH_WINDOWS=0 bash scripts/install-deps.sh libopencv-dev python3
source scripts/ccache.sh
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKBR_BUILD_TESTS=OFF -DKBR_BUILD_BENCH=ON \
  "${kbr_launcher[@]}" >/dev/null
cmake --build build-bench -j"${KBR_JOBS:-$(nproc)}" --target kbrcv_peer_bench kbrcv_bench
out=build-bench/peer.json
# The rows in the order the families register them (the runs are shuffled).
build-bench/bench/kbrcv_peer_bench --benchmark_filter="$filter" --benchmark_list_tests >build-bench/peer.list
build-bench/bench/kbrcv_peer_bench --benchmark_filter="$filter" --benchmark_min_time="$min_time" \
  --benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true \
  --benchmark_format=json --benchmark_out="$out" --benchmark_out_format=json >/dev/null
python3 - "$out" build-bench/peer.list "$repetitions" <<'PY'
import json, math, sys

def split(name):  # "family/form/kind"
    family, rest = name.split("/", 1)
    form, kind = rest.rsplit("/", 1)
    return (family, form), kind

data = json.load(open(sys.argv[1]))
order = []
for name in open(sys.argv[2]).read().split("\n"):
    if name.count("/") >= 2 and split(name)[0] not in order:
        order.append(split(name)[0])
best = {}  # (family, form) -> kind -> (ms, pixels per call) of the fastest run
for b in data["benchmarks"]:
    if b.get("run_type", "iteration") != "iteration":
        continue
    key, kind = split(b["run_name"])
    ms = b["real_time"]
    # Rates count processor time: that gives back the pixels of one call.
    run = (ms, b.get("items_per_second", 0.0) * b["cpu_time"] / 1e3)
    if kind not in best.setdefault(key, {}) or ms < best[key][kind][0]:
        best[key][kind] = run
rows = [k for k in order if all(kind in best.get(k, {}) for kind in ("ours", "cv_sse2", "cv_auto"))]

ctx = data["context"]
print(f"{ctx.get('num_cpus', '?')} CPUs at {ctx.get('mhz_per_cpu', '?')} MHz, load average "
      + " ".join(f"{x:.2f}" for x in ctx.get("load_avg", [])) + f"; each time the fastest of {sys.argv[3]} runs")
fw = max([len(k[1]) for k in rows] + [24])
line = "{:<10} {:<%d} {:>5} {:>7} {:>9} {:>9} {:>9} {:>9} {:>6} {:>6} {:>6}" % fw
print("ratios: sse3/sse2 = our SSE3 tier / OpenCV's SSE2 baseline; sse3/auto and avx2/auto = our SSE3 and AVX2")
print("tiers / OpenCV's dispatched path (the AVX2 columns repeat the SSE3 ones where the processor has no AVX2)")
print(line.format("family", "form", "Mpx", "Mpx/s", "sse3 ms", "avx2 ms", "cv sse2", "cv auto", "s3/s2", "s3/au", "av/au"))
logs = {}
for key in rows:
    (o, px), s, a = best[key]["ours"], best[key]["cv_sse2"][0], best[key]["cv_auto"][0]
    v = best[key].get("ours_avx2", best[key]["ours"])[0]
    print(line.format(key[0], key[1], f"{px / 1e6:.2f}", f"{px / min(o, v) / 1e3:.0f}", f"{o:.3f}", f"{v:.3f}",
                      f"{s:.3f}", f"{a:.3f}", f"{o / s:.2f}", f"{o / a:.2f}", f"{v / a:.2f}"))
    logs.setdefault(key[0], []).append((math.log(o / s), math.log(o / a), math.log(v / a)))
for family, l in logs.items():
    mean = [math.exp(sum(v[i] for v in l) / len(l)) for i in (0, 1, 2)]
    print(line.format(family, f"geometric mean, {len(l)} rows", "", "", "", "", "", "",
                      *(f"{m:.2f}" for m in mean)))
PY
