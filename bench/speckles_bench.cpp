// Speckle marking and segment boundaries on 1920x1080 images
// (bench/speckles_data.h), beside plain scalar loops of the same
// computation (OpenCV's cv::filterSpeckles is in bench/peer/):
// - speckles: 16s disparity-like and 8u images, speckleArea 100, tolerance
//   1, against a raster scan with a scalar pixel-stack region growth;
// - boundaries: ~1,000 segments, 8u and 16u, both norms, against a direct
//   raster loop.
// Both sides restore the image from a pristine copy before every call.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/speckles_data.h"
#include "kbrcv.h"

namespace {

using namespace kbrbench;

// Times region-based speckle marking and segment boundary marking against scalarSpeckles and
// scalarBound, with each pair registered through registerOursAndScalar during static
// initialisation. The speckles and bound overloads pick the export by pixel type and fix the frame
// size. Each factory builds its own state and returns a closure that keeps that state alive
// through a shared_ptr, so ours and scalar never share buffers.
StatusCode speckles(int16_t* p, int s, int16_t v, int a, int16_t t, uint8_t* b) {
    return kbriMarkSpeckles_16s_C1IR(p, s, {kW, kH}, v, a, t, NormL1, b);
}
StatusCode speckles(uint8_t* p, int s, uint8_t v, int a, uint8_t t, uint8_t* b) {
    return kbriMarkSpeckles_8u_C1IR(p, s, {kW, kH}, v, a, t, NormL1, b);
}
StatusCode bound(uint8_t* p, int s, uint8_t v, NormCode n) { return kbriBoundSegments_8u_C1IR(p, s, {kW, kH}, v, n); }
StatusCode bound(uint16_t* p, int s, uint16_t v, NormCode n) { return kbriBoundSegments_16u_C1IR(p, s, {kW, kH}, v, n); }

// Regions grown from their first pixel through a stack, then the small
// ones written, one pixel at a time.
template <class T>
KBR_SCALAR void scalarSpeckles(T* img, T speckle, int area, int tol, int32_t* labels, int32_t* stack, uint8_t* flags) {
    // Label 0 means unvisited. Labels are assigned from 1, and flags[label-1] records whether that
    // region is small.
    std::memset(labels, 0, std::size_t(kPixels) * 4);
    int32_t next = 1;
    for (int64_t i = 0; i < kPixels; ++i) {
        // A labelled pixel belongs to a region grown from an earlier seed, so only that region's
        // small-region flag remains to apply.
        if (labels[i] != 0) {
            if (flags[labels[i] - 1]) img[i] = speckle;
            continue;
        }
        // Pixels already holding the speckle value are never labelled and never join a region.
        if (img[i] == speckle) continue;
        int64_t top = 0, count = 1;
        labels[i] = next;
        // Each pixel is labelled as it is pushed, so it enters the stack at most once and kPixels
        // slots are enough.
        stack[top++] = int32_t(i);
        while (top > 0) {
            const int64_t p = stack[--top], x = p % kW;
            const int v = img[p];
            // Right, left, up and down neighbours; -1 marks a neighbour outside the frame.
            const int64_t nbr[4] = {x < kW - 1 ? p + 1 : -1, x > 0 ? p - 1 : -1, p >= kW ? p - kW : -1,
                                    p < kPixels - kW ? p + kW : -1};
            for (int64_t q : nbr) {
                if (q < 0 || labels[q] != 0 || img[q] == speckle) continue;
                const int d = v - int(img[q]);
                // The step is measured against the popped pixel, not the seed: with tolerance 1, 5
                // joins 6 and 6 joins 7, so 5 and 7 can share a region.
                if ((d < 0 ? -d : d) > tol) continue;
                labels[q] = next;
                stack[top++] = int32_t(q);
                ++count;
            }
        }
        flags[next - 1] = count <= area;
        // The seed is the region's first pixel in raster order, so every other member lies later
        // and is overwritten when the scan reaches it; only the seed needs writing now.
        if (count <= area) img[i] = speckle;
        ++next;
    }
}

template <class T>
KBR_SCALAR void scalarBound(T* m, T B, bool eight) {
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            T* p = m + int64_t(y) * kW + x;
            const T v = *p;
            // A neighbour marks this pixel when it is neither the boundary value nor this pixel's
            // own label.
            auto marks = [&](T n) { return n != B && n != v; };
            // Only the left and upper neighbours are checked, and they are read after earlier
            // pixels may already have become B; eight adds the two upper diagonals.
            bool mark = x > 0 && marks(p[-1]);
            if (y > 0) {
                mark = mark || marks(p[-kW]);
                if (eight) mark = mark || (x > 0 && marks(p[-kW - 1])) || (x < kW - 1 && marks(p[-kW + 1]));
            }
            if (mark) *p = B;
        }
}

template <class T>
struct Speckled {
    std::vector<T> pristine, img;
    std::vector<uint8_t> buffer;
    std::vector<int32_t> labels, stack;
    std::vector<uint8_t> flags;
    // The scalar side's scratch arrays are sized for the worst case of one region per pixel.
    explicit Speckled(int maxLevel)
        : pristine(disparityImage<T>(maxLevel)), img(pristine), labels(std::size_t(kPixels)),
          stack(std::size_t(kPixels)), flags(std::size_t(kPixels)) {
        int size = 0;
        kbriMarkSpecklesGetBufferSize({kW, kH}, sizeof(T) == 1 ? PixelType8u : PixelType16s, 1, &size);
        buffer.resize(std::size_t(size));
    }
    void restore() { std::memcpy(img.data(), pristine.data(), pristine.size() * sizeof(T)); }
};

template <class T>
void speckleRows(const std::string& form, int maxLevel) {
    // Area 100 and tolerance 1, with 0 as the speckle value on both sides.
    constexpr int kArea = 100, kTolerance = 1;
    registerOursAndScalar(
        "speckles/" + form,
        [maxLevel] {
            auto d = std::make_shared<Speckled<T>>(maxLevel);
            return std::function<void()>([d] {
                d->restore();
                speckles(d->img.data(), kW * int(sizeof(T)), T(0), kArea, T(kTolerance), d->buffer.data());
            });
        },
        [maxLevel] {
            auto d = std::make_shared<Speckled<T>>(maxLevel);
            return std::function<void()>([d] {
                d->restore();
                scalarSpeckles(d->img.data(), T(0), kArea, kTolerance, d->labels.data(), d->stack.data(), d->flags.data());
            });
        });
}

template <class T>
void boundRows(const std::string& form, T B, int labels, NormCode norm) {
    auto make = [labels](bool ours, T B, NormCode norm) {
        auto pristine = std::make_shared<std::vector<T>>(segmentLabels<T>(labels));
        auto img = std::make_shared<std::vector<T>>(*pristine);
        return std::function<void()>([=] {
            std::memcpy(img->data(), pristine->data(), pristine->size() * sizeof(T));
            if (ours) bound(img->data(), kW * int(sizeof(T)), B, norm);
            else scalarBound(img->data(), B, norm == NormInf);
        });
    };
    registerOursAndScalar("bound_segments/" + form, [=] { return make(true, B, norm); },
                          [=] { return make(false, B, norm); });
}

const bool kRegistered = [] {
    // maxLevel 250 keeps 8u values in range: bases reach at most 219, slopes add at most 338 / 16
    // = 21, and random replacements stay below 250.
    speckleRows<int16_t>("16s", 2000);
    speckleRows<uint8_t>("8u", 250);
    // segmentLabels draws labels from 1 up to the count, so B (255 or 65535) never appears in the
    // input.
    boundRows<uint8_t>("8u L1", 255, 250, NormL1);
    boundRows<uint8_t>("8u Inf", 255, 250, NormInf);
    boundRows<uint16_t>("16u L1", 65535, 60000, NormL1);
    boundRows<uint16_t>("16u Inf", 65535, 60000, NormInf);
    return true;
}();

}  // namespace
