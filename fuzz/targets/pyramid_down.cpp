// The down-sampling pyramid layer and its state: every size query and Init
// on an exact-size block at any byte (with the work buffer of the reported
// size), then the layer of the same or another form on images at any byte,
// with sources of the state's chain and others, destinations at and beside
// the next level's size, and states moved out of their block. The state's
// fixed fields and taps must survive every call; the rest of the block is
// the layer's to write.
#include "kbrcv.h"
#include "pyramid_fuzz.h"

namespace {

using namespace kbrfuzz;

struct Call : PyramidLayerCall {
    int workLead = 0;  // spare bytes before Init's work buffer, which it must not write
};

template <class IO>
void fields(IO& io, Call& c) {
    pyramidLayerFields(io, c);
    io.pick(c.workLead, 16);
}

// The tests' cases: every form at rates 2 (the fused 8u path), 1.5, 1.1, 3
// and 10, kernels of 3 to 9 taps, regular and small states, work buffers
// after spare bytes, sources of the chain and beside it, destinations one
// pixel off, states of another form and moved states, statuses.
const std::vector<Call> kSeeds = {
    {{0, 0, 0, 32, 32, 2.0f, 5, 0, 2, 32, 32, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1},
    {{0, 0, 0, 32, 32, 2.0f, 5, 0, 2, 16, 16, 1, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0}, 1},
    {{1, 0, 0, 31, 17, 1.5f, 7, 1, 2, 31, 17, 1, 0, 0, 0, 0, 0, 0, 1, 2, 3, 0, 0, 0}, 1},
    {{2, 0, 0, 5, 3, 2.0f, 5, 0, 2, 5, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1},
    {{3, 0, 1, 40, 40, 1.1f, 9, 1, 2, 40, 40, 1, 0, 0, 4, 3, 4, 5, 4, 4, 9, 0, 0, 0}, 1},
    {{4, 0, 0, 3, 100, 1.1f, 3, 1, 2, 3, 100, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1},
    {{5, 0, 0, 3, 100, 1.1f, 3, 1, 2, 3, 91, 1, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0}, 1},
    {{5, 0, 2, 100, 20, 3.0f, 5, 3, 2, 100, 20, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1},
    // A regular 16u state whose next level (9x232 at k = 9) takes the small path.
    {{2, 0, 0, 10, 255, 1.1f, 9, 1, 2, 9, 232, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1},
    // Init's work buffer one byte in, at an odd address, as in every seed;
    // these two fill their sources with small integers.
    {{1, 0, 0, 33, 29, 2.0f, 5, 0, 2, 33, 29, 1, 0, 0, 0, 0, 0, 0, 3, 1, 7, 0, 0, 5}, 1},
    {{4, 0, 0, 40, 6, 1.5f, 3, 1, 2, 40, 6, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 15}, 1},
    {{3, 0, 0, 24, 24, 10.0f, 3, 2, 2, 24, 24, 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1},
    {{0, 0, 0, 20, 20, 2.0f, 3, 1, 2, 10, 10, 0, 5, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1},
    {{1, 2, 0, 20, 20, 2.0f, 3, 1, 2, 20, 20, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1},
    {{4, 0, 0, 20, 20, 2.0f, 5, 0, 2, 20, 20, 1, 0, 0, 0, 0, 0, 0, 0, 0, 7, 3, 0, 0}, 1},
    {{0, 0, 0, 20, 20, 1.0f, 3, 1, 2, 20, 20, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1},
    {{1, 0, 0, 20, 20, 2.0f, 3, 1, 1, 20, 20, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1},
    {{2, 0, 0, 20, 20, 2.0f, 4, 1, 2, 20, 20, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1},
    {{3, 0, 0, 20, 20, 2.0f, 3, 1, 2, 20, 20, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0}, 1},
};


const LayerForms<PyramidLayerDownState, true> kForms{
    {kbriPyramidLayerDownGetSize_8u_C1R, kbriPyramidLayerDownInit_8u_C1R, kbriPyramidLayerDown_8u_C1R},
    {kbriPyramidLayerDownGetSize_8u_C3R, kbriPyramidLayerDownInit_8u_C3R, kbriPyramidLayerDown_8u_C3R},
    {kbriPyramidLayerDownGetSize_16u_C1R, kbriPyramidLayerDownInit_16u_C1R, kbriPyramidLayerDown_16u_C1R},
    {kbriPyramidLayerDownGetSize_16u_C3R, kbriPyramidLayerDownInit_16u_C3R, kbriPyramidLayerDown_16u_C3R},
    {kbriPyramidLayerDownGetSize_32f_C1R, kbriPyramidLayerDownInit_32f_C1R, kbriPyramidLayerDown_32f_C1R},
    {kbriPyramidLayerDownGetSize_32f_C3R, kbriPyramidLayerDownInit_32f_C3R, kbriPyramidLayerDown_32f_C3R},
};

struct Down {
    // dstPick 1: the down size of the source; 2: one pixel beside it.
    static void pickDestination(int dstPick, ImageSize src, float rate, int64_t& dw, int64_t& dh) {
        ImageSize down{};
        if (kbriGetPyramidDownROI(src, &down, rate) != StatusOk) return;
        auto pick = [&](int64_t v, int32_t a) { return dstPick == 1 ? int64_t(a) : a + ((v < 0 ? -v : v) % 3) - 1; };
        dw = pick(dw, down.width);
        dh = pick(dh, down.height);
    }
    // The state's rate, which its Init accepted, is the only check of its
    // own before the state's.
    template <class F>
    static bool checksBeforeStatePass(const Call&, const LayerGeometry& g) {
        return layerArgumentsPass<F>(g);
    }
};

void run(const Call& c, Bytes data) { runLayer<Down>(c, data, kForms); }

}  // namespace

KBR_FUZZ_TARGET(Call, fields, kSeeds, run)
