// The peer benchmark program: our calls beside OpenCV's, one thread.
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

#include <memory>

#include "peer.h"
#include "tests/support/simd_tier.h"

namespace kbrpeer {

// The setup is held behind one shared pointer, so each registered benchmark copies the pointer
// rather than the function.
void add(const std::string& family, const std::string& form, int64_t pixelsPerCall, std::function<Pair()> setup) {
    const std::string base = family + "/" + form + "/";
    auto shared = std::make_shared<std::function<Pair()>>(std::move(setup));
    // Ours on each instruction tier the processor has: "ours" is the SSE3
    // tier, "ours_avx2" the AVX2 one.
    kbrtest::forEachSimdTier([&](kbr::SimdTier tier) {
        const std::string kind = tier == kbr::SimdTier::Avx2 ? "ours_avx2" : "ours";
        benchmark::RegisterBenchmark((base + kind).c_str(), [shared, pixelsPerCall, tier](benchmark::State& state) {
            // The tier is set before the setup call, so setup and timed loop both run on it.
            kbrtest::SimdTierScope scope(tier);
            // Setup runs outside the timed loop. Its data lives until `p` leaves scope at the end
            // of the benchmark.
            const Pair p = (*shared)();
            for (auto _ : state) p.ours();
            state.SetItemsProcessed(state.iterations() * pixelsPerCall);
        })->Unit(benchmark::kMillisecond);
    });
    // Both OpenCV variants reuse the same setup.
    for (const bool optimized : {false, true}) {
        benchmark::RegisterBenchmark((base + (optimized ? "cv_auto" : "cv_sse2")).c_str(),
                                     [shared, pixelsPerCall, optimized](benchmark::State& state) {
                                         // The setting is process-wide; it is restored to true
                                         // below, so a later benchmark never inherits the baseline
                                         // path.
                                         cv::setUseOptimized(optimized);
                                         const Pair p = (*shared)();
                                         for (auto _ : state) p.opencv();
                                         state.SetItemsProcessed(state.iterations() * pixelsPerCall);
                                         cv::setUseOptimized(true);
                                     })
            ->Unit(benchmark::kMillisecond);
    }
}

}  // namespace kbrpeer

int main(int argc, char** argv) {
    // One thread, so OpenCV's parallel loops don't split the work that ours does on one thread.
    cv::setNumThreads(1);
    benchmark::Initialize(&argc, argv);
    // Returns 1 when any argument is left unparsed by the benchmark library.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
