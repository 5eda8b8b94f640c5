// The shared part of the fuzz targets: decoding the fuzzer's bytes into the
// arguments of a call, exact-size heap blocks for every buffer handed over,
// and the contract every export keeps:
// - an error status leaves every output byte as it was;
// - on success every output byte the call defines is written and no other;
// - inputs are never written, the floating-point control fields come back
//   as they were, and the same call gives the same bytes again (a result
//   that depends on what a work buffer held before is caught that way).
// AddressSanitizer sees the first byte beyond every block, and before it
// where the block has no lead; UndefinedBehaviorSanitizer stops at the first
// report.
//
// Adding a target is one file, fuzz/targets/<name>.cpp (the build and
// scripts/fuzz.sh find it; its corpus is fuzz/corpus/<name>/):
//
//   #include "harness.h"
//   namespace {
//   using namespace kbrfuzz;
//   struct Call { int form = 0; int env = 0; int64_t w = 8, h = 8; int border = BorderRepeatEdge; ... };
//   template <class IO> void fields(IO& io, Call& c) {   // every field, in input order
//       io.pick(c.form, 4); io.pick(c.env, 16); io.dim(c.w); io.dim(c.h); io.border(c.border); ...
//   }
//   const std::vector<Call> kSeeds = {{...}, ...};       // the tests' cases, as Calls
//   void run(const Call& c, Bytes data) {
//       // Size queries through expectContract with a SizeOut; a Plane per
//       // image (Margins: what the border word lets the call read beyond
//       // the ROI), leadBlock for specs and work buffers of the reported
//       // sizes, fillElements for inputs, defineRoi on outputs; skip a valid
//       // call whose blocks do not fit (Plane::fits, kMaxBlock), hand an
//       // invalid one small blocks; then
//       Contract k; k.env = c.env; k.inputs = {...}; k.outputs = {...}; k.scratch = {...};
//       expectContract(k, [&] { return kbriFoo(...); });
//   }
//   }  // namespace
//   KBR_FUZZ_TARGET(Call, fields, kSeeds, run)
//
// `fields` serves three ways: reading a fuzzer input into a Call, writing a
// Call as an input (the seeds) and printing a decoded call. The bytes after
// the fields fill images and kernels. Environment of a target program:
//   KBR_FUZZ_WRITE_SEEDS=<dir>  writes the seeds there and exits
//   KBR_FUZZ_PRINT=1            prints every decoded call (to read a finding)
//   KBR_FUZZ_STATS=1            prints at exit how often each status came back
//   KBR_FUZZ_DIGEST=1           prints after each input a digest of its statuses and
//                               every output byte a call must write (two builds that
//                               print the same digests over a corpus compute alike)
#pragma once

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "kbrcv.h"
#include "tests/support/simd_tier.h"

namespace kbrfuzz {

using Bytes = std::span<const uint8_t>;

[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "kbrfuzz: contract broken: %s\n", what);
    std::abort();
}

// Blocks larger than this are not allocated: a call whose valid buffers
// would be larger is skipped, a call whose arguments are invalid gets small
// blocks and must fail.
constexpr int64_t kMaxBlock = int64_t(1) << 22;

// ---------------------------------------------------------------------------
// Input decoding. Every field kind has a reader and the inverse writer.
// ---------------------------------------------------------------------------

// Sizes: two bytes, (class, magnitude). Mostly small values, sometimes 0,
// negative, around the 32-bit limits or just beyond them.
inline int64_t decodeDim(uint8_t k, uint8_t m) {
    switch (k % 16) {
        case 11: return m;
        case 12: return -int64_t(m) - 1;
        case 13: return int64_t(INT32_MAX) - m;
        case 14: return int64_t(1) << (m % 32);
        case 15: return int64_t(INT32_MAX) + 1 + m;
        default: return m % 64;
    }
}

// Floats: a kind byte and four raw bytes.
inline float decodeReal(uint8_t k, uint32_t bits) {
    switch (k % 16) {
        case 1: return std::numeric_limits<float>::quiet_NaN();
        case 2: return std::numeric_limits<float>::infinity();
        case 3: return -std::numeric_limits<float>::infinity();
        case 4: return 0.0f;
        case 5: return -0.0f;
        case 6: return std::numeric_limits<float>::denorm_min();
        case 7: return std::numeric_limits<float>::max();
        case 8: return std::numeric_limits<float>::min();
        case 9: case 10: case 11: return float(int8_t(bits)) / 4.0f;
        case 12: case 13: return float(int16_t(bits));
        default: {
            float f;
            std::memcpy(&f, &bits, 4);
            return f;
        }
    }
}

// Border words: a kind (0..15, the valid ones most often), the side flags,
// and now and then a raw 32-bit word.
inline int decodeBorder(uint8_t k, uint8_t flags, uint32_t raw) {
    if (k >= 0xF0) return int(raw);
    static constexpr int kKinds[] = {BorderRepeatEdge, BorderReflect, BorderFixedValue, BorderRepeatEdge,
                                     BorderReflect,    BorderFixedValue, BorderWrapAround, BorderReflectEdge,
                                     BorderNeutral,    0,                7,                15};
    const int kind = kKinds[k % 12];
    if (k & 0x80) return BorderReadAll | ((k & 0x40) ? kind : 0);
    return kind | (flags & 0xF0);
}

class Reader {
public:
    Reader(const uint8_t* d, std::size_t n) : d_(d), n_(n) {}
    uint8_t byte() { return pos_ < n_ ? d_[pos_++] : 0; }
    template <class T>
    T rawValue() {
        uint8_t b[sizeof(T)];
        for (auto& x : b) x = byte();
        T v;
        std::memcpy(&v, b, sizeof v);
        return v;
    }
    void pick(int& v, int n) { v = byte() % n; }
    void flag(bool& v) { v = byte() & 1; }
    void range(int& v, int lo, int hi) { v = lo + int(byte() % unsigned(hi - lo + 1)); }
    void dim(int64_t& v) {
        const uint8_t k = byte();
        v = decodeDim(k, byte());
    }
    template <class T>
    void raw(T& v) { v = rawValue<T>(); }
    void real(float& v) {
        const uint8_t k = byte();
        v = decodeReal(k, rawValue<uint32_t>());
    }
    void border(int& v) {
        const uint8_t k = byte(), f = byte();
        v = decodeBorder(k, f, k >= 0xF0 ? rawValue<uint32_t>() : 0);
    }
    Bytes rest() const { return Bytes(d_ + std::min(pos_, n_), n_ - std::min(pos_, n_)); }

private:
    const uint8_t* d_;
    std::size_t n_, pos_ = 0;
};

class Writer {
public:
    std::vector<uint8_t> out;
    void byte(uint8_t b) { out.push_back(b); }
    template <class T>
    void rawValue(T v) {
        uint8_t b[sizeof(T)];
        std::memcpy(b, &v, sizeof v);
        out.insert(out.end(), b, b + sizeof b);
    }
    void pick(int& v, int) { byte(uint8_t(v)); }
    void flag(bool& v) { byte(v ? 1 : 0); }
    void range(int& v, int lo, int) { byte(uint8_t(v - lo)); }
    void dim(int64_t& v) {
        for (int k = 0; k < 16; ++k)
            for (int m = 0; m < 256; ++m)
                if (decodeDim(uint8_t(k), uint8_t(m)) == v) {
                    byte(uint8_t(k));
                    byte(uint8_t(m));
                    return;
                }
        fail("a seed holds a size the input cannot express");
    }
    template <class T>
    void raw(T& v) { rawValue(v); }
    void real(float& v) {
        byte(0);
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        rawValue(bits);
    }
    void border(int& v) {
        byte(0xF0);
        byte(0);
        rawValue(uint32_t(v));
    }
};

// Prints a decoded call's fields in order (KBR_FUZZ_PRINT=1), to read what
// a crashing input asked for.
class Printer {
public:
    template <class T>
    void pick(T& v, int) { print(v); }
    void flag(bool& v) { print(int(v)); }
    void range(int& v, int, int) { print(v); }
    void dim(int64_t& v) { print(v); }
    template <class T>
    void raw(T& v) { print(v); }
    void real(float& v) { print(v); }
    void border(int& v) { std::fprintf(stderr, " 0x%x", unsigned(v)); }

private:
    template <class T>
    void print(T v) {
        if constexpr (std::is_floating_point_v<T>) std::fprintf(stderr, " %g", double(v));
        else std::fprintf(stderr, " %lld", static_cast<long long>(v));
    }
};

// ---------------------------------------------------------------------------
// Exact-size heap blocks
// ---------------------------------------------------------------------------

// What a successful call does with an output byte.
enum Duty : uint8_t {
    Keep = 0,   // must not write it
    Write = 1,  // must write it
    May = 2,    // may write it (a target checks such bytes itself)
    Own = 3,    // the target's check alone judges it (bytes shared with
                // pixels outside the region, as in bit-packed rows)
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

// How many pixels beyond each side of the ROI the caller provides (the reach
// the border word's side flags promise).
struct Margins {
    int64_t left = 0, right = 0, top = 0, bottom = 0;
};

// Picks the row step from (kind, pad): mostly the exact row or a padded one,
// sometimes an odd byte count, one byte or one element short, negative, zero
// or near the 32-bit limit.
inline int64_t stepFor(int kind, int pad, int64_t rowBytes, int elemBytes) {
    switch (kind % 12) {
        case 4: return rowBytes + pad % 61;
        case 5: return rowBytes - 1;
        case 6: return rowBytes - elemBytes;
        case 7: return -(rowBytes + int64_t(pad % 4) * elemBytes);
        case 8: return 0;
        case 9: return int64_t(INT32_MAX) - pad;
        case 10: return rowBytes + int64_t(pad) * 4096;
        default: return rowBytes + int64_t(pad % 8) * elemBytes;
    }
}

// An image in its own block: the ROI of w x h pixels of pixelBytes with the
// given step, the margins the caller promises around it, `lead` spare bytes
// before the first one (for odd addresses). The block spans exactly the bytes
// from the first readable one to the last. Where the ROI is empty or the
// span exceeds kMaxBlock the plane is a small block of `kSmall` bytes
// (`fits` false): a call that gets it must fail.
class Plane {
public:
    static constexpr int64_t kSmall = 64;

    Plane(int64_t w, int64_t h, int64_t pixelBytes, int64_t step, Margins m = {}, int lead = 0)
        : w_(w), h_(h), pb_(pixelBytes), step_(step) {
        const int64_t rows = h + m.top + m.bottom, cols = w + m.left + m.right;
        bool ok = w > 0 && h > 0 && pixelBytes > 0 && w <= kMaxBlock && h <= kMaxBlock;
        int64_t lo = 0, hi = 0;
        if (ok) {
            const int64_t rowBytes = cols * pixelBytes;
            // Row offsets relative to the ROI's first pixel, in double first:
            // the products may not fit 64 bits.
            const double a = double(-m.top) * double(step), b = double(h - 1 + m.bottom) * double(step);
            const double span = std::max(a, b) - std::min(a, b) + double(rowBytes) + lead;
            ok = rows > 0 && cols > 0 && span <= double(kMaxBlock);
            if (ok) {
                lo = std::min(-m.top * step, (h - 1 + m.bottom) * step) - m.left * pixelBytes - lead;
                hi = std::max(-m.top * step, (h - 1 + m.bottom) * step) + (w + m.right) * pixelBytes;
            }
        }
        fits_ = ok;
        if (!ok) {
            block = Block(kSmall);
            origin_ = 0;
            return;
        }
        block = Block(hi - lo);
        origin_ = -lo;
    }

    bool fits() const { return fits_; }
    uint8_t* roi() { return block.data() + origin_; }
    int64_t step() const { return step_; }
    // Marks the ROI's bytes as the ones a call must write.
    void defineRoi() {
        if (!fits_) return;
        const int64_t row = w_ * pb_;
        if (h_ > 1 && std::abs(step_) < row) {
            // Rows that overlap cover one run of bytes.
            const int64_t first = origin_ + std::min<int64_t>(0, (h_ - 1) * step_);
            const int64_t last = origin_ + std::max<int64_t>(0, (h_ - 1) * step_) + row;
            std::fill(block.duty.begin() + first, block.duty.begin() + last, Write);
            return;
        }
        for (int64_t y = 0; y < h_; ++y) {
            const int64_t at = origin_ + y * step_;
            std::fill(block.duty.begin() + at, block.duty.begin() + at + row, Write);
        }
    }
    template <class T>
    T* as() {
        return reinterpret_cast<T*>(roi());
    }

    Block block;

private:
    int64_t w_, h_, pb_, step_;
    int64_t origin_ = 0;
    bool fits_ = false;
};

// Rows that a call reaches through an array of row pointers (the pipelines):
// each row its own exact block of `rowBytes` after `lead` spare bytes, and
// the array a block too. `outputs` rows must be written whole on success.
class RowSet {
public:
    RowSet(int64_t count, int64_t rowBytes, bool outputs, int lead = 0)
        : pointers(count * int64_t(sizeof(void*))) {
        rows.reserve(std::size_t(count));
        for (int64_t i = 0; i < count; ++i) {
            rows.emplace_back(rowBytes + lead);
            if (outputs) std::fill(rows.back().duty.begin() + lead, rows.back().duty.end(), Write);
            void* p = rows.back().data() + lead;
            std::memcpy(pointers.data() + i * int64_t(sizeof(void*)), &p, sizeof p);
        }
    }
    // Replaces pointer i with null.
    void clear(int64_t i) {
        void* p = nullptr;
        std::memcpy(pointers.data() + i * int64_t(sizeof(void*)), &p, sizeof p);
    }
    template <class T>
    T* const* as() {
        return reinterpret_cast<T* const*>(pointers.data());
    }
    std::vector<Block*> blocks() {
        std::vector<Block*> v;
        for (Block& b : rows) v.push_back(&b);
        return v;
    }
    std::vector<Block> rows;
    Block pointers;
};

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

// ---------------------------------------------------------------------------
// The contract
// ---------------------------------------------------------------------------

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

// With KBR_FUZZ_STATS set, a target prints at exit how often each status
// came back: a target whose calls all fail early tests little.
class StatusCounts {
public:
    static void add(StatusCode s) {
        static StatusCounts counts;
        if (counts.on_) ++counts.n_[s < -300 ? std::size_t(600) : std::size_t(s + 300)];
    }

private:
    StatusCounts() : on_(std::getenv("KBR_FUZZ_STATS") != nullptr) {}
    ~StatusCounts() {
        if (!on_) return;
        for (std::size_t i = 0; i < n_.size(); ++i)
            if (n_[i] != 0) std::fprintf(stderr, "status %d: %llu\n", int(i) - 300, static_cast<unsigned long long>(n_[i]));
    }
    bool on_;
    std::vector<uint64_t> n_ = std::vector<uint64_t>(601);
};

// With KBR_FUZZ_DIGEST set, every call's status and the bytes its outputs
// must write (not the May bytes of specs, which may hold addresses) go into
// a running FNV-1a digest, printed after each input.
class Digest {
public:
    static bool on() {
        static const bool enabled = std::getenv("KBR_FUZZ_DIGEST") != nullptr;
        return enabled;
    }
    static uint64_t& value() {
        static uint64_t h = kBasis;
        return h;
    }
    static void reset() { value() = kBasis; }
    static void add(const void* p, std::size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        for (std::size_t i = 0; i < n; ++i) value() = (value() ^ b[i]) * 1099511628211ull;
    }
    static constexpr uint64_t kBasis = 14695981039346656037ull;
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
                if (s >= 0 && b->duty[i] == Write) unwrittenSeen = true;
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

// The divisor of a call from (kind, raw): 1, a small positive one, the raw
// int, 0 or -1.
inline int divisorOf(int kind, int32_t raw) {
    switch (kind) {
        case 1: return (raw & 0xFF) + 1;
        case 2: return raw;
        case 3: return 0;
        case 4: return -1;
        default: return 1;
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

// The pixels beyond each side that a border word reads from memory: the
// given reach on the sides whose flags it sets.
inline Margins readMargins(int word, int64_t left, int64_t right, int64_t top, int64_t bottom) {
    Margins m;
    if (unsigned(word) > 0xFFu) return m;
    m.left = word & BorderReadLeft ? left : 0;
    m.right = word & BorderReadRight ? right : 0;
    m.top = word & BorderReadTop ? top : 0;
    m.bottom = word & BorderReadBottom ? bottom : 0;
    return m;
}

// ---------------------------------------------------------------------------
// The images of a call that filters one image into another of its size
// ---------------------------------------------------------------------------

// Source and destination, each in its own block, with row steps from the
// call's (kind, pad) fields (in 32 bits where the call takes int steps); the
// source with the margins the call may read beyond its ROI. `sane`: the sizes
// are positive and each step holds a row, so a valid call could run on them;
// a target skips such a call where the images do not fit.
struct FilterImages {
    int64_t srcStep, dstStep;
    Plane src, dst;
    bool sane;
    bool fit() const { return src.fits() && dst.fits(); }
};

template <class Src, class Dst>
FilterImages filterImages(int64_t w, int64_t h, int channels, int srcStepKind, int srcStepPad, int dstStepKind,
                          int dstStepPad, bool int32Steps, Margins m, int srcLead, int dstLead) {
    const int64_t srcPixel = channels * int64_t(sizeof(Src)), dstPixel = channels * int64_t(sizeof(Dst));
    const int64_t srcRow = w * srcPixel, dstRow = w * dstPixel;
    int64_t srcStep = stepFor(srcStepKind, srcStepPad, srcRow, int(sizeof(Src)));
    int64_t dstStep = stepFor(dstStepKind, dstStepPad, dstRow, int(sizeof(Dst)));
    if (int32Steps) srcStep = int32_t(srcStep), dstStep = int32_t(dstStep);
    return FilterImages{srcStep, dstStep, Plane(w, h, srcPixel, srcStep, m, srcLead),
                        Plane(w, h, dstPixel, dstStep, {}, dstLead),
                        w > 0 && h > 0 && srcStep >= srcRow && dstStep >= dstRow};
}

// A work buffer of the reported size after `lead` spare bytes; a size
// beyond kMaxBlock (of a call that must fail) is cut to it.
inline Block workBuffer(int64_t bytes, int lead) { return leadBlock(std::min(bytes, kMaxBlock), lead); }

// ---------------------------------------------------------------------------
// Seeds and the entry points
// ---------------------------------------------------------------------------

template <class Call, class Fields>
void writeSeeds(const char* dir, const std::vector<Call>& seeds, Fields fields) {
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        Writer w;
        Call c = seeds[i];
        fields(w, c);
        // A little pixel data after the fields.
        for (int j = 0; j < 64; ++j) w.byte(uint8_t(j * 29 + 7));
        const std::string path = std::string(dir) + "/seed-" + std::to_string(i);
        FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr) fail("cannot write a seed file");
        std::fwrite(w.out.data(), 1, w.out.size(), f);
        std::fclose(f);
    }
}

}  // namespace kbrfuzz

#define KBR_FUZZ_TARGET(CALL, FIELDS, SEEDS, RUN)                                                     \
    extern "C" int LLVMFuzzerInitialize(int*, char***) {                                                \
        if (const char* dir = std::getenv("KBR_FUZZ_WRITE_SEEDS")) {                                   \
            kbrfuzz::writeSeeds<CALL>(dir, SEEDS, [](auto& io, CALL& c) { FIELDS(io, c); });            \
            std::exit(0);                                                                               \
        }                                                                                               \
        return 0;                                                                                       \
    }                                                                                                   \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {                      \
        kbrfuzz::Reader r(data, size);                                                                  \
        CALL c;                                                                                         \
        FIELDS(r, c);                                                                                   \
        static const bool print = std::getenv("KBR_FUZZ_PRINT") != nullptr;                             \
        if (print) {                                                                                    \
            kbrfuzz::Printer p;                                                                         \
            std::fprintf(stderr, "call:");                                                              \
            FIELDS(p, c);                                                                               \
            std::fprintf(stderr, "\n");                                                                 \
        }                                                                                               \
        kbrfuzz::Digest::reset();                                                                       \
        RUN(c, r.rest());                                                                               \
        if (kbrfuzz::Digest::on())                                                                      \
            std::fprintf(stderr, "digest %016llx\n",                                                    \
                         static_cast<unsigned long long>(kbrfuzz::Digest::value()));                    \
        return 0;                                                                                       \
    }
