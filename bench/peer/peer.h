// Benchmarks beside OpenCV 4.6: each row of the table runs our call and its
// OpenCV counterpart on the same data in the same process, one thread.
//
// A family registers its rows from a static initialiser in its own file
// (bench/peer/<family>_peer.cpp):
//
//   KBR_PEER_ROWS(separable) {
//       for (int k : {3, 5, 9})
//           kbrpeer::add("separable", "8u C1 k" + std::to_string(k), 1920 * 1080, [k] {
//               auto data = std::make_shared<Data>(k);          // made once per benchmark run
//               return kbrpeer::Pair{[data] { ours(*data); }, [data] { opencv(*data); }};
//           });
//   }
//
// Every row becomes four benchmarks: "family/form/ours" (our SSE3 tier),
// ".../ours_avx2" (our AVX2 tier, where the processor has AVX2),
// ".../cv_sse2" (cv::setUseOptimized(false): OpenCV's baseline, the same
// instruction class as our SSE3 tier) and ".../cv_auto" (OpenCV's dispatched
// path, AVX2 or better on a recent processor). Items are pixels.
// scripts/bench.sh pairs them into one table with the ratios ours / OpenCV.
//
// The program links the library's objects statically, so a row can set the
// instruction tier (tests/support/simd_tier.h); rows call exported functions,
// or internal ones where a family's hot path is internal.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kbrpeer {

// The two calls of one row, made by the row's setup function.
struct Pair {
    std::function<void()> ours;
    std::function<void()> opencv;
};

// Registers one row; `setup` runs at the start of each of its three
// benchmarks (never at start-up), so only one row's data is alive at a time.
void add(const std::string& family, const std::string& form, int64_t pixelsPerCall, std::function<Pair()> setup);

// OpenCV's own sigma for a Gaussian kernel of size k (its choice when given
// none): rows that smooth with a Gaussian give it to both sides alike.
inline float gaussianSigma(int k) { return 0.3f * (float(k - 1) * 0.5f - 1.0f) + 0.8f; }

}  // namespace kbrpeer

#define KBR_PEER_CONCAT2(a, b) a##b
#define KBR_PEER_CONCAT(a, b) KBR_PEER_CONCAT2(a, b)
// Runs the block that follows once at start-up, to register rows.
#define KBR_PEER_ROWS(family)                                               \
    static void KBR_PEER_CONCAT(kbrPeerRows_, family)();                    \
    static const bool KBR_PEER_CONCAT(kbrPeerRegistered_, family) =         \
        (KBR_PEER_CONCAT(kbrPeerRows_, family)(), true);                    \
    static void KBR_PEER_CONCAT(kbrPeerRows_, family)()
