// Pyramid level sizes and the pyramid descriptor: the up range and the down
// size of any size and rate (the down size must lie below the size and its
// up range must hold the size), the size query, and the descriptor laid out
// in an exact-size block at any byte with an exact-size work buffer.
#include "harness.h"
#include "kbrcv.h"

namespace {

using namespace kbrfuzz;

struct Call {
    int api = 0;  // 0: kbriGetPyramidUpROI, 1: kbriGetPyramidDownROI, 2: kbriPyramidGetSize, 3: kbriPyramidInit
    int env = 0;
    int64_t w = 8, h = 8;
    float rate = 2.0f;
    int64_t level = 3;
    int nulls = 0;
    int blockLead = 0, bufferLead = 0;
};

template <class IO>
void fields(IO& io, Call& c) {
    io.pick(c.api, 4);
    io.pick(c.env, 16);
    io.dim(c.w);
    io.dim(c.h);
    io.real(c.rate);
    io.dim(c.level);
    io.pick(c.nulls, 256);
    io.pick(c.blockLead, 16);
    io.pick(c.bufferLead, 16);
}

constexpr int64_t kMax = INT32_MAX;

// The tests' cases: worked up ranges and down sizes, step counts, 1x1, rates
// 1, 10 and NaN, sizes at the 32-bit limit.
const std::vector<Call> kSeeds = {
    {0, 0, 1, 1, 2.0f, 1, 0, 0, 0},          {0, 0, 2, 5, 2.0f, 1, 0, 0, 0},
    {0, 0, 63, 2, 1.5f, 1, 0, 0, 0},         {0, 0, 10, 1, 10.0f, 1, 0, 0, 0},
    {0, 0, 4, kMax, 2.0f, 1, 0, 0, 0},       {0, 3, 512, 4, 1.5f, 1, 0, 0, 0},
    {1, 0, 99, 100, 2.0f, 1, 0, 0, 0},       {1, 0, 101, 125, 2.0f, 1, 0, 0, 0},
    {1, 0, 4, 10, 1.5f, 1, 0, 0, 0},         {1, 0, 3, 4, 3.0f, 1, 0, 0, 0},
    {1, 0, 11, 101, 10.0f, 1, 0, 0, 0},      {1, 0, kMax, kMax, 1.0000001f, 1, 0, 0, 0},
    {1, 0, 4, 4, 1.0f, 1, 0, 0, 0},          {1, 0, 4, 4, std::numeric_limits<float>::quiet_NaN(), 1, 0, 0, 0},
    {2, 0, 1024, 1024, 2.0f, 100, 0, 0, 0},  {2, 0, 1, 1, 2.0f, 5, 0, 0, 0},
    {2, 0, 2, 1, 2.0f, 1, 0, 0, 0},          {2, 0, 1, 268435456, 2.0f, 1, 0, 0, 0},
    {2, 0, 8, 8, 2.0f, 0, 0, 0, 0},          {2, 0, 8, 8, 10.0f, 1, 1, 0, 0},
    {3, 0, 1024, 512, 2.0f, 100, 0, 3, 5},   {3, 2, 512, 255, 1.5f, 4, 0, 7, 1},
    {3, 0, 1, 1, 2.0f, 1, 0, 0, 0},          {3, 0, 2, 1, 10.0f, 7, 0, 1, 2},
    {3, 0, 37, 63, 3.3f, 2, 0, 4, 4},        {3, 0, 5, 3, 1.0000001f, 1, 0, 6, 0},
    {3, 0, 8, 8, 2.0f, 0, 0, 0, 0},          {3, 0, 8, 8, 2.0f, 2, 227, 0, 0},
    // Finding: a down size checked in another rounding mode than its own.
    {1, 14, 1, 268435456, 2.0f, 1, 0, 0, 0},
    // Finding: an Init for a region whose buffer size cannot be reported.
    {3, 0, 1024, kMax - 9, 2.0f, 52, 0, 4, 4},
};

// The ImageSize a call wrote into a block.
ImageSize sizeAt(const Block& b) {
    ImageSize s;
    std::memcpy(&s, b.data(), sizeof s);
    return s;
}

void run(const Call& c, Bytes) {
    const ImageSize roi{int32_t(c.w), int32_t(c.h)};
    const int level = int32_t(c.level);
    const int nulls = c.nulls >= 224 ? c.nulls - 224 : 0;
    if (c.api == 0 || c.api == 1) {
        Block lo(8), hi(8);
        std::fill(lo.duty.begin(), lo.duty.end(), Write);
        std::fill(hi.duty.begin(), hi.duty.end(), Write);
        Contract k;
        k.env = c.env;
        k.outputs = c.api == 0 ? std::vector<Block*>{&lo, &hi} : std::vector<Block*>{&lo};
        k.check = [&](StatusCode s, uint8_t) {
            if (s != StatusOk) return;
            const ImageSize a = sizeAt(lo);
            if (c.api == 1) {
                // The down size: within 1..n, and n within its up range.
                if (a.width < 1 || a.width > roi.width || a.height < 1 || a.height > roi.height)
                    fail("a down size outside 1..n");
                // The rule's products round in the call's rounding mode.
                ImageSize min{}, max{};
                StatusCode u;
                {
                    const MxcsrScope scope(c.env);
                    u = kbriGetPyramidUpROI(a, &min, &max, c.rate);
                }
                if (u == StatusOk && (roi.width < min.width || roi.width > max.width || roi.height < min.height ||
                                      roi.height > max.height))
                    fail("a size outside the up range of its down size");
                return;
            }
            const ImageSize b = sizeAt(hi);
            if (b.width < roi.width || b.height < roi.height || a.width < 1 || a.height < 1)
                fail("an up range below the size");
        };
        expectContract(k, [&] {
            ImageSize* p = nulls & 1 ? nullptr : reinterpret_cast<ImageSize*>(lo.data());
            ImageSize* q = nulls & 2 ? nullptr : reinterpret_cast<ImageSize*>(hi.data());
            return c.api == 0 ? kbriGetPyramidUpROI(roi, p, q, c.rate) : kbriGetPyramidDownROI(roi, p, c.rate);
        });
        return;
    }

    SizeOut<int> block, buffer;
    const StatusCode qs = querySizes(
        [&] {
            return kbriPyramidGetSize(nulls & 1 ? nullptr : block.ptr(), nulls & 2 ? nullptr : buffer.ptr(), level,
                                      roi, c.rate);
        },
        block, buffer);
    if (c.api == 2) return;
    // The blocks of the Init: the sizes its arguments ask for, small ones
    // where they are invalid (the Init must fail then).
    int blockSize = 0, bufferSize = 0;
    const StatusCode sized = qs == StatusOk ? qs : kbriPyramidGetSize(&blockSize, &bufferSize, level, roi, c.rate);
    if (qs == StatusOk) blockSize = block.value(), bufferSize = buffer.value();
    const bool valid = sized == StatusOk;
    if (valid && (blockSize > kMaxBlock || bufferSize > kMaxBlock)) return;
    Block desc = leadBlock(valid ? blockSize : Plane::kSmall, c.blockLead);
    Block work = leadBlock(valid ? bufferSize : Plane::kSmall, c.bufferLead);
    Block result = addressOut();
    Contract k;
    k.env = c.env;
    k.outputs = {&desc, &result};
    k.scratch = {&work};
    k.check = [&](StatusCode s, uint8_t) {
        if (s != StatusOk) return;
        PyramidDescriptor* pyr;
        std::memcpy(&pyr, result.data(), sizeof pyr);
        if (reinterpret_cast<uint8_t*>(pyr) != desc.data() + c.blockLead) fail("the descriptor is not the block");
        PyramidDescriptor d;
        std::memcpy(&d, pyr, sizeof d);
        if (d.lastLevel < 0 || d.lastLevel > level || d.layerState != nullptr) fail("a bad descriptor record");
        const uint8_t* end = desc.data() + desc.size();
        if (reinterpret_cast<const uint8_t*>(d.levelSteps + d.lastLevel + 1) > end) fail("arrays beyond the block");
        if (d.levelSizes[0].width != roi.width || d.levelSizes[0].height != roi.height || d.levelScales[0] != 1.0)
            fail("a bad level 0");
        for (int32_t i = 0; i <= d.lastLevel; ++i)
            if (d.levelImages[i] != nullptr || d.levelSteps[i] != 0) fail("a level slot not cleared");
    };
    expectContract(k, [&] {
        return kbriPyramidInit(nulls & 4 ? nullptr : reinterpret_cast<PyramidDescriptor**>(result.data()), level, roi,
                               c.rate, nulls & 8 ? nullptr : desc.data() + c.blockLead,
                               nulls & 16 ? nullptr : work.data() + c.bufferLead);
    });
}

}  // namespace

KBR_FUZZ_TARGET(Call, fields, kSeeds, run)
