#!/usr/bin/env bash
# Builds the benchmarks in Release and prints the table of our calls beside
# OpenCV 4.6 (one thread, same data, same run): family, form, pixels, our
# time, OpenCV's time on its SSE2 baseline and on its dispatched path, and the
# two ratios ours / OpenCV.
#
#   bash scripts/bench.sh [filter regex] [min time per benchmark in s]
#
# The filter selects rows by "family/form" (for example 'separable' or
# 'gaussian/8u C1'). The scalar-loop benchmarks are in build-bench/bench/kbrcv_bench.
set -euo pipefail
cd "$(dirname "$0")/.."
filter="${1:-.}"
min_time="${2:-0.3}"
KBR_WITH_WINDOWS=0 bash scripts/install-deps.sh
missing=()
for p in libopencv-dev python3; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" = 0 ] || SUDO=sudo
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKBR_BUILD_TESTS=OFF -DKBR_BUILD_BENCH=ON >/dev/null
cmake --build build-bench -j"$(nproc)" --target kbrcv_peer_bench kbrcv_bench
out=build-bench/peer.json
build-bench/bench/kbrcv_peer_bench --benchmark_filter="$filter" --benchmark_min_time="$min_time" \
  --benchmark_format=json --benchmark_out="$out" --benchmark_out_format=json >/dev/null
python3 - "$out" <<'PY'
import json, sys
rows, order = {}, []
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    family, form, kind = b["name"].rsplit("/", 2)[0].split("/", 1)[0], b["name"].split("/", 1)[1].rsplit("/", 1)[0], b["name"].rsplit("/", 1)[1]
    key = (family, form)
    if key not in rows:
        rows[key] = {}
        order.append(key)
    rows[key][kind] = (b["real_time"], b.get("items_per_second", 0.0))
print(f"{'family':<14} {'form':<34} {'Mpx/s':>8} {'ours ms':>9} {'cv sse2':>9} {'cv auto':>9} {'/sse2':>6} {'/auto':>6}")
for key in order:
    r = rows[key]
    if not all(k in r for k in ("ours", "cv_sse2", "cv_auto")):
        continue
    o, s, a = r["ours"][0], r["cv_sse2"][0], r["cv_auto"][0]
    print(f"{key[0]:<14} {key[1]:<34} {r['ours'][1] / 1e6:8.0f} {o:9.3f} {s:9.3f} {a:9.3f} {o / s:6.2f} {o / a:6.2f}")
PY
