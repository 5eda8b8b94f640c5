// Flood fills and marker labelling beside OpenCV, 1920x1080, one thread:
// the equal-value fills beside cv::floodFill without mask and with zero
// differences, the gradient fills beside its floating range, the range
// fills beside FLOODFILL_FIXED_RANGE, and the 8u32s labelling beside
// cv::connectedComponents. Areas (counts) are compared once per row; a
// difference is printed.
//
// The equal-value rows fill one region over and over, the fill value going
// back and forth between two values, so no call pays for a copy. The
// gradient and range rows restore their image from a pristine copy before
// every call, on both sides alike.
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "kbrcv.h"
#include "peer.h"

namespace {

using namespace kbrbench;

// The exported fills of a form behind one signature (values by pointer).
template <class T, int C>
struct Ours;
// Each expansion defines Ours<T, C> with equal, gradient and range, each choosing the 8- or
// 4-connected export from eight. valueArg<C> adapts the fill and delta pointers to each export's
// value arguments. The gradient and range forms pass the same delta d as both their lower and
// upper differences. Each form returns FilledRegion::area as a double, for comparison with
// OpenCV's int count.
#define KBR_PEER_OURS(T, C, EQ4, EQ8, GR4, GR8, RA4, RA8)                                                          \
    template <>                                                                                                   \
    struct Ours<T, C> {                                                                                           \
        static double equal(bool eight, T* im, int step, Point seed, const T* fill, uint8_t* buf) {               \
            FilledRegion r;                                                                                       \
            if (eight) EQ8(im, step, {kW, kH}, seed, valueArg<C>(fill), &r, buf);                            \
            else EQ4(im, step, {kW, kH}, seed, valueArg<C>(fill), &r, buf);                                  \
            return r.area;                                                                                        \
        }                                                                                                         \
        static double gradient(bool eight, T* im, int step, Point seed, const T* fill, const T* d, uint8_t* buf) { \
            FilledRegion r;                                                                                       \
            if (eight) GR8(im, step, {kW, kH}, seed, valueArg<C>(fill), valueArg<C>(d),               \
                           valueArg<C>(d), &r, buf);                                                        \
            else GR4(im, step, {kW, kH}, seed, valueArg<C>(fill), valueArg<C>(d), valueArg<C>(d), \
                     &r, buf);                                                                                    \
            return r.area;                                                                                        \
        }                                                                                                         \
        static double range(bool eight, T* im, int step, Point seed, const T* fill, const T* d, uint8_t* buf) {    \
            FilledRegion r;                                                                                       \
            if (eight) RA8(im, step, {kW, kH}, seed, valueArg<C>(fill), valueArg<C>(d),               \
                           valueArg<C>(d), &r, buf);                                                        \
            else RA4(im, step, {kW, kH}, seed, valueArg<C>(fill), valueArg<C>(d), valueArg<C>(d), \
                     &r, buf);                                                                                    \
            return r.area;                                                                                        \
        }                                                                                                         \
    };
// One specialisation per type and channel pair exercised below: 8u and 32f, with one and three
// channels.
KBR_PEER_OURS(uint8_t, 1, kbriFloodFill_4Con_8u_C1IR, kbriFloodFill_8Con_8u_C1IR, kbriFloodFill_Grad4Con_8u_C1IR,
              kbriFloodFill_Grad8Con_8u_C1IR, kbriFloodFill_Range4Con_8u_C1IR, kbriFloodFill_Range8Con_8u_C1IR)
KBR_PEER_OURS(uint8_t, 3, kbriFloodFill_4Con_8u_C3IR, kbriFloodFill_8Con_8u_C3IR, kbriFloodFill_Grad4Con_8u_C3IR,
              kbriFloodFill_Grad8Con_8u_C3IR, kbriFloodFill_Range4Con_8u_C3IR, kbriFloodFill_Range8Con_8u_C3IR)
KBR_PEER_OURS(float, 1, kbriFloodFill_4Con_32f_C1IR, kbriFloodFill_8Con_32f_C1IR, kbriFloodFill_Grad4Con_32f_C1IR,
              kbriFloodFill_Grad8Con_32f_C1IR, kbriFloodFill_Range4Con_32f_C1IR, kbriFloodFill_Range8Con_32f_C1IR)
KBR_PEER_OURS(float, 3, kbriFloodFill_4Con_32f_C3IR, kbriFloodFill_8Con_32f_C3IR, kbriFloodFill_Grad4Con_32f_C3IR,
              kbriFloodFill_Grad8Con_32f_C3IR, kbriFloodFill_Range4Con_32f_C3IR, kbriFloodFill_Range8Con_32f_C3IR)
#undef KBR_PEER_OURS
template <>
struct Ours<int32_t, 1> {
    // The 32s form has only equal fills. It passes *fill straight through, with no valueArg.
    static double equal(bool eight, int32_t* im, int step, Point seed, const int32_t* fill, uint8_t* buf) {
        FilledRegion r;
        if (eight) kbriFloodFill_8Con_32s_C1IR(im, step, {kW, kH}, seed, *fill, &r, buf);
        else kbriFloodFill_4Con_32s_C1IR(im, step, {kW, kH}, seed, *fill, &r, buf);
        return r.area;
    }
};

// uint8_t maps to CV_8U, int32_t to CV_32S, and any other T (float here) to CV_32F.
template <class T>
constexpr int depthOf() {
    return std::is_same_v<T, uint8_t> ? CV_8U : std::is_same_v<T, int32_t> ? CV_32S : CV_32F;
}

// A pixel of C equal channels as an OpenCV scalar.
cv::Scalar all(double v) { return cv::Scalar(v, v, v, 0); }

// Equal values: `inside` everywhere but on 10% random obstacles, or a
// checkerboard of `inside` and another value.
template <class T, int C>
cv::Mat equalImage(bool checkerboard, T inside) {
    // A deterministic image, since nextRandom starts from a fixed seed of 17.
    cv::Mat m(kH, kW, CV_MAKETYPE(depthOf<T>(), C));
    uint32_t s = 17;
    for (int y = 0; y < kH; ++y) {
        T* row = m.ptr<T>(y);
        for (int x = 0; x < kW; ++x) {
            // On a checkerboard, pixels with odd x + y are obstacles. Otherwise, about one pixel
            // in ten is an obstacle. Obstacles hold 7, which differs from both fill values 1 and
            // 2.
            const bool obstacle = checkerboard ? ((x + y) & 1) != 0 : (nextRandom(s) >> 16) % 10 == 0;
            for (int c = 0; c < C; ++c) row[x * C + c] = obstacle ? T(7) : inside;
        }
    }
    // Forces the centre seed to `inside` on every channel. On the checkerboard, 960 + 540 is even,
    // so the seed is already inside.
    for (int c = 0; c < C; ++c) m.ptr<T>(kH / 2)[(kW / 2) * C + c] = inside;  // the seed
    return m;
}

// ours and cv are the images each side fills, and pristine is the source the delta and label rows
// restore from. flip alternates the fill value of the equal rows.
struct Images {
    cv::Mat ours, cv, pristine;
    std::vector<uint8_t> buffer;
    int flip = 0;
};

template <class T, int C>
void equalRows(const char* tag) {
    for (bool checkerboard : {false, true})
        for (bool eight : {false, true}) {
            // Skips 4-connected checkerboards, since their seed has no 4-neighbour of equal value.
            if (checkerboard && !eight) continue;  // 4Con fills one pixel of a checkerboard
            const std::string form = std::string(tag) + (checkerboard ? " checker" : " 90%") + (eight ? " 8Con" : " 4Con");
            kbrpeer::add("flood", form, kPixels, [eight, checkerboard] {
                auto im = std::make_shared<Images>();
                // a is the region's starting value and b the other fill value.
                const T a = T(1), b = T(2);
                im->ours = equalImage<T, C>(checkerboard, a);
                im->cv = im->ours.clone();
                int size = 0;
                kbriFloodFillGetSize({kW, kH}, &size);
                im->buffer.resize(std::size_t(size));
                const Point seed{kW / 2, kH / 2};
                const cv::Point cvSeed(kW / 2, kH / 2);
                const int flags = eight ? 8 : 4;
                // One round on copies: the areas must agree.
                {
                    cv::Mat o = im->ours.clone(), c = im->cv.clone();
                    const T fill[3] = {b, b, b};
                    const double ours = Ours<T, C>::equal(eight, o.ptr<T>(), int(o.step), seed, fill, im->buffer.data());
                    // Zero lower and upper differences with no mask make cv::floodFill an
                    // equal-value fill. It returns the number of repainted pixels.
                    const int theirs = cv::floodFill(c, cvSeed, all(double(b)), nullptr, cv::Scalar(), cv::Scalar(), flags);
                    if (ours != double(theirs)) std::fprintf(stderr, "flood equal: areas %.0f and %d\n", ours, theirs);
                }
                return kbrpeer::Pair{[im, seed, a, b, eight] {
                                         // Both callables toggle the one shared flip. A call fills
                                         // with b when flip becomes 1 and with a when it becomes
                                         // 0.
                                         const T v = (im->flip ^= 1) ? b : a;
                                         const T fill[3] = {v, v, v};
                                         Ours<T, C>::equal(eight, im->ours.ptr<T>(), int(im->ours.step), seed, fill,
                                                           im->buffer.data());
                                     },
                                     [im, cvSeed, a, b, flags] {
                                         const T v = (im->flip ^= 1) ? b : a;
                                         cv::floodFill(im->cv, cvSeed, all(double(v)), nullptr, cv::Scalar(),
                                                       cv::Scalar(), flags);
                                     }};
            });
        }
}

// A ramp along the diagonal with noise of +-1, for the gradient fills.
template <class T, int C>
cv::Mat rampImage() {
    // The value is (x + y) / 16 plus noise in {-1, 0, 1} plus 2. So (0, 0) gives 1..3 and the far
    // corner gives 2998 / 16 = 187, plus 1..3, which stays below the gradient fill of 250.
    cv::Mat m(kH, kW, CV_MAKETYPE(depthOf<T>(), C));
    uint32_t s = 23;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            for (int c = 0; c < C; ++c)
                m.ptr<T>(y)[x * C + c] = T((x + y) / 16 + int((nextRandom(s) >> 16) % 3) - 1 + 2);
    return m;
}

// Noise uniform over 0..255 with the seed at 128: deltas of 115 cover 90%.
template <class T, int C>
cv::Mat noiseImage() {
    // Every channel of every pixel gets (nextRandom >> 16) % 256, in 0..255, before the centre is
    // set to 128.
    cv::Mat m(kH, kW, CV_MAKETYPE(depthOf<T>(), C));
    uint32_t s = 29;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW * C; ++x) m.ptr<T>(y)[x] = T((nextRandom(s) >> 16) % 256);
    for (int c = 0; c < C; ++c) m.ptr<T>(kH / 2)[(kW / 2) * C + c] = T(128);
    return m;
}

template <class T, int C>
void deltaRows(const char* tag, bool range) {
    for (bool eight : {false, true}) {
        const std::string form = std::string(range ? "range " : "gradient ") + tag + (eight ? " 8Con" : " 4Con");
        kbrpeer::add("flood", form, kPixels, [eight, range] {
            auto im = std::make_shared<Images>();
            // Range rows use the noise image with a centre seed. Gradient rows use the ramp with
            // the seed at the corner (0, 0).
            im->pristine = range ? noiseImage<T, C>() : rampImage<T, C>();
            im->ours = im->pristine.clone();
            im->cv = im->pristine.clone();
            int size = 0;
            kbriFloodFillGetSize_Grad({kW, kH}, &size);
            im->buffer.resize(std::size_t(size));
            const Point seed = range ? Point{kW / 2, kH / 2} : Point{0, 0};
            const cv::Point cvSeed(seed.x, seed.y);
            // A delta of 115 around the seed value 128 accepts 13..243, which is 231 of 256
            // values, about 90%. The gradient delta of 2 allows each step along the ramp.
            const double d = range ? 115 : 2;
            const T fill[3] = {T(range ? 255 : 250), T(range ? 255 : 250), T(range ? 255 : 250)};
            const T deltas[3] = {T(d), T(d), T(d)};
            // Connectivity goes in the low bits; range rows add FLOODFILL_FIXED_RANGE, so every
            // pixel is tested against the seed value.
            const int flags = (eight ? 8 : 4) | (range ? cv::FLOODFILL_FIXED_RANGE : 0);
            auto ours = [im, eight, range, seed, fill, deltas] {
                // Restores the pixels inside the timed call, so each fill starts from the same
                // image; theirs does the same.
                im->pristine.copyTo(im->ours);
                T* p = im->ours.ptr<T>();
                const int step = int(im->ours.step);
                return range ? Ours<T, C>::range(eight, p, step, seed, fill, deltas, im->buffer.data())
                             : Ours<T, C>::gradient(eight, p, step, seed, fill, deltas, im->buffer.data());
            };
            auto theirs = [im, cvSeed, fill, d, flags] {
                im->pristine.copyTo(im->cv);
                return cv::floodFill(im->cv, cvSeed, all(double(fill[0])), nullptr, all(d), all(d), flags);
            };
            const double a = ours();
            const int b = theirs();
            // Range rows print only when the areas differ, while gradient rows always print both
            // areas.
            if (range ? a != double(b) : true)
                std::fprintf(stderr, "flood %s %s: areas %.0f (ours) and %d (OpenCV)\n", range ? "range" : "gradient",
                             eight ? "8Con" : "4Con", a, b);
            return kbrpeer::Pair{[ours] { ours(); }, [theirs] { theirs(); }};
        });
    }
}

// Marker images: about 2,000 blobs (discs of radius 3 to 12), or 50% noise.
cv::Mat markerImage(bool noise) {
    // The image starts at zero, which is the background for both labellers.
    cv::Mat m(kH, kW, CV_8UC1, cv::Scalar(0));
    uint32_t s = 31;
    if (noise) {
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) m.at<uint8_t>(y, x) = (nextRandom(s) >> 16) % 2 ? 200 : 0;
        return m;
    }
    // 2200 filled discs of radius 3..12 with values cycling through 1..250. Overlapping discs
    // merge into one blob, hence about 2,000 blobs.
    for (int i = 0; i < 2200; ++i) {
        // The positions use bits from 8 upwards, taken modulo the frame size.
        const int x = int((nextRandom(s) >> 8) % kW), y = int((nextRandom(s) >> 8) % kH);
        const int r = 3 + int((nextRandom(s) >> 16) % 10);
        cv::circle(m, cv::Point(x, y), r, cv::Scalar(1 + (i % 250)), cv::FILLED);
    }
    return m;
}

void labelRows() {
    for (bool noise : {false, true})
        for (bool eight : {false, true}) {
            const std::string form = std::string("label 8u32s ") + (noise ? "noise" : "blobs") + (eight ? " 8Con" : " 4Con");
            kbrpeer::add("flood", form, kPixels, [noise, eight] {
                auto im = std::make_shared<Images>();
                im->pristine = markerImage(noise);
                im->ours.create(kH, kW, CV_32SC1);
                im->cv.create(kH, kW, CV_32SC1);
                int size = 0;
                kbriLabelMarkersGetBufferSize_8u32s_C1R({kW, kH}, &size);
                im->buffer.resize(std::size_t(size));
                // 8-connectivity maps to NormInf and 4-connectivity to NormL1.
                const NormCode norm = eight ? NormInf : NormL1;
                auto ours = [im, norm] {
                    int count = 0;
                    // Labels run from 1 to INT32_MAX - 1, and count is set to the number of
                    // markers found.
                    kbriLabelMarkers_8u32s_C1R(im->pristine.ptr<uint8_t>(), int(im->pristine.step),
                                               im->ours.ptr<int32_t>(), int(im->ours.step), {kW, kH}, 1,
                                               INT32_MAX - 1, norm, &count, im->buffer.data());
                    return count;
                };
                // connectedComponents also counts background label 0, so its result is one more
                // than our count; the check below subtracts that one.
                auto theirs = [im, eight] { return cv::connectedComponents(im->pristine, im->cv, eight ? 8 : 4, CV_32S); };
                const int a = ours(), b = theirs();
                if (a != b - 1) std::fprintf(stderr, "label: %d components (ours), OpenCV %d - 1\n", a, b);
                return kbrpeer::Pair{[ours] { ours(); }, [theirs] { theirs(); }};
            });
        }
}

}  // namespace

// Registration order: equal-value rows for every type, gradient rows, then range rows, and finally
// the labelling rows.
KBR_PEER_ROWS(flood_fill) {
    equalRows<uint8_t, 1>("equal 8u C1");
    equalRows<uint8_t, 3>("equal 8u C3");
    equalRows<int32_t, 1>("equal 32s C1");
    equalRows<float, 1>("equal 32f C1");
    equalRows<float, 3>("equal 32f C3");
    deltaRows<uint8_t, 1>("8u C1", false);
    deltaRows<uint8_t, 3>("8u C3", false);
    deltaRows<float, 1>("32f C1", false);
    deltaRows<float, 3>("32f C3", false);
    deltaRows<uint8_t, 1>("8u C1", true);
    deltaRows<uint8_t, 3>("8u C3", true);
    deltaRows<float, 1>("32f C1", true);
    deltaRows<float, 3>("32f C3", true);
    labelRows();
}
