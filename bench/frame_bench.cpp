// Smoke benchmark: the cost of a version query, the cheapest exported call.
#include <benchmark/benchmark.h>

#include "kbrcv.h"

static void BM_GetLibVersion(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(kbrcvGetLibVersion());
}
BENCHMARK(BM_GetLibVersion);
