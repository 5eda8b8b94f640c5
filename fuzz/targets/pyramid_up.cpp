// The up-sampling pyramid layer and its state: every size query and Init on
// an exact-size block at any byte, then the layer of the same or another
// form on images at any byte, with destinations inside, at the edges of and
// beyond the source's up range and the state's ROI, and states moved out of
// their block. The state's record and taps must survive every call; its work
// area is the layer's to write.
#include "kbrcv.h"
#include "pyramid_fuzz.h"

namespace {

using namespace kbrfuzz;

using Call = PyramidLayerCall;

template <class IO>
void fields(IO& io, Call& c) {
    pyramidLayerFields(io, c);
}

// The tests' cases: every form at rates 2 (the binomial paths), 1.5, 3.7 and
// 10, kernels of 3 to 9 taps, smoothing and sharpening, one-pixel and
// one-row sources, destinations at the up range's ends, a larger state ROI,
// states of another form and moved states, zero weight sums.
const std::vector<Call> kSeeds = {
    {0, 0, 0, 20, 10, 2.0f, 5, 0, 2, 10, 5, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {0, 0, 0, 6, 2, 2.0f, 5, 0, 2, 3, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {4, 0, 0, 20, 10, 2.0f, 5, 0, 2, 10, 5, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {4, 0, 1, 2, 18, 2.0f, 5, 0, 2, 1, 9, 1, 0, 0, 4, 3, 4, 5, 4, 4, 9, 0, 0, 1},
    {1, 0, 0, 31, 17, 1.5f, 5, 1, 2, 21, 11, 1, 0, 0, 0, 0, 0, 0, 1, 2, 3, 0, 0, 1},
    {2, 0, 2, 40, 40, 3.7f, 7, 1, 2, 11, 11, 1, 3, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {3, 0, 0, 63, 30, 10.0f, 9, 1, 2, 6, 3, 1, 2, 2, 4, 1, 0, 0, 0, 0, 0, 0, 0, 1},
    {5, 0, 0, 25, 9, 2.5f, 3, 1, 2, 10, 4, 2, 1, 1, 0, 0, 0, 0, 2, 0, 5, 0, 0, 1},
    {1, 0, 0, 24, 24, 2.0f, 3, 3, 2, 12, 12, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {0, 0, 0, 30, 30, 1.75f, 7, 3, 2, 17, 17, 1, 5, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {2, 0, 0, 14, 14, 3.5f, 3, 0, 2, 4, 4, 0, 14, 14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {5, 0, 0, 1, 1, 2.0f, 3, 1, 2, 1, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {3, 0, 0, 10, 1, 10.0f, 3, 2, 2, 1, 1, 0, 10, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    // A destination beyond the state's ROI; states of another form; a moved state.
    {0, 0, 0, 18, 20, 2.0f, 3, 1, 2, 10, 10, 0, 19, 19, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {1, 1, 0, 20, 20, 2.0f, 3, 1, 2, 10, 10, 0, 20, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {0, 5, 0, 20, 20, 2.0f, 3, 1, 2, 10, 10, 0, 20, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {4, 0, 0, 20, 20, 2.0f, 5, 0, 2, 10, 10, 0, 20, 20, 0, 0, 0, 0, 0, 0, 7, 3, 0, 1},
    // Statuses: rate 1, a bad mode, an even kernel size, null pointers.
    {0, 0, 0, 20, 20, 1.0f, 3, 1, 2, 10, 10, 0, 20, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {1, 0, 0, 20, 20, 2.0f, 3, 1, 1, 10, 10, 0, 20, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {2, 0, 0, 20, 20, 2.0f, 4, 1, 2, 10, 10, 0, 20, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {3, 0, 0, 20, 20, 2.0f, 3, 1, 2, 10, 10, 0, 20, 20, 0, 0, 0, 0, 0, 0, 0, 0, 231, 1},
};


const LayerForms<PyramidLayerUpState, false> kForms{
    {kbriPyramidLayerUpGetSize_8u_C1R, kbriPyramidLayerUpInit_8u_C1R, kbriPyramidLayerUp_8u_C1R},
    {kbriPyramidLayerUpGetSize_8u_C3R, kbriPyramidLayerUpInit_8u_C3R, kbriPyramidLayerUp_8u_C3R},
    {kbriPyramidLayerUpGetSize_16u_C1R, kbriPyramidLayerUpInit_16u_C1R, kbriPyramidLayerUp_16u_C1R},
    {kbriPyramidLayerUpGetSize_16u_C3R, kbriPyramidLayerUpInit_16u_C3R, kbriPyramidLayerUp_16u_C3R},
    {kbriPyramidLayerUpGetSize_32f_C1R, kbriPyramidLayerUpInit_32f_C1R, kbriPyramidLayerUp_32f_C1R},
    {kbriPyramidLayerUpGetSize_32f_C3R, kbriPyramidLayerUpInit_32f_C3R, kbriPyramidLayerUp_32f_C3R},
};

struct Up {
    // dstPick 1: inside the source's up range, by dstW/dstH mod its length;
    // 2: at the range's ends.
    static void pickDestination(int dstPick, ImageSize src, float rate, int64_t& dw, int64_t& dh) {
        ImageSize lo{}, hi{};
        if (kbriGetPyramidUpROI(src, &lo, &hi, rate) != StatusOk) return;
        auto pick = [&](int64_t v, int32_t a, int32_t b) {
            if (b < a) return int64_t(a);
            if (dstPick == 2) return v % 2 == 0 ? int64_t(a) : int64_t(b);
            return a + (v < 0 ? -v : v) % (int64_t(b) - a + 1);
        };
        dw = pick(dw, lo.width, hi.width);
        dh = pick(dh, lo.height, hi.height);
    }
    // Besides the state's rate (its Init accepted it), the destination
    // must lie within the source's up range in the call's rounding mode.
    template <class F>
    static bool checksBeforeStatePass(const Call& c, const LayerGeometry& g) {
        if (!layerArgumentsPass<F>(g)) return false;
        ImageSize lo{}, hi{};
        MxcsrScope scope(c.env);
        if (kbriGetPyramidUpROI(ImageSize{int32_t(g.sw), int32_t(g.sh)}, &lo, &hi, c.rate) != StatusOk) return false;
        return g.dh >= lo.height && g.dw >= lo.width && g.dh <= hi.height && g.dw <= hi.width;
    }
};

void run(const Call& c, Bytes data) { runLayer<Up>(c, data, kForms); }

}  // namespace

KBR_FUZZ_TARGET(Call, fields, kSeeds, run)
