// Source rows, destination rows and work buffers at addresses that are not a
// multiple of the element size: 16-bit data at odd addresses, float data at
// addresses that are not a multiple of 4. Every such call must store, bit for
// bit, what the same call stores with aligned addresses. The work buffer, of
// exactly the size the export reports, at every offset from a 64-byte
// boundary.
//
// The placements differ only in the byte offsets of the areas from a 64-byte
// boundary; the bytes themselves are the same. Where a path depends on the
// destination address, the inputs keep the paths in agreement: the
// low-precision forms get samples and taps whose sums stay inside the int16
// range, where the block and the scalar form agree, and streaming float calls
// compare against a destination 4 bytes past a boundary.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "filter/pipeline/row_kernels.h"
#include "kbrcv.h"
#include "support/cache_double.h"
#include "support/caller_block.h"
#include "support/random.h"

namespace {

using kbrtest::Rng;

// Byte offsets of the source, the destination rows and the work buffer from
// a 64-byte boundary.
struct Placement {
    // src shifts the source image, dst every destination row, and buf the work buffer.
    int src, dst, buf;
};

// Returns the first 64-byte boundary inside v, at most 63 bytes in. Callers add 128 spare bytes so
// an offset of up to 15 still fits. Worked: data 40 bytes past a boundary gives 24 bytes in; data
// already on a boundary gives 0.
uint8_t* aligned64(std::vector<uint8_t>& v) {
    return v.data() + (64 - reinterpret_cast<uintptr_t>(v.data()) % 64) % 64;
}

// The source image (height rows of `step` bytes, the region `lead` bytes into
// each row) and what a call writes.
struct Image {
    // bytes holds every row in full; lead is where the region starts in each row, step is the row
    // pitch in bytes, and dstRowBytes is how many bytes of each destination row are compared.
    std::vector<uint8_t> bytes;
    std::size_t lead = 0;
    int step = 0, height = 0;
    std::size_t dstRowBytes = 0;
};

using Call = std::function<StatusCode(const uint8_t* src, uint8_t* const* rows, uint8_t* buffer)>;

// Each destination row with eight guard bytes on both sides.
std::vector<uint8_t> runAt(const Image& img, std::size_t bufferBytes, Placement at, const Call& call) {
    std::vector<uint8_t> srcStore(img.bytes.size() + 128);
    // The image's first byte sits at.src bytes past a boundary; the call gets the region start,
    // lead bytes further on.
    uint8_t* src = aligned64(srcStore) + at.src;
    std::memcpy(src, img.bytes.data(), img.bytes.size());

    // Each destination row gets its own 64-byte-aligned slot: its bytes rounded up to 64, plus 64
    // so that the 16-byte lead, a dst offset of up to 15 and the 8 trailing guard bytes fit.
    // Worked: 74 bytes give 128 + 64 = 192.
    const std::size_t slot = (img.dstRowBytes + 63) / 64 * 64 + 64;
    // 0x5A marks bytes the call leaves alone, so a write into the compared guard bytes shows up.
    std::vector<uint8_t> dstStore(slot * std::size_t(img.height) + 128, 0x5A);
    std::vector<uint8_t*> rows;
    // Every row starts 16 + dst bytes into its slot, so all rows share the same offset from a
    // boundary.
    for (int y = 0; y < img.height; ++y) rows.push_back(aligned64(dstStore) + slot * std::size_t(y) + 16 + at.dst);

    // The work buffer starts with the same 0xC3 bytes at every placement, so its earlier contents
    // cannot explain a difference.
    std::vector<uint8_t> bufStore(bufferBytes + 128, 0xC3);
    EXPECT_EQ(call(src + img.lead, rows.data(), aligned64(bufStore) + at.buf), StatusOk);

    std::vector<uint8_t> out;
    // The 8 bytes before and after each row are copied too, so a write just past either end of a
    // row changes the result.
    for (uint8_t* row : rows) out.insert(out.end(), row - 8, row + img.dstRowBytes + 8);
    return out;
}

void expectSameEverywhere(const Image& img, std::size_t bufferBytes, const std::vector<Placement>& placements,
                          const Call& call, const std::string& what) {
    // The first placement is the reference that every other placement must equal, guard bytes
    // included.
    const std::vector<uint8_t> base = runAt(img, bufferBytes, placements[0], call);
    for (std::size_t i = 1; i < placements.size(); ++i) {
        const Placement& p = placements[i];
        EXPECT_EQ(runAt(img, bufferBytes, p, call), base)
            << what << ", source +" << p.src << ", destination +" << p.dst << ", buffer +" << p.buf;
    }
}

// Stores through memcpy because the positions need not be aligned to T.
template <class T>
void put(std::vector<uint8_t>& bytes, std::size_t at, T v) {
    std::memcpy(bytes.data() + at, &v, sizeof v);
}

// Random samples in [lo, hi] for every element of `height` rows of `step`
// bytes (floats: the integers divided by 4, exact).
Image makeImage(Rng& rng, int elemBytes, bool isFloat, int lo, int hi, int width, int height, int channels,
                int dstElemBytes) {
    constexpr int kMargin = 10;  // pixels beyond each end: the reach of 9 taps and more
    Image img;
    // Each row holds 10 margin pixels, then the region, then 10 more.
    const int pixels = kMargin + width + kMargin;
    // A multiple of 16 keeps every row at the offset of the first.
    img.step = (pixels * channels * elemBytes + 15) / 16 * 16 + 16;
    img.height = height;
    // The call gets a pointer kMargin pixels into each row, so taps that reach left read the
    // margin. Worked: width 7 of one-channel 16-bit samples gives 27 pixels, 54 bytes and a step
    // of 64 + 16 = 80.
    img.lead = std::size_t(kMargin * channels * elemBytes);
    // The bytes one destination row of the region holds, in the destination's element size.
    img.dstRowBytes = std::size_t(width) * channels * dstElemBytes;
    img.bytes.assign(std::size_t(img.step) * height, 0);
    for (int y = 0; y < height; ++y)
        for (int i = 0; i < pixels * channels; ++i) {
            const std::size_t at = std::size_t(y) * img.step + std::size_t(i) * elemBytes;
            const int v = int(rng.uniformInt(lo, hi));
            // Integers divided by 4 are exact in float, so every placement starts from identical
            // bytes.
            if (isFloat) put(img.bytes, at, float(v) / 4.0f);
            else if (elemBytes == 2) put(img.bytes, at, uint16_t(v));
            else put(img.bytes, at, uint8_t(v));
        }
    return img;
}

// ---------------------------------------------------------------------------
// The exported pipelines
// ---------------------------------------------------------------------------
struct Args {
    // word is the border word. taps is a reference, so the vector must outlive the Args.
    ImageSize roi;
    int step, k, anchor, word, divisor;
    const std::vector<int>& taps;
};

template <class T>
std::vector<T> tapsAs(const std::vector<int>& t) {
    // Converts the int taps to the export's tap type; the tap range chosen for each form fits that
    // type.
    return std::vector<T>(t.begin(), t.end());
}
// Float taps are the integers divided by 8, which is exact in float.
std::vector<float> floatTaps(const std::vector<int>& t) {
    std::vector<float> f;
    for (int v : t) f.push_back(float(v) / 8.0f);
    return f;
}

// Reinterprets a byte address as a T pointer; the tests pass addresses that are not multiples of
// T's size.
template <class T>
const T* as(const uint8_t* p) {
    return reinterpret_cast<const T*>(p);
}
template <class T>
T* const* rowsAs(uint8_t* const* rows) {
    return reinterpret_cast<T* const*>(rows);
}

// form selects the internal buffer size; srcBytes and dstBytes are element sizes; lo..hi is the
// sample range and tapLo..tapHi the tap range drawn for this form; call forwards Args to the
// export.
struct ExportForm {
    const char* name;
    kbr::RowPipelineForm form;
    int srcBytes, dstBytes, channels;
    bool isFloat;
    int lo, hi, tapLo, tapHi;
    std::function<StatusCode(const uint8_t*, uint8_t* const*, uint8_t*, const Args&)> call;
};

// Per-channel border values for the three-channel forms; the one-channel forms pass a single
// constant.
const int16_t kValues16s[3] = {-7, 300, 12};
const uint16_t kValues16u[3] = {7, 60000, 12};
const uint8_t kValues8u[3] = {7, 200, 12};
const float kValues32f[3] = {-1.5f, 2.25f, 0.0f};

// One entry per exported form; the 32f entries pass no divisor.
std::vector<ExportForm> exportForms() {
    using F = kbr::RowPipelineForm;
    return {
        {"16s_C1R", F::S16C1, 2, 2, 1, false, -32768, 32767, -3000, 3000,
         [](const uint8_t* s, uint8_t* const* d, uint8_t* b, const Args& a) {
             return kbriFilterRowBorderPipeline_16s_C1R(as<int16_t>(s), a.step, rowsAs<int16_t>(d), a.roi,
                                                        tapsAs<int16_t>(a.taps).data(), a.k, a.anchor, a.word,
                                                        int16_t(-7), a.divisor, b);
         }},
        {"16s_C3R", F::S16C3, 2, 2, 3, false, -32768, 32767, -3000, 3000,
         [](const uint8_t* s, uint8_t* const* d, uint8_t* b, const Args& a) {
             return kbriFilterRowBorderPipeline_16s_C3R(as<int16_t>(s), a.step, rowsAs<int16_t>(d), a.roi,
                                                        tapsAs<int16_t>(a.taps).data(), a.k, a.anchor, a.word,
                                                        kValues16s, a.divisor, b);
         }},
        {"Low_16s_C1R", F::Low16sC1, 2, 2, 1, false, -60, 60, -40, 40,
         [](const uint8_t* s, uint8_t* const* d, uint8_t* b, const Args& a) {
             // The low-precision forms get samples within ±60 and taps within ±40, so even 11 taps
             // sum to at most 11 * 60 * 40 = 26400, inside int16.
             return kbriFilterRowBorderPipeline_Low_16s_C1R(as<int16_t>(s), a.step, rowsAs<int16_t>(d), a.roi,
                                                            tapsAs<int16_t>(a.taps).data(), a.k, a.anchor, a.word,
                                                            int16_t(-7), a.divisor, b);
         }},
        {"Low_16s_C3R", F::Low16sC3, 2, 2, 3, false, -60, 60, -40, 40,
         [](const uint8_t* s, uint8_t* const* d, uint8_t* b, const Args& a) {
             return kbriFilterRowBorderPipeline_Low_16s_C3R(as<int16_t>(s), a.step, rowsAs<int16_t>(d), a.roi,
                                                            tapsAs<int16_t>(a.taps).data(), a.k, a.anchor, a.word,
                                                            kValues16s, a.divisor, b);
         }},
        {"16u_C1R", F::U16C1, 2, 2, 1, false, 0, 65535, 0, 3000,
         [](const uint8_t* s, uint8_t* const* d, uint8_t* b, const Args& a) {
             // The 16u taps are drawn from 0..3000 only, since uint16 holds no negatives.
             return kbriFilterRowBorderPipeline_16u_C1R(as<uint16_t>(s), a.step, rowsAs<uint16_t>(d), a.roi,
                                                        tapsAs<uint16_t>(a.taps).data(), a.k, a.anchor, a.word,
                                                        uint16_t(60000), a.divisor, b);
         }},
        {"16u_C3R", F::U16C3, 2, 2, 3, false, 0, 65535, 0, 3000,
         [](const uint8_t* s, uint8_t* const* d, uint8_t* b, const Args& a) {
             return kbriFilterRowBorderPipeline_16u_C3R(as<uint16_t>(s), a.step, rowsAs<uint16_t>(d), a.roi,
                                                        tapsAs<uint16_t>(a.taps).data(), a.k, a.anchor, a.word,
                                                        kValues16u, a.divisor, b);
         }},
        {"8u16s_C1R", F::U8S16C1, 1, 2, 1, false, 0, 255, -3000, 3000,
         [](const uint8_t* s, uint8_t* const* d, uint8_t* b, const Args& a) {
             return kbriFilterRowBorderPipeline_8u16s_C1R(s, a.step, rowsAs<int16_t>(d), a.roi,
                                                          tapsAs<int16_t>(a.taps).data(), a.k, a.anchor, a.word,
                                                          uint8_t(200), a.divisor, b);
         }},
        {"8u16s_C3R", F::U8S16C3, 1, 2, 3, false, 0, 255, -3000, 3000,
         [](const uint8_t* s, uint8_t* const* d, uint8_t* b, const Args& a) {
             return kbriFilterRowBorderPipeline_8u16s_C3R(s, a.step, rowsAs<int16_t>(d), a.roi,
                                                          tapsAs<int16_t>(a.taps).data(), a.k, a.anchor, a.word,
                                                          kValues8u, a.divisor, b);
         }},
        {"32f_C1R", F::F32C1, 4, 4, 1, true, -400, 400, -16, 16,
         [](const uint8_t* s, uint8_t* const* d, uint8_t* b, const Args& a) {
             // Float taps run in steps of 1/8 between -2 and 2, over samples in steps of 1/4
             // between -100 and 100.
             return kbriFilterRowBorderPipeline_32f_C1R(as<float>(s), a.step, rowsAs<float>(d), a.roi,
                                                        floatTaps(a.taps).data(), a.k, a.anchor, a.word, 2.25f, b);
         }},
        {"32f_C3R", F::F32C3, 4, 4, 3, true, -400, 400, -16, 16,
         [](const uint8_t* s, uint8_t* const* d, uint8_t* b, const Args& a) {
             return kbriFilterRowBorderPipeline_32f_C3R(as<float>(s), a.step, rowsAs<float>(d), a.roi,
                                                        floatTaps(a.taps).data(), a.k, a.anchor, a.word, kValues32f,
                                                        b);
         }},
    };
}

struct KernelCase {
    // k taps with the given anchor, border word and integer divisor.
    int k, anchor, word, divisor;
};

// Centred 3 and 5 taps with plain edges take the whole-image paths where a
// form has them (5 symmetric taps over 16: the low-precision fast path);
// the others run row by row through the edge builders.
const KernelCase kKernels[] = {
    {3, 1, BorderRepeatEdge, 3},
    {5, 2, BorderRepeatEdge, 16},
    {3, 0, BorderReflect | BorderReadLeft, 2},
    {5, 1, BorderFixedValue, 7},
    {4, 1, BorderFixedValue | BorderReadRight, 5},
    {9, 4, BorderReadAll, 1},
    {11, 6, BorderReflect, 9},
};
// From one pixel, narrower than every kernel, up to 131.
const int kWidths[] = {1, 7, 13, 37, 70, 131};

// For each form, kernel case and width: random taps (mirrored in the five-tap, divisor-16 case so
// that they are symmetric), a three-row image, and the same call at every placement.
void exportsAtPlacements(const std::vector<Placement>& placements16, const std::vector<Placement>& placements32f) {
    Rng rng(41);
    for (const ExportForm& f : exportForms()) {
        // Failures name the form they occurred in.
        SCOPED_TRACE(f.name);
        const bool isFloat = f.isFloat;
        for (const KernelCase& kc : kKernels)
            for (const int width : kWidths) {
                std::vector<int> taps(std::size_t(kc.k));
                for (int& t : taps) t = int(rng.uniformInt(f.tapLo, f.tapHi));
                if (kc.k == 5 && kc.divisor == 16) {
                    taps[4] = taps[0];
                    taps[3] = taps[1];
                }
                const Image img = makeImage(rng, f.srcBytes, isFloat, f.lo, f.hi, width, 3, f.channels, f.dstBytes);
                const Args args{{width, img.height}, img.step, kc.k, kc.anchor, kc.word, kc.divisor, taps};
                // Binds Args so that runAt and expectSameEverywhere stay independent of the form.
                const Call call = [&](const uint8_t* s, uint8_t* const* d, uint8_t* b) { return f.call(s, d, b, args); };
                // The size comes from kbr::rowPipelineBufferSize; WorkBufferAtEveryOffset covers a
                // buffer of exactly the size the export reports.
                expectSameEverywhere(img, std::size_t(kbr::rowPipelineBufferSize(f.form, kc.k)),
                                     isFloat ? placements32f : placements16, call,
                                     "width " + std::to_string(width) + ", " + std::to_string(kc.k) + " taps");
                // Stops at the first failing case, so one fault is not reported for every later
                // case.
                if (::testing::Test::HasFailure()) return;
            }
    }
}

TEST(RowPipelineOddAddresses, ExportsGiveTheValuesOfAlignedCalls) {
    // The 16-bit placements put the areas at odd offsets in several mixes; the float placements
    // put them 1 to 3 bytes past a multiple of 4, up to 15.
    exportsAtPlacements({{0, 0, 0}, {1, 1, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {15, 3, 7}, {9, 13, 5}},
                        {{0, 0, 0}, {1, 2, 3}, {2, 3, 1}, {3, 0, 0}, {0, 1, 0}, {13, 14, 15}});
}

// Streaming moves a 32f destination to a 16-byte boundary with up to three
// single outputs first: a destination that is not a multiple of 4 takes all
// three and never gets there; one 4 bytes past a boundary takes the same
// three and arrives.
TEST(RowPipelineOddAddresses, StreamingExportsGiveTheValuesOfAlignedCalls) {
    kbrtest::ScopedCacheSize tiny(64);
    // The float reference has its destination 4 bytes past a boundary, the case the comment above
    // describes as reaching the boundary after the same three single outputs.
    exportsAtPlacements({{0, 0, 0}, {1, 1, 1}, {15, 3, 7}}, {{0, 4, 0}, {1, 1, 3}, {2, 2, 1}, {3, 15, 0}});
}

// The size each export reports for its work buffer.
int reportedBufferSize(kbr::RowPipelineForm form, ImageSize roi, int k) {
    using F = kbr::RowPipelineForm;
    // Maps each form to its export's own size query.
    StatusCode (*query)(ImageSize, int, int*) = nullptr;
    switch (form) {
        case F::S16C1: query = kbriFilterRowBorderPipelineGetBufferSize_16s_C1R; break;
        case F::S16C3: query = kbriFilterRowBorderPipelineGetBufferSize_16s_C3R; break;
        case F::U16C1: query = kbriFilterRowBorderPipelineGetBufferSize_16u_C1R; break;
        case F::U16C3: query = kbriFilterRowBorderPipelineGetBufferSize_16u_C3R; break;
        case F::F32C1: query = kbriFilterRowBorderPipelineGetBufferSize_32f_C1R; break;
        case F::F32C3: query = kbriFilterRowBorderPipelineGetBufferSize_32f_C3R; break;
        case F::U8S16C1: query = kbriFilterRowBorderPipelineGetBufferSize_8u16s_C1R; break;
        case F::U8S16C3: query = kbriFilterRowBorderPipelineGetBufferSize_8u16s_C3R; break;
        case F::Low16sC1: query = kbriFilterRowBorderPipelineGetBufferSize_Low_16s_C1R; break;
        case F::Low16sC3: query = kbriFilterRowBorderPipelineGetBufferSize_Low_16s_C3R; break;
    }
    // The size stays -1 if the query fails, alongside the failed expectation.
    int size = -1;
    EXPECT_EQ(query(roi, k, &size), StatusOk);
    return size;
}

// The work buffer of every export, of exactly the reported size, at every
// offset from a 64-byte boundary (guarded, poisoned under AddressSanitizer):
// the same bytes as at offset 0. An odd width reaches the vector bodies and
// their tails; each kernel case takes another path (whole-image kernels, the
// low-precision fast path, the edge builders, the general length).
TEST(RowPipelineCallerBlocks, WorkBufferAtEveryOffset) {
    Rng rng(43);
    // Kernel cases 0, 1, 3, 5 and 6, the ones with neither BorderReadLeft nor BorderReadRight.
    const KernelCase cases[] = {kKernels[0], kKernels[1], kKernels[3], kKernels[5], kKernels[6]};
    for (const ExportForm& f : exportForms()) {
        SCOPED_TRACE(f.name);
        for (const KernelCase& kc : cases) {
            std::vector<int> taps(std::size_t(kc.k));
            for (int& t : taps) t = int(rng.uniformInt(f.tapLo, f.tapHi));
            if (kc.k == 5 && kc.divisor == 16) {
                taps[4] = taps[0];
                taps[3] = taps[1];
            }
            constexpr int width = 37;
            const Image img = makeImage(rng, f.srcBytes, f.isFloat, f.lo, f.hi, width, 3, f.channels, f.dstBytes);
            const Args args{{width, img.height}, img.step, kc.k, kc.anchor, kc.word, kc.divisor, taps};
            // Here the size is the export's own report, not rowPipelineBufferSize.
            const int size = reportedBufferSize(f.form, args.roi, kc.k);
            kbrtest::expectSameAtEveryBlockOffset([&](int offset) {
                kbrtest::CallerBlock buffer(size, offset);
                std::vector<uint8_t> out;
                // runAt's own work buffer goes unused (size 0, and the lambda ignores it); at
                // every block offset the source is 1 byte and the destination rows 2 bytes past a
                // boundary.
                runAt(img, 0, {1, 2, 0}, [&](const uint8_t* s, uint8_t* const* d, uint8_t*) {
                    return f.call(s, d, buffer.data(), args);
                }).swap(out);
                // The guards beyond the reported size must be untouched, so the reported size must
                // cover every byte the call writes.
                EXPECT_TRUE(buffer.guardsIntact()) << kc.k << " taps, offset " << offset;
                return out;
            });
            if (::testing::Test::HasFailure()) return;
        }
    }
}

// The byte-input forms take their int16 taps at any address as well.
TEST(RowPipelineOddAddresses, ByteInputTapsAtOddAddresses) {
    Rng rng(53);
    for (const int channels : {1, 3})
        for (const int k : {3, 5, 8, 9, 17})
            for (const int width : {7, 40}) {
                // Byte samples, two rows, int16 destinations.
                const Image img = makeImage(rng, 1, false, 0, 255, width, 2, channels, 2);
                std::vector<int16_t> taps(static_cast<std::size_t>(k));
                for (int16_t& t : taps) t = int16_t(rng.uniformInt(-3000, 3000));
                auto run = [&](int tapOffset) {
                    std::vector<uint8_t> tapStore(taps.size() * 2 + 64);
                    // The taps are copied to tapOffset bytes past a boundary; an offset of 1
                    // leaves every int16 tap at an odd address.
                    uint8_t* at = aligned64(tapStore) + tapOffset;
                    std::memcpy(at, taps.data(), taps.size() * 2);
                    const int16_t* pKernel = as<int16_t>(at);
                    return runAt(img, std::size_t(kbr::rowPipelineBufferSize(kbr::RowPipelineForm::U8S16C3, k)),
                                 {1, 1, 1}, [&](const uint8_t* s, uint8_t* const* d, uint8_t* b) {
                                     const ImageSize roi{width, img.height};
                                     // Anchor at the middle tap, reflected borders, border value 0
                                     // for one channel, divisor 3.
                                     return channels == 1
                                                ? kbriFilterRowBorderPipeline_8u16s_C1R(
                                                      s, img.step, rowsAs<int16_t>(d), roi, pKernel, k, k / 2,
                                                      BorderReflect, 0, 3, b)
                                                : kbriFilterRowBorderPipeline_8u16s_C3R(
                                                      s, img.step, rowsAs<int16_t>(d), roi, pKernel, k, k / 2,
                                                      BorderReflect, kValues8u, 3, b);
                                 });
                };
                // Taps at an odd address must give the bytes that aligned taps give.
                EXPECT_EQ(run(1), run(0)) << channels << " channels, " << k << " taps, width " << width;
            }
}

// ---------------------------------------------------------------------------
// The kernels and builders that other filters call with their own pointers
// ---------------------------------------------------------------------------
using Kernel16s = void (*)(const int16_t*, int16_t*, const float*, int64_t);

TEST(RowPipelineOddAddresses, SixteenBitKernelsAndBuilders) {
    Rng rng(43);
    // Eleven taps, each repeated across four lanes; j % 3 - 1 mixes their signs.
    alignas(16) float block[4 * 11];
    for (int j = 0; j < 11; ++j)
        for (int l = 0; l < 4; ++l) block[4 * j + l] = float(j % 3 - 1) * 0.37f + float(j) * 0.11f;
    const std::pair<const char*, Kernel16s> kernels[] = {
        {"3", kbr::rowKernel3_16s_C1},
        {"3Sym", kbr::rowKernel3Sym_16s_C1},
        {"3NoClamp", kbr::rowKernel3NoClamp_16s_C1},
        {"3SymNoClamp", kbr::rowKernel3SymNoClamp_16s_C1},
        {"5", kbr::rowKernel5_16s_C1},
        {"5Sym", kbr::rowKernel5Sym_16s_C1},
        {"5NoClamp", kbr::rowKernel5NoClamp_16s_C1},
        {"5SymNoClamp", kbr::rowKernel5SymNoClamp_16s_C1},
    };
    // The buffer offset stays 0 because these kernels take no work buffer.
    const std::vector<Placement> placements{{0, 0, 0}, {1, 1, 0}, {1, 0, 0}, {0, 1, 0}, {7, 13, 0}};
    for (const int n : {1, 7, 8, 13, 40}) {
        // One row whose region is n + 10 samples: exactly what eleven taps read for n outputs, and
        // more than the three- and five-tap kernels read.
        const Image img = makeImage(rng, 2, false, -3000, 3000, n + 10, 1, 1, 2);
        const std::string what = std::to_string(n) + " outputs";
        for (const auto& [name, kernel] : kernels)
            expectSameEverywhere(img, 0, placements,
                                 [&, kernel = kernel](const uint8_t* s, uint8_t* const* d, uint8_t*) {
                                     kernel(as<int16_t>(s), rowsAs<int16_t>(d)[0], block, n);
                                     return StatusOk;
                                 },
                                 std::string("rowKernel") + name + ", " + what);
        if (n >= 8)
            expectSameEverywhere(img, 0, placements,
                                 [&](const uint8_t* s, uint8_t* const* d, uint8_t*) {
                                     // The general kernel takes all eleven taps of the block.
                                     kbr::rowKernelN_16s_C1(as<int16_t>(s), rowsAs<int16_t>(d)[0], block, n, 11);
                                     return StatusOk;
                                 },
                                 "rowKernelN, " + what);
    }

    // The low-precision whole-image kernel: three rows, count = width - 2.
    kbr::RowKernel5Sym16Taps taps{};
    const int16_t k5[5] = {3, -5, 14, -5, 3};
    for (int j = 0; j < 5; ++j) taps.v[j] = k5[j];
    for (int l = 0; l < 8; ++l) {
        taps.v[8 + l] = k5[0];
        taps.v[16 + l] = k5[1];
        taps.v[24 + l] = k5[2];
    }
    for (const int w : {10, 11, 19, 40}) {
        // Three rows over the full int16 range.
        const Image img = makeImage(rng, 2, false, -32768, 32767, w, 3, 1, 2);
        // Each value of the last argument is compared across placements on its own.
        for (const int stream : {0, 1})
            expectSameEverywhere(img, 0, {{0, 0, 0}, {1, 1, 0}, {3, 0, 0}, {0, 5, 0}},
                                 [&](const uint8_t* s, uint8_t* const* d, uint8_t*) {
                                     // The bytes from the end of one row's w samples to the start
                                     // of the next row.
                                     const int64_t gap = img.step - 2 * w;
                                     // A nonzero return becomes a status other than StatusOk, so
                                     // runAt's expectation fails.
                                     return kbr::rowKernel5Sym16_Low_16s(as<int16_t>(s), rowsAs<int16_t>(d), w - 2, 3,
                                                                         gap, &taps, stream)
                                                ? StatusNullPointer
                                                : StatusOk;
                                 },
                                 "rowKernel5Sym16_Low_16s, width " + std::to_string(w));
    }

    // Edge builders: the segments are what they write.
    for (const int w : {1, 3, 12})
        for (const int word : {int(BorderRepeatEdge), BorderReflect | BorderReadLeft, int(BorderFixedValue),
                               int(BorderReadAll)}) {
            // Widths 1, 3 and 12 against the repeat, reflect with read-left, fixed-value and
            // read-all words.
            const std::string what = "width " + std::to_string(w) + ", word " + std::to_string(word);
            Image c1 = makeImage(rng, 2, false, -32768, 32767, w, 1, 1, 2);
            Image c3 = makeImage(rng, 2, false, -32768, 32767, w, 1, 3, 2);
            // Builders are compared over a fixed span: 36 bytes (18 samples) for one channel,
            // three times that for three channels.
            c1.dstRowBytes = 3 * 6 * 2;
            c3.dstRowBytes = 3 * 6 * 2 * 3;
            // Wraps a builder in a Call; the builder's return value and the work buffer are
            // ignored.
            auto builder = [&](const Image& img, auto&& build) {
                expectSameEverywhere(img, 0, {{0, 0, 0}, {1, 1, 0}, {5, 0, 0}, {0, 3, 0}},
                                     [&](const uint8_t* s, uint8_t* const* d, uint8_t*) {
                                         build(s, d[0]);
                                         return StatusOk;
                                     },
                                     what);
            };
            builder(c1, [&](const uint8_t* s, uint8_t* seg) {
                // The arguments after the width are the tap count, the anchor, the border word and
                // the border value.
                return kbr::borderedRowEdges3_16s_C1(as<int16_t>(s), reinterpret_cast<int16_t*>(seg), w, 3, 1, word,
                                                     -7);
            });
            builder(c1, [&](const uint8_t* s, uint8_t* seg) {
                return kbr::borderedRowEdges5_16s_C1(as<int16_t>(s), reinterpret_cast<int16_t*>(seg), w, 5, 2, word,
                                                     -7);
            });
            builder(c1, [&](const uint8_t* s, uint8_t* seg) {
                return kbr::borderedRowEdgesN_16s_C1(as<int16_t>(s), reinterpret_cast<int16_t*>(seg), w, 7, 2, word,
                                                     -7);
            });
            builder(c1, [&](const uint8_t* s, uint8_t* seg) {
                // The 16u builder runs seven taps anchored at 5, far off centre.
                return kbr::borderedRowEdgesN_16u_C1(as<uint16_t>(s), reinterpret_cast<uint16_t*>(seg), w, 7, 5, word,
                                                     60000);
            });
            builder(c3, [&](const uint8_t* s, uint8_t* seg) {
                return kbr::borderedRowEdges3_16s_C3(as<int16_t>(s), reinterpret_cast<int16_t*>(seg), w, 3, 1, word,
                                                     kValues16s);
            });
            builder(c3, [&](const uint8_t* s, uint8_t* seg) {
                return kbr::borderedRowEdges5_16s_C3(as<int16_t>(s), reinterpret_cast<int16_t*>(seg), w, 5, 3, word,
                                                     kValues16s);
            });
            builder(c3, [&](const uint8_t* s, uint8_t* seg) {
                return kbr::borderedRowEdgesN_16u_C3(as<uint16_t>(s), reinterpret_cast<uint16_t*>(seg), w, 6, 2, word,
                                                     kValues16u);
            });
        }
}

// Float rows and destinations at addresses that are not a multiple of 4:
// the interior and whole-image kernels of one-channel rows and the builders.
TEST(RowPipelineOddAddresses, FloatKernelsAndBuilders) {
    Rng rng(47);
    alignas(16) float block[20];
    // The five taps are symmetric, so the same block serves both the plain and the symmetric
    // five-tap kernels.
    const float k5[5] = {0.25f, -1.5f, 3.0f, -1.5f, 0.25f};
    for (int j = 0; j < 5; ++j)
        for (int l = 0; l < 4; ++l) block[4 * j + l] = k5[j];
    const float k3[3] = {0.5f, -2.0f, 1.25f};
    // The reference puts the destination 4 bytes past a boundary; every other placement leaves
    // source and destination off a multiple of 4.
    const std::vector<Placement> placements{{0, 4, 0}, {1, 1, 0}, {2, 3, 0}, {3, 6, 0}, {13, 15, 0}};
    // fits is passed as the kernels' last argument; each value is compared across placements on
    // its own.
    for (const int64_t fits : {1, 0})
        for (const int n : {5, 12, 13, 40}) {
            // A width of n + 6 covers the n + 4 samples that five taps read.
            const Image img = makeImage(rng, 4, true, -400, 400, n + 6, 1, 1, 4);
            const std::string what = std::to_string(n) + " outputs, fits " + std::to_string(fits);
            using Interior = void (*)(const float*, float*, int64_t, const float*, int64_t);
            const std::tuple<const char*, Interior, const float*> kernels[] = {
                {"3", kbr::rowKernel3_32f_C1, k3},
                {"5", kbr::rowKernel5_32f_C1, block},
                {"5Sym", kbr::rowKernel5Sym_32f_C1, block},
            };
            for (const auto& [name, kernel, taps] : kernels) {
                // The five-tap kernels run only from 13 outputs up.
                if (n < 13 && taps == block) continue;
                expectSameEverywhere(img, 0, placements,
                                     [&, kernel = kernel, taps = taps](const uint8_t* s, uint8_t* const* d, uint8_t*) {
                                         kernel(as<float>(s), rowsAs<float>(d)[0], n, taps, fits);
                                         return StatusOk;
                                     },
                                     std::string("rowKernel") + name + "_32f, " + what);
            }
        }
    for (const int64_t fits : {1, 0})
        for (const int w : {11, 17, 30}) {
            const Image img = makeImage(rng, 4, true, -400, 400, w, 3, 1, 4);
            const float value = -0.75f;
            // All five border slots of each table, for three taps, five taps and five symmetric
            // taps.
            for (int slot = 0; slot < 5; ++slot)
                for (const auto& [K, table] : {std::pair{3, kbr::rowImage3Table_32f_C1},
                                               std::pair{5, kbr::rowImage5Table_32f_C1},
                                               std::pair{5, kbr::rowImage5SymTable_32f_C1}})
                    expectSameEverywhere(img, 0, placements,
                                         [&, K = K, table = table](const uint8_t* s, uint8_t* const* d, uint8_t*) {
                                             // The count is the width minus the reach, over three
                                             // rows; the gap is the bytes after each row's w
                                             // floats.
                                             table[slot](as<float>(s), rowsAs<float>(d), w - (K - 1) / 2, 3,
                                                         img.step - 4 * w, &value, K == 3 ? k3 : block, fits);
                                             return StatusOk;
                                         },
                                         "whole image, " + std::to_string(K) + " taps, slot " + std::to_string(slot) +
                                             ", width " + std::to_string(w));
        }
    for (const int w : {1, 3, 12})
        for (const int word : {int(BorderRepeatEdge), BorderReflect | BorderReadLeft, int(BorderFixedValue),
                               int(BorderReadAll)}) {
            Image c1 = makeImage(rng, 4, true, -400, 400, w, 1, 1, 4);
            Image c3 = makeImage(rng, 4, true, -400, 400, w, 1, 3, 4);
            // Builders are compared over 30 floats for one channel and three times that for three
            // channels.
            c1.dstRowBytes = 3 * 10 * 4;
            c3.dstRowBytes = 3 * 10 * 4 * 3;
            const std::string what = "width " + std::to_string(w) + ", word " + std::to_string(word);
            const Call calls1[] = {
                [&](const uint8_t* s, uint8_t* const* d, uint8_t*) {
                    kbr::borderedRowEdges3_32f_C1(as<float>(s), rowsAs<float>(d)[0], w, 3, 1, word, 2.25f);
                    return StatusOk;
                },
                [&](const uint8_t* s, uint8_t* const* d, uint8_t*) {
                    kbr::borderedRowEdges5_32f_C1(as<float>(s), rowsAs<float>(d)[0], w, 5, 2, word, 2.25f);
                    return StatusOk;
                },
                [&](const uint8_t* s, uint8_t* const* d, uint8_t*) {
                    // The general builder runs nine taps anchored at 3.
                    kbr::borderedRowEdgesN_32f_C1(as<float>(s), rowsAs<float>(d)[0], w, 9, 3, word, 2.25f);
                    return StatusOk;
                },
            };
            const Call calls3[] = {
                [&](const uint8_t* s, uint8_t* const* d, uint8_t*) {
                    kbr::borderedRowEdges3_32f_C3(as<float>(s), rowsAs<float>(d)[0], w, 3, 1, word, kValues32f);
                    return StatusOk;
                },
                [&](const uint8_t* s, uint8_t* const* d, uint8_t*) {
                    kbr::borderedRowEdges5_32f_C3(as<float>(s), rowsAs<float>(d)[0], w, 5, 2, word, kValues32f);
                    return StatusOk;
                },
                [&](const uint8_t* s, uint8_t* const* d, uint8_t*) {
                    kbr::borderedRowEdgesN_32f_C3(as<float>(s), rowsAs<float>(d)[0], w, 9, 3, word, kValues32f);
                    return StatusOk;
                },
            };
            // Each builder is compared across the same placements, for one channel here and for
            // three on the next line.
            for (const Call& call : calls1) expectSameEverywhere(c1, 0, placements, call, what);
            for (const Call& call : calls3) expectSameEverywhere(c3, 0, placements, call, what);
        }
}

}  // namespace
