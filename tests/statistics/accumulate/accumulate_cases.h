// Looking up an export, special values and random fills, and the cache
// settings that both test files share.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "accumulate_exports.h"
#include "kbrcv.h"
#include "support/bits.h"
#include "support/cache_double.h"
#include "support/image.h"
#include "support/random.h"

namespace acctest {

using kbrtest::Rng;
using kbrtest::TestImage;

inline const AccExport& accExport(const char* name) {
    for (const AccExport& e : accExports())
        if (std::strcmp(e.name, name) == 0) return e;
    ADD_FAILURE() << "no export " << name;
    return accExports().front();
}

// Values that must pass through unselected pixels exactly, and that the
// arithmetic must carry: signed zeros, infinities, NaNs with payloads,
// denormals.
inline const float kSpecials[] = {
    0.0f, -0.0f, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
    std::bit_cast<float>(0x7FC00000u), std::bit_cast<float>(0xFFC12345u), std::bit_cast<float>(0x7F800001u),
    std::bit_cast<float>(0x00000001u), std::bit_cast<float>(0x807FFFFFu), 16777217.0f, -3.5f, 255.0f};

inline float randomFloat(Rng& rng) {
    const uint64_t pick = rng.next() % 8;
    if (pick == 0) return kSpecials[rng.next() % std::size(kSpecials)];
    if (pick == 1) return rng.anyFloat();
    return float(rng.uniformReal(-1000.0, 1000.0));
}

template <class S>
void fillSource(TestImage<S>& img, Rng& rng) {
    if constexpr (sizeof(S) == 4) img.fill([&](int, int, int) { return randomFloat(rng); });
    else img.fillRandom(rng);
}

// The cache size the test double reports: 0 streams every form with a
// factor, the largest int32 none, and a failing query none.
enum class Cache { Zero, Huge, Fails };
inline constexpr Cache kCaches[] = {Cache::Zero, Cache::Huge, Cache::Fails};

inline void applyCache(Cache c) {
    if (c == Cache::Zero) kbrtest::setCacheSize(0);
    else if (c == Cache::Huge) kbrtest::setCacheSize(std::numeric_limits<int32_t>::max());
    else kbrtest::setCacheQueryFails();
}

}  // namespace acctest
