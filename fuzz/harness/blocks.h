// Exact-size heap blocks: every buffer a call is handed sits in a block of
// exactly its bytes (after a lead where the target asks for odd addresses),
// each output byte with its duty, and the fills of sources and border
// values from the input.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "common.h"

namespace kbrfuzz {

// Blocks larger than this are not allocated: a call whose valid buffers
// would be larger is skipped, a call whose arguments are invalid gets small
// blocks and must fail.
constexpr int64_t kMaxBlock = int64_t(1) << 22;

// What a successful call does with an output byte.
enum Duty : uint8_t {
    Keep = 0,   // must not write it
    Write = 1,  // must write it
    May = 2,    // may write it (a target checks such bytes itself)
    Own = 3,    // the target's check alone judges it (bytes shared with
                // pixels outside the region, as in bit-packed rows)
    Address = 4,  // must write it, as Write: the address of a block the
                  // call built, which the target compares with that block;
                  // no digest takes it, since the same call in another
                  // build hands back another heap address
};

// A heap block of exactly the bytes asked for, so that AddressSanitizer
// reports the first byte beyond it. `duty` says what a successful call does
// with each byte (outputs only).
class Block {
public:
    Block() = default;
    // Zeroed, so that bytes a fill leaves out read the same in every run.
    explicit Block(int64_t bytes) : size_(std::size_t(std::max<int64_t>(bytes, 0))), mem_(new uint8_t[size_]()) {
        duty.assign(size_, Keep);
    }
    uint8_t* data() { return mem_.get(); }
    const uint8_t* data() const { return mem_.get(); }
    std::size_t size() const { return size_; }
    void fill(uint8_t v) { std::memset(mem_.get(), v, size_); }
    // Fills from the input bytes, cycling (a pattern where there are none).
    void fill(Bytes src, std::size_t from = 0) {
        for (std::size_t i = 0; i < size_; ++i)
            mem_[i] = src.empty() ? uint8_t(i * 37 + 11) : src[(from + i) % src.size()];
    }
    std::vector<Duty> duty;

private:
    std::size_t size_ = 0;
    std::unique_ptr<uint8_t[]> mem_;
};

// The output through which an Init hands back the address of the spec,
// state or plan it built: one pointer, written on success.
inline Block addressOut() {
    Block b(int64_t(sizeof(void*)));
    std::fill(b.duty.begin(), b.duty.end(), Address);
    return b;
}

// A work buffer or spec block of `bytes` that starts `lead` bytes into its
// heap block (for odd addresses); the call must not write the lead.
inline Block leadBlock(int64_t bytes, int lead) {
    Block b(std::max<int64_t>(bytes, 0) + lead);
    std::fill(b.duty.begin() + lead, b.duty.end(), May);
    return b;
}

// A spec, state or plan that an Init built `lead` bytes into `built`, moved as
// a caller might: its bytes copied into a new block `newLead` bytes in (the
// body's duties come along) and the original freed, so that ASan stops a call
// that still follows an address into the old block.
inline Block moveBlock(Block& built, int lead, int newLead) {
    const std::size_t body = built.size() - std::size_t(lead);
    Block moved = leadBlock(int64_t(body), newLead);
    std::memcpy(moved.data() + newLead, built.data() + lead, body);
    std::copy(built.duty.begin() + lead, built.duty.end(), moved.duty.begin() + newLead);
    built = Block();
    return moved;
}

// A work buffer of the reported size after `lead` spare bytes; a size
// beyond kMaxBlock (of a call that must fail) is cut to it.
inline Block workBuffer(int64_t bytes, int lead) { return leadBlock(std::min(bytes, kMaxBlock), lead); }

// Fills a source block from the input: raw bytes, or every element a small
// integer (floats then hold ordinary values), chosen by `mode`.
template <class T>
void fillElements(Block& b, Bytes data, int mode) {
    if (mode % 2 == 0 || data.empty()) {
        b.fill(data);
        return;
    }
    const std::size_t n = b.size() / sizeof(T);
    for (std::size_t i = 0; i < n; ++i) {
        const T v = T(int8_t(data[i % data.size()]));
        std::memcpy(b.data() + i * sizeof(T), &v, sizeof v);
    }
}

// A border value of the element type from a decoded float: the float
// itself, or its low bits for the integer types.
template <class T>
T valueOf(float f) {
    if constexpr (std::is_floating_point_v<T>) {
        return T(f);
    } else {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        if (std::isfinite(f) && f == std::trunc(f) && std::fabs(f) < 65536.0f) bits = uint32_t(int32_t(f));
        return T(bits);
    }
}

// One border value per channel, value + i for channel i, in a block.
template <class T>
Block borderValues(float value, int count) {
    Block b(count * int64_t(sizeof(T)));
    for (int i = 0; i < count; ++i) {
        const T v = valueOf<T>(value + float(i));
        std::memcpy(b.data() + i * sizeof(T), &v, sizeof v);
    }
    return b;
}

}  // namespace kbrfuzz
