// The down-sampling layer's interpolation on a tier's lanes L
// (layer_down_resample_lanes.h, layer_down_resample_lanes_avx2.h): one
// template for every form, the kernel sets of layer_down_resample.h that
// layer_down_resample_kernels.cpp (SSE3) and
// layer_down_resample_kernels_avx2.cpp (AVX2) make of it.
//
// The column positions (x = j * rate in single precision, its truncation i
// and fraction f) go into a table once per call, as the element index of
// the left sample and the fraction of every element of a row (in the room
// the call offers, else on the stack, a part of the row at a time); the row
// pass then reads the two samples of each lane, C elements apart, so
// three-channel rows run as interleaved lanes like one-channel ones: from
// their spans on the SSE3 tier, from a window of 16 elements by permutes on
// the AVX2 tier. Each destination row's position is computed once, and a
// source row is interpolated along the row only where a destination row
// reads it. Every value is the scalar lerp's operations in its order, each
// lane on its own, so the bits do not depend on the lanes or the tier.
#pragma once

#include <xmmintrin.h>

#include <cstdint>
#include <type_traits>

#include "core/element.h"
#include "core/inline.h"
#include "pyramid/layer_down_resample.h"

namespace kbr {

// The sample at position j: x = j * rate in single precision, its integer
// part and fraction.
struct DownSample {
    int64_t i;
    float f;
};
KBR_INLINE DownSample downSamplePosition(int64_t j, float rate) {
    const float x = float(j) * rate;
    const int32_t i = _mm_cvttss_si32(_mm_set_ss(x));
    return {i, x - float(i)};
}

template <class L, class T, int C>
struct DownResampleEngine {
    using I = DownIntermediate<T>;
    using F = typename L::F;
    using One = typename L::One;
    static constexpr int64_t N = L::N;
    static constexpr bool kFloats = std::is_same_v<T, float>;
    // Table entries held on the stack where the call offers no room for a
    // whole row's, and rows passed together while a part of the row's table
    // is held.
    static constexpr int64_t kStackEntries = 1024;
    static constexpr int kGroupRows = 16;
    // Lanes with a variable permute read the samples of a vector from a
    // window of 2N elements where they fit (rates up to about 2).
    static constexpr bool kWindows = L::kPermutes;
    // The 8u one-channel rows take each lane's two samples as one 32-bit
    // word: the words at even and at odd places of the window, one permute
    // each.
    static constexpr bool kWordWindows = kWindows && C == 1 && sizeof(I) == 2;

    // The column table of row elements first .. first + count - 1, in
    // arrays of `capacity` entries (a multiple of N).
    struct Columns {
        // Vectors from entry `windowed` on: the left sample's element index.
        // Vectors below it: the left and right samples' places in the
        // vector's window (L::pickWindow), which starts at element
        // window[q] (q the vector's first entry); with word windows the left
        // sample's place alone (L::pickWords).
        int32_t* left;
        int32_t* right;
        float* frac;  // f
        float* comp;  // 1 - f
        int32_t* window;
        int64_t capacity;
        int64_t first = -1, count = 0, windowed = 0;
    };

    // The arrays of a table of n entries from `area`, each on a 32-byte
    // boundary, and the bytes they take.
    static constexpr int64_t kArrayAlign = 32;
    static constexpr int64_t arrayBytes(int64_t elements) {
        return (4 * elements + kArrayAlign - 1) / kArrayAlign * kArrayAlign;
    }
    static constexpr int64_t tableBytes(int64_t n) {
        return 3 * arrayBytes(n) + arrayBytes(kWindows && !kWordWindows ? n : 0) +
               arrayBytes(kWindows ? n : 0) + kArrayAlign;
    }
    // The entries (a multiple of N) a table in `bytes` surely holds: every
    // array may need 31 bytes of padding, the start too.
    static constexpr int64_t capacityOf(int64_t bytes) {
        constexpr int64_t perEntry = 4 * (3 + (kWindows && !kWordWindows ? 1 : 0) + (kWindows ? 1 : 0));
        return bytes > 6 * kArrayAlign ? (bytes - 6 * kArrayAlign) / perEntry / N * N : 0;
    }
    static Columns columnsIn(uint8_t* area, int64_t n) {
        uint8_t* p = area + (kArrayAlign - reinterpret_cast<std::uintptr_t>(area) % kArrayAlign) % kArrayAlign;
        const auto take = [&](int64_t elements) {
            uint8_t* at = p;
            p += arrayBytes(elements);
            return at;
        };
        Columns t;
        t.left = reinterpret_cast<int32_t*>(take(n));
        t.frac = reinterpret_cast<float*>(take(n));
        t.comp = reinterpret_cast<float*>(take(n));
        t.right = reinterpret_cast<int32_t*>(take(kWindows && !kWordWindows ? n : 0));
        t.window = reinterpret_cast<int32_t*>(take(kWindows ? n : 0));
        t.capacity = n;
        return t;
    }

    DownResampleCall<T>& call;
    const int64_t w, h, W, H;
    // Row elements [0, vectorEnd) take the table and whole vectors; the rest
    // (the last pixel where it copies, and what is left of a vector) are
    // computed one by one.
    int64_t vectorEnd;

    explicit DownResampleEngine(DownResampleCall<T>& c)
        : call(c), w(c.src.width), h(c.src.height), W(c.dst.width), H(c.dst.height) {
        const bool lastLerps = downSamplePosition(W - 1, call.rate).i + 1 < w;
        vectorEnd = (lastLerps ? W : W - 1) * C / N * N;
    }

    // -- the lerp ----------------------------------------------------------
    // The lerp from its two products bf = b f and ag = a (1 - f), in lanes
    // of LL (L or One): integers trunc(bf + 0.5 + ag) as int32 lanes, floats
    // bf + ag. The operands of each sum keep this order, so a NaN of b wins
    // over one of a; those of the products may swap, as f and 1 - f are
    // never NaN.
    template <class LL>
    KBR_INLINE static auto combine(typename LL::F bf, typename LL::F ag) {
        if constexpr (kFloats) return LL::add(bf, ag);
        else return LL::cvtt(LL::add(LL::add(bf, LL::set1(0.5f)), ag));
    }
    template <class LL>
    KBR_INLINE static auto lerp(typename LL::F a, typename LL::F b, typename LL::F f, typename LL::F g) {
        return combine<LL>(LL::mul(b, f), LL::mul(a, g));
    }
    KBR_INLINE static I lerpOne(I a, I b, float f) {
        const auto r = lerp<One>(float(a), float(b), f, One::sub(1.0f, f));
        if constexpr (kFloats) return r;
        else return I(r);
    }
    // -- the row pass ------------------------------------------------------
    // The table from row element `first` on, a vector of elements at a
    // time: lane l stands for element e = first + q + l, channel c = e mod
    // C of pixel j = e / C, sampled at x = j * rate as downSamplePosition
    // does.
    void fillColumns(Columns& table, int64_t first) const {
        using IV = typename L::I;
        table.first = first;
        table.count = vectorEnd - first < table.capacity ? vectorEnd - first : table.capacity;
        table.windowed = 0;
        alignas(32) int32_t lane[2][N];
        for (int64_t l = 0; l < N; ++l) {
            lane[0][l] = int32_t((first + l) / C);
            lane[1][l] = int32_t((first + l) % C);
        }
        IV j = L::loadA(lane[0]), c = L::loadA(lane[1]);
        const F rate = L::set1(call.rate), one = L::set1(1.0f);
        bool windows = kWindows;
        for (int64_t q = 0; q < table.count; q += N) {
            const F x = L::mul(L::cvt(j), rate);
            const IV i = L::cvtt(x);
            const F f = L::sub(x, L::cvt(i));
            L::storeA(table.frac + q, f);
            L::storeA(table.comp + q, L::sub(one, f));
            IV left = i;
            if constexpr (C == 3) left = L::add32(L::add32(L::add32(i, i), i), c);
            if constexpr (kWindows) {
                // The leading vectors whose samples lie within 2N elements
                // from the first lane's left one, the window inside the row.
                const int32_t start = L::firstLane(left);
                const IV place = L::sub32(left, L::set1i32(start));
                const IV outside = L::orSi(L::cmpgt32(L::zeroI(), place),
                                           L::cmpgt32(L::add32(place, L::set1i32(C)), L::set1i32(2 * N - 1)));
                windows = windows && start + 2 * N + (kWordWindows ? 1 : 0) <= w * C && L::movemask8(outside) == 0;
                if (windows) {
                    if constexpr (kWordWindows) {
                        left = L::wordPlace(place);
                    } else {
                        L::storeA(table.right + q, L::windowPlace(L::add32(place, L::set1i32(C))));
                        left = L::windowPlace(place);
                    }
                    table.window[q] = start;
                    table.windowed = q + N;
                }
            }
            L::storeA(table.left + q, left);
            // The next vector: N / C pixels and N mod C channels on.
            if constexpr (C == 1) {
                j = L::add32(j, L::set1i32(N));
            } else {
                c = L::add32(c, L::set1i32(N % C));
                const IV wraps = L::cmpgt32(c, L::set1i32(C - 1));
                c = L::sub32(c, L::andSi(wraps, L::set1i32(C)));
                j = L::sub32(L::add32(j, L::set1i32(N / C)), wraps);
            }
        }
    }

    // The left and right samples of the lanes at table entries `at` as
    // floats. Each lane reads the span from its left sample to the end of
    // its right one, C elements on: a 32-bit word for the 8u one-channel
    // rows, 8 bytes for the 8u three-channel and the 32-bit one-channel
    // rows, 16 bytes for the 32-bit three-channel rows. The spans' first
    // and last elements, put side by side per lane (the 16-bit ones by a
    // multiply-add with 1 and 0), are then dealt out by the even and odd
    // positions.
    KBR_INLINE static void samples(const I* row, const int32_t* at, F& a, F& b) {
        constexpr int64_t kSpan = (C + 1) * int64_t(sizeof(I));
        if constexpr (kSpan == 4) {
            const auto v = L::gatherWords(row, at);
            a = L::cvt(L::madd16(v, L::set1i32(1)));
            b = L::cvt(L::madd16(v, L::set1i32(0x10000)));
            return;
        }
        F x01, x23;  // a0 b0 a1 b1, a2 b2 a3 b3 (within each 128-bit half)
        if constexpr (kSpan == 8) {
            typename L::I q01, q23;
            L::gatherQuads(row, at, q01, q23);
            if constexpr (sizeof(I) == 2) {
                const auto firstLast = L::unpacklo32(L::set1i32(1), L::set1i32(0x10000));
                q01 = L::madd16(q01, firstLast);
                q23 = L::madd16(q23, firstLast);
            }
            x01 = L::castF(q01);
            x23 = L::castF(q23);
        } else {
            typename L::I o[4];
            L::gatherOctets(row, at, o);
            x01 = L::pickFirstLast(L::castF(o[0]), L::castF(o[1]));
            x23 = L::pickFirstLast(L::castF(o[2]), L::castF(o[3]));
        }
        a = L::pickEven(x01, x23);
        b = L::pickOdd(x01, x23);
        if constexpr (!kFloats) {
            a = L::cvt(L::castI(a));
            b = L::cvt(L::castI(b));
        }
    }

    // The left and right samples of the lanes of the vector at table entry
    // q from its window.
    KBR_INLINE static void windowSamples(const I* row, const Columns& table, int64_t q, F& a, F& b) {
        const I* window = row + table.window[q];
        if constexpr (kWordWindows) {
            const auto words = L::pickWords(L::loadU(window), L::loadU(window + 1), L::loadA(table.left + q));
            a = L::cvt(L::madd16(words, L::set1i32(1)));
            b = L::cvt(L::madd16(words, L::set1i32(0x10000)));
        } else {
            const F w0 = load(window), w1 = load(window + N);
            a = L::pickWindow(w0, w1, L::loadA(table.left + q));
            b = L::pickWindow(w0, w1, L::loadA(table.right + q));
        }
    }

    // Row elements table.first + q .. table.first + end, in place: each
    // lane's samples lie at or right of its own element and right of every
    // element an earlier vector wrote. samplesOf(q, a, b) gives the samples
    // of the vector at entry q. The 8u lerps go into int16 two registers at
    // a time: the wrap to 16 bits that their store makes is the signed
    // pack, as every lerp of two int16 values lies within +-32767 (|b f + a
    // (1 - f)| stays below 32768 by far less than the 0.5 that the
    // truncation drops, in every rounding mode).
    template <class Samples>
    KBR_INLINE static void rowRun(I* row, const Columns& table, int64_t q, int64_t end, Samples samplesOf) {
        I* out = row + table.first;
        const auto lerpAt = [&](int64_t e) {
            F a, b;
            samplesOf(e, a, b);
            return combine<L>(L::mulA16(b, table.frac + e), L::mulA16(a, table.comp + e));
        };
        if constexpr (sizeof(I) == 2) {
            for (; q + 2 * N <= end; q += 2 * N) L::storeU(out + q, L::packs32Seq(lerpAt(q), lerpAt(q + N)));
        }
        for (; q < end; q += N) {
            const auto r = lerpAt(q);
            if constexpr (sizeof(I) == 2) L::storeNarrow16(out + q, r);
            else L::storeU(out + q, r);
        }
    }

    void rowVectors(I* row, const Columns& table) const {
        if constexpr (kWindows) {
            rowRun(row, table, 0, table.windowed,
                   [&](int64_t q, F& a, F& b) { windowSamples(row, table, q, a, b); });
        }
        rowRun(row, table, table.windowed, table.count,
               [&](int64_t q, F& a, F& b) { samples(row, table.left + q, a, b); });
    }

    // The elements from vectorEnd on, one by one: every sample but the last
    // of the row reads two pixels, the last copies pixel i where i + 1 is
    // past the row.
    void rowRest(I* row) const {
        for (int64_t e = vectorEnd; e < W * C; ++e) {
            const int64_t j = e / C, c = e % C;
            const DownSample s = downSamplePosition(j, call.rate);
            const I a = row[s.i * C + c];
            row[e] = j + 1 < W || s.i + 1 < w ? lerpOne(a, row[(s.i + 1) * C + c], s.f) : a;
        }
    }

    // The rows of a group, a table's part of the row at a time.
    void rowPass(const int64_t* rows, int n, Columns& table) const {
        for (int64_t first = 0; first < vectorEnd; first += table.capacity) {
            if (table.first != first) fillColumns(table, first);
            for (int i = 0; i < n; ++i) rowVectors(call.image.row(rows[i]), table);
        }
        for (int i = 0; i < n; ++i) rowRest(call.image.row(rows[i]));
    }

    // -- the column pass ---------------------------------------------------
    KBR_INLINE static F load(const I* p) {
        if constexpr (kFloats) return L::loadU(p);
        else if constexpr (sizeof(I) == 2) return L::cvt(L::loadWiden16(p));
        else return L::cvt(L::loadU(p));
    }

    // Destination row k from the row-passed rows it reads.
    void columnPass(int64_t k) const {
        const DownSample s = downSamplePosition(k, call.rate);
        const I* top = call.image.row(s.i);
        T* d = reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(call.dstData) + k * call.dstStep);
        const int64_t n = W * C;
        if (k + 1 == H && s.i + 1 >= h) {
            for (int64_t e = 0; e < n; ++e) storeElement(d + e, downPixel<T>(top[e]));
            return;
        }
        const I* bottom = call.image.row(s.i + 1);
        const F f = L::set1(s.f), g = L::set1(One::sub(1.0f, s.f));
        const auto lerpAt = [&](int64_t e) { return lerp<L>(load(top + e), load(bottom + e), f, g); };
        int64_t e = 0;
        if constexpr (std::is_same_v<T, uint8_t>) {
            // (v + 4) >> 3 in 16 bits, v from the signed pack (see rowRun):
            // v + 4 saturates only above 32763, where the pixel is 255
            // either way.
            for (; e + 2 * N <= n; e += 2 * N) {
                const auto v = L::packs32Seq(lerpAt(e), lerpAt(e + N));
                const auto t = L::template srai16<kDownPixelShift>(L::adds16(v, L::set1i16(1 << (kDownPixelShift - 1))));
                L::storeHalf(d + e, L::packus16Seq(t, t));
            }
        }
        for (; e + N <= n; e += N) {
            const auto r = lerpAt(e);
            if constexpr (kFloats) {
                L::storeU(d + e, r);
            } else {
                const auto four = L::set1i32(1 << (kDownPixelShift - 1));
                L::storeSaturated(d + e, L::template srai32<kDownPixelShift>(L::add32(r, four)));
            }
        }
        for (; e < n; ++e) storeElement(d + e, downPixel<T>(lerpOne(top[e], bottom[e], s.f)));
    }

    // -- the order of the work ---------------------------------------------
    // Every destination row whose source rows lie below `ready`, each row
    // interpolated along the rows once, just before the first destination
    // row that reads it, in groups so that its values are still in cache.
    void run(int64_t ready) {
        // The call's room where it holds more of the row's table than the
        // stack.
        alignas(kArrayAlign) uint8_t stack[tableBytes(kStackEntries)];
        const int64_t room = capacityOf(call.tableRoomBytes) < vectorEnd ? capacityOf(call.tableRoomBytes) : vectorEnd;
        Columns table = room > kStackEntries ? columnsIn(call.tableRoom, room) : columnsIn(stack, kStackEntries);
        while (call.nextRow < H) {
            int64_t rows[kGroupRows];
            int n = 0;
            int64_t k = call.nextRow;
            for (; k < H; ++k) {
                const DownSample s = downSamplePosition(k, call.rate);
                const int64_t last = k + 1 == H && s.i + 1 >= h ? s.i : s.i + 1;
                if (last >= ready || (last >= call.passedRows && n + 2 > kGroupRows)) break;
                for (int64_t y = s.i > call.passedRows ? s.i : call.passedRows; y <= last; ++y) rows[n++] = y;
                if (last >= call.passedRows) call.passedRows = last + 1;
            }
            if (k == call.nextRow) break;
            rowPass(rows, n, table);
            for (; call.nextRow < k; ++call.nextRow) columnPass(call.nextRow);
        }
    }
};

// The kernel of a form: the destination rows that the rows below `ready`
// give.
template <class L, class T, int C>
void downResampleRows(DownResampleCall<T>& call, int64_t ready) {
    DownResampleEngine<L, T, C>(call).run(ready);
}

template <class L>
constexpr DownResampleKernels kDownResampleKernels = {
    downResampleRows<L, uint8_t, 1>,  downResampleRows<L, uint8_t, 3>, downResampleRows<L, uint16_t, 1>,
    downResampleRows<L, uint16_t, 3>, downResampleRows<L, float, 1>,   downResampleRows<L, float, 3>,
};

}  // namespace kbr
