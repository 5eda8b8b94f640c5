// What the segmentation targets add to the harness: the contract of a call
// that labels a marker image in place, and the work buffer of a call moved
// elsewhere between two calls. Every segmentation buffer is
// scratch for one call and keeps nothing between calls, so a buffer at
// another address, holding whatever the last call left in it, must give the
// same status and the same bytes.
#pragma once

#include <algorithm>
#include <cstring>
#include <vector>

#include "harness.h"

namespace kbrfuzz {

// The contract of a call that labels `marker` in place from `src` with
// `buffer` as scratch: the call may write any byte of the marker's ROI (the
// target judges the labels) and none beside it.
inline Contract markerContract(int env, const Plane& src, Plane& marker, Block& buffer) {
    marker.defineRoi();
    std::replace(marker.block.duty.begin(), marker.block.duty.end(), Write, May);
    Contract k;
    k.env = env;
    k.inputs = {&src.block};
    k.scratch = {&buffer};
    k.inouts = {Contract::InOut{&marker.block,
                                std::vector<uint8_t>(marker.block.data(), marker.block.data() + marker.block.size())}};
    return k;
}

// After expectContract(k, call) returned s: when `move` is set, the work
// buffer (its body `lead` bytes into `buffer`) is copied into a new block
// `newLead` bytes in and the original freed; rebase(body) points the call at
// the new body. The in-place images go back to their initial bytes and the
// outputs to the contract's last canary, the call runs again on the tier and
// under the control word of the contract's last run, and every byte of the
// outputs and in-place images must equal what that run left.
template <class Rebase, class F>
void expectSameAfterBufferMove(const Contract& k, StatusCode s, Block& buffer, int lead, bool move, int newLead,
                               Rebase&& rebase, F&& call) {
    if (!move) return;
    std::vector<std::vector<uint8_t>> after;
    for (const Block* b : k.outputs) after.emplace_back(b->data(), b->data() + b->size());
    for (const Contract::InOut& io : k.inouts)
        after.emplace_back(io.block->data(), io.block->data() + io.initial.size());
    // The contract runs a successful call twice, the second time with the
    // second canary on the AVX2 tier; an error once.
    const bool twice = s >= 0;
    Block moved = moveBlock(buffer, lead, newLead);
    rebase(moved.data() + newLead);
    for (Block* b : k.outputs) b->fill(twice ? kCanary2 : kCanary1);
    for (const Contract::InOut& io : k.inouts) std::memcpy(io.block->data(), io.initial.data(), io.initial.size());
    StatusCode again;
    {
        kbrtest::SimdTierScope tier(twice ? kbr::SimdTier::Avx2 : kbr::SimdTier::Sse3);
        MxcsrScope scope(k.env);
        again = call();
    }
    if (again != s) fail("a moved work buffer gave another status");
    for (int i = 0; i < newLead; ++i)
        if (moved.data()[i] != 0) fail("a byte before a moved work buffer written");
    std::size_t n = 0;
    for (const Block* b : k.outputs)
        if (std::memcmp(b->data(), after[n++].data(), b->size()) != 0) fail("a moved work buffer gave other bytes");
    for (const Contract::InOut& io : k.inouts)
        if (std::memcmp(io.block->data(), after[n++].data(), io.initial.size()) != 0)
            fail("a moved work buffer gave other bytes");
}

}  // namespace kbrfuzz
