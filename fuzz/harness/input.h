// Input decoding: how a target's fields are read from the fuzzer's bytes,
// written back as bytes (the seeds) and printed (a finding's call). Every
// field kind has a reader and the inverse writer; a target's `fields`
// template names its fields once and serves all three.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "common.h"
#include "kbrcv.h"

namespace kbrfuzz {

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
    // A row step: the (kind, pad) that stepFor takes.
    void step(int& kind, int& pad) {
        pick(kind, 12);
        pick(pad, 256);
    }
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
    void step(int& kind, int& pad) {
        pick(kind, 12);
        pick(pad, 256);
    }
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
    void step(int& kind, int& pad) {
        print(kind);
        print(pad);
    }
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

}  // namespace kbrfuzz
