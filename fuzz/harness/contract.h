// The contract every export keeps, and its checks:
// - an error status leaves every output byte as it was;
// - on success every output byte the call defines is written and no other;
// - inputs are never written, the floating-point control fields come back
//   as they were, and the same call gives the same bytes again (a result
//   that depends on what a work buffer held before is caught that way), on
//   the AVX2 tier as on SSE3.
// expectContract runs a call under it; size queries go through querySizes.
#pragma once

#include <xmmintrin.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "blocks.h"
#include "common.h"
#include "digest.h"
#include "kbrcv.h"
#include "tests/support/simd_tier.h"

namespace kbrfuzz {

// The control fields of MXCSR: rounding, exception masks, FTZ, DAZ.
constexpr unsigned kMxcsrControl = 0xFFC0u;

// A call made with a chosen MXCSR rounding mode and FTZ/DAZ setting
// (`env` 0..15); the caller's word is restored afterwards.
class MxcsrScope {
public:
    explicit MxcsrScope(int env) : saved_(_mm_getcsr()) {
        word_ = (saved_ & ~0xE07Fu) | (unsigned(env & 3) << 13) | ((env & 4) ? 0x8000u : 0) |
                ((env & 8) ? 0x40u : 0);
        _mm_setcsr(word_);
    }
    ~MxcsrScope() { _mm_setcsr(saved_); }
    unsigned word() const { return word_; }

private:
    unsigned saved_, word_;
};

inline uint16_t x87Control() {
    uint16_t cw;
    __asm__ __volatile__("fnstcw %0" : "=m"(cw));
    return cw;
}

constexpr uint8_t kCanary1 = 0xA5, kCanary2 = 0x5A;

// Work blocks: written freely by the call; filled with a different pattern
// before each run, so a result that depends on their earlier contents shows.
struct Contract {
    std::vector<Block*> outputs;        // canary-filled; written on success as their duty says
    std::vector<const Block*> inputs;   // never written
    std::vector<Block*> scratch;        // work buffers
    int env = 0;                        // MXCSR setting of the call
    bool repeatable = true;             // the same call must give the same bytes
    // Checks of the target's own after each run (status, canary of the run).
    std::function<void(StatusCode, uint8_t)> check;
    // Images a call reads and writes in place: restored to `initial` before
    // each run; on an error status unchanged, on success their Keep bytes
    // unchanged and the others the same in both runs (when repeatable).
    struct InOut {
        Block* block;
        std::vector<uint8_t> initial;
    };
    std::vector<InOut> inouts;
};

// Runs `call` under the contract and returns its status.
template <class F>
StatusCode expectContract(const Contract& c, F&& call) {
    std::vector<std::vector<uint8_t>> before;
    for (const Block* b : c.inputs) before.emplace_back(b->data(), b->data() + b->size());
    auto runOnce = [&](uint8_t canary, uint8_t scratchFill, kbr::SimdTier tier) {
        kbrtest::SimdTierScope tierScope(tier);
        for (Block* b : c.outputs) b->fill(canary);
        for (Block* b : c.scratch) b->fill(scratchFill);
        for (const Contract::InOut& io : c.inouts) std::memcpy(io.block->data(), io.initial.data(), io.initial.size());
        auto scratchKept = [&] {
            for (Block* b : c.scratch)
                for (std::size_t i = 0; i < b->size(); ++i)
                    if (b->duty[i] == Keep && b->data()[i] != scratchFill) fail("a byte before a work buffer written");
        };
        MxcsrScope scope(c.env);
        const uint16_t x87 = x87Control();
        const StatusCode s = call();
        if ((_mm_getcsr() & kMxcsrControl) != (scope.word() & kMxcsrControl)) fail("MXCSR control fields changed");
        if (x87Control() != x87) fail("x87 control word changed");
        for (std::size_t i = 0; i < c.inputs.size(); ++i)
            if (std::memcmp(c.inputs[i]->data(), before[i].data(), before[i].size()) != 0) fail("an input was written");
        scratchKept();
        return s;
    };
    const StatusCode s = runOnce(kCanary1, 0x00, kbr::SimdTier::Sse3);
    StatusCounts::add(s);
    if (Digest::on()) {
        Digest::add(&s, sizeof s);
        for (const Block* b : c.outputs)
            for (std::size_t i = 0; i < b->size(); ++i)
                if (b->duty[i] == Write) Digest::add(b->data() + i, 1);
        for (const Contract::InOut& io : c.inouts)
            for (std::size_t i = 0; i < io.initial.size(); ++i)
                if (io.block->duty[i] == Write) Digest::add(io.block->data() + i, 1);
    }
    bool unwrittenSeen = false;
    for (Block* b : c.outputs)
        for (std::size_t i = 0; i < b->size(); ++i) {
            if (b->data()[i] == kCanary1) {
                if (s >= 0 && (b->duty[i] == Write || b->duty[i] == Address)) unwrittenSeen = true;
                continue;
            }
            if (s < 0) fail("an error status with an output byte written");
            if (b->duty[i] == Keep) fail("an output byte outside the region written");
        }
    for (const Contract::InOut& io : c.inouts)
        for (std::size_t i = 0; i < io.initial.size(); ++i) {
            if (io.block->data()[i] == io.initial[i]) continue;
            if (s < 0) fail("an error status with an in-place byte written");
            if (io.block->duty[i] == Keep) fail("an in-place byte outside the region written");
        }
    if (c.check) c.check(s, kCanary1);
    if (s < 0 || (!unwrittenSeen && !c.repeatable)) return s;
    // Second run with the other canary, on the AVX2 tier where there is one:
    // a defined byte that holds the canary both times was never written;
    // every other byte must repeat.
    std::vector<std::vector<uint8_t>> first;
    for (Block* b : c.outputs) first.emplace_back(b->data(), b->data() + b->size());
    for (const Contract::InOut& io : c.inouts) first.emplace_back(io.block->data(), io.block->data() + io.initial.size());
    const StatusCode s2 = runOnce(kCanary2, 0xFF, kbr::SimdTier::Avx2);
    if (s2 != s) fail("the same call gave another status");
    for (std::size_t k = 0; k < c.outputs.size(); ++k) {
        const Block* b = c.outputs[k];
        for (std::size_t i = 0; i < b->size(); ++i) {
            if (b->duty[i] == Own) continue;
            const uint8_t now = b->data()[i], was = first[k][i];
            if (b->duty[i] == Keep) {
                if (now != kCanary2) fail("an output byte outside the region written");
            } else if (b->duty[i] == May) {
                if (c.repeatable && now != was && !(was == kCanary1 && now == kCanary2))
                    fail("the same call wrote other bytes");
            } else if (was == kCanary1 && now == kCanary2) {
                if (s == StatusOk) fail("success with an output byte not written");
            } else if (c.repeatable && now != was) {
                fail("the same call wrote other bytes");
            }
        }
    }
    for (std::size_t k = 0; k < c.inouts.size(); ++k) {
        const Contract::InOut& io = c.inouts[k];
        const std::vector<uint8_t>& was = first[c.outputs.size() + k];
        for (std::size_t i = 0; i < io.initial.size(); ++i) {
            const uint8_t now = io.block->data()[i];
            if (io.block->duty[i] == Keep ? now != io.initial[i] : c.repeatable && now != was[i])
                fail(io.block->duty[i] == Keep ? "an in-place byte outside the region written"
                                               : "the same call wrote other bytes");
        }
    }
    if (c.check) c.check(s2, kCanary2);
    return s;
}

// A size query's output: an int or int64 written only on success.
template <class T>
struct SizeOut {
    Block block{int64_t(sizeof(T))};
    SizeOut() { block.duty.assign(sizeof(T), Write); }
    T* ptr() { return reinterpret_cast<T*>(block.data()); }
    T value() const {
        T v;
        std::memcpy(&v, block.data(), sizeof v);
        return v;
    }
};

// Size queries under the contract: outputs written only on success, and no
// size negative. Returns the status.
template <class F, class... T>
StatusCode querySizes(F&& call, SizeOut<T>&... outs) {
    Contract q;
    q.outputs = {&outs.block...};
    const StatusCode s = expectContract(q, call);
    if (s == StatusOk && ((outs.value() < 0) || ...)) fail("a negative size");
    return s;
}

}  // namespace kbrfuzz
