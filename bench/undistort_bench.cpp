// Lens correction beside plain scalar loops of the same computation at
// 1920x1080: radial undistortion 8u C1 and 32f C1 (the loop rounding toward
// zero like the kernels) and the radial-only undistortion map. (The OpenCV
// rows, with every form and the line sampling, are in
// bench/peer/undistort_peer.cpp.)
#include <cfenv>
#include <cstdint>
#include <memory>
#include <vector>

#include "bench/bench_support.h"
#include "kbrcv.h"

namespace {

using kbrbench::kH;
using kbrbench::kW;

// Intrinsics and radial coefficients shared by the kernel calls and the scalar loops, so both
// sides compute the same mapping. The principal point has fractional parts, so dx and dy are never
// whole numbers.
constexpr float kFx = 1100.0f, kFy = 1080.0f, kCx = 955.5f, kCy = 541.25f, kK1 = -0.21f, kK2 = 0.045f;

// For each destination pixel, computes a source position from the pixel's normalised radius and
// samples the source bilinearly there. Destination pixels whose source position falls outside the
// image are left as they were.
template <class T>
KBR_SCALAR void scalarRadial(const T* s, T* d) {
    // The current rounding mode is saved here and restored at the end of the function, so later
    // code in the process does not keep rounding toward zero.
    const int mode = std::fegetround();
    std::fesetround(FE_TOWARDZERO);
    // Reciprocals of the squared focal lengths are computed once, so each r2 costs only
    // multiplies.
    const float invFx2 = 1.0f / (kFx * kFx), invFy2 = 1.0f / (kFy * kFy);
    for (int y = 0; y < kH; ++y) {
        // The y term depends only on the row, so it is computed once per row.
        const float dy = float(y) - kCy, y2 = invFy2 * dy * dy;
        for (int x = 0; x < kW; ++x) {
            const float dx = float(x) - kCx, x2 = invFx2 * dx * dx, r2 = x2 + y2;
            // Corner example: at x = y = 0, x2 ≈ 0.7545 and y2 ≈ 0.2512, so r2 ≈ 1.0057 and f ≈
            // -0.1657. That gives sx ≈ 158.3 and sy ≈ 89.7; the negative k1 pulls corner samples
            // inward.
            const float f = (kK2 * r2 + kK1) * r2;
            const float sx = dx * f + float(x), sy = dy * f + float(y);
            // The upper bounds exclude W-1 and H-1, so p[1], p[kW] and p[kW+1] stay inside the
            // image. The negated test also skips a NaN position.
            if (!(sx >= 0 && sy >= 0 && sx < kW - 1 && sy < kH - 1)) continue;
            // sx and sy are non-negative here, so truncation equals floor.
            const int ix = int(sx), iy = int(sy);
            const float a = sx - float(ix), b = sy - float(iy);
            const T* p = s + int64_t(iy) * kW + ix;
            const float v = (p[0] * (1 - a) + p[1] * a) * (1 - b) + (p[kW] * (1 - a) + p[kW + 1] * a) * b;
            // Float results are stored as computed. For 8-bit, v lies in [0,255], so adding 0.5
            // and truncating rounds to nearest with halves going up.
            d[int64_t(y) * kW + x] = sizeof(T) == 4 ? T(v) : T(int(v + 0.5f));
        }
    }
    std::fesetround(mode);
}

// Writes the same source positions as scalarRadial for every pixel into an x plane and a y plane,
// with no bounds test and no sampling.
KBR_SCALAR void scalarMap(float* xm, float* ym) {
    const float invFx2 = 1.0f / (kFx * kFx), invFy2 = 1.0f / (kFy * kFy);
    for (int i = 0; i < kH; ++i) {
        const float dy = float(i) - kCy, b = dy * dy * invFy2;
        for (int j = 0; j < kW; ++j) {
            const float dx = float(j) - kCx, a = dx * dx * invFx2, r2 = a + b;
            const float t = (kK2 * r2 + kK1) * r2;
            xm[int64_t(i) * kW + j] = dx * t + float(j);
            ym[int64_t(i) * kW + j] = dy * t + float(i);
        }
    }
}

// Registers the export and the scalar loop under one name. Each factory allocates its own source
// and destination, and the shared_ptr captures keep them alive as long as the returned
// std::function.
template <class T>
void radialPair(const char* name, StatusCode (*f)(const T*, int, T*, int, ImageSize, float, float, float, float, float,
                                                 float, uint8_t*)) {
    auto frame = [] {
        auto v = std::make_shared<std::vector<T>>(std::size_t(kW) * kH);
        kbrbench::fillRandomBelow(*v, 5, 8, 256);
        return v;
    };
    kbrbench::registerOursAndScalar(
        name,
        [f, frame] {
            auto src = frame(), dst = frame();
            return std::function<void()>([f, src, dst] {
                // Steps are in bytes, one row of T each. No buffer is passed.
                f(src->data(), int(kW * sizeof(T)), dst->data(), int(kW * sizeof(T)), ImageSize{kW, kH}, kFx, kFy, kCx,
                  kCy, kK1, kK2, nullptr);
            });
        },
        [frame] {
            auto src = frame(), dst = frame();
            return std::function<void()>([src, dst] { scalarRadial(src->data(), dst->data()); });
        });
}

// Runs the registrations during static initialisation; the bool itself is never read.
const bool kRegistered = [] {
    radialPair<uint8_t>("UndistortRadial/8u C1", kbriUndistortRadial_8u_C1R);
    radialPair<float>("UndistortRadial/32f C1", kbriUndistortRadial_32f_C1R);
    kbrbench::registerOursAndScalar(
        "CreateMapCameraUndistort/radial",
        [] {
            // One allocation holds both maps, the x plane first and then the y plane. Each plane
            // is kW*kH floats with a row step of 4*kW bytes.
            auto m = std::make_shared<std::vector<float>>(2 * std::size_t(kW) * kH);
            return std::function<void()>([m] {
                kbriCreateMapCameraUndistort_32f_C1R(m->data(), 4 * kW, m->data() + std::size_t(kW) * kH, 4 * kW,
                                                     ImageSize{kW, kH}, kFx, kFy, kCx, kCy, kK1, kK2, 0, 0, nullptr);
            });
        },
        [] {
            auto m = std::make_shared<std::vector<float>>(2 * std::size_t(kW) * kH);
            return std::function<void()>([m] { scalarMap(m->data(), m->data() + std::size_t(kW) * kH); });
        });
    return true;
}();

}  // namespace
