// Integral images beside cv::integral at 1920x1080 8u: the plain and squared
// upright tables beside cv::integral with the same sum and square depths,
// the tilted tables beside cv::integral's tilted output (which computes the
// upright sum and squares in the same call: OpenCV has no tilted-only form).
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <memory>
#include <vector>

#include "bench/bench_support.h"
#include "kbrcv.h"
#include "peer.h"

namespace {

using kbrbench::kH;
using kbrbench::kW;

// One 8u source, the OpenCV outputs, and the library's tables. Every table holds (kW + 2) * (kH +
// 2) elements. For 1920x1080 that is 1922 * 1082 = 2,079,604, enough for the tilted layout with
// its kW + 2 stride and therefore also for the upright one with kW + 1.
struct Data {
    cv::Mat src;
    // cv::integral allocates these on its first call and reuses them afterwards. The first OpenCV
    // call of a row therefore also allocates.
    cv::Mat sum, sqsum, tilted;  // OpenCV's outputs
    // All 32s forms write here; t32f serves the 32f forms and q64f the squared tables. Each row
    // has its own Data, so rows never share tables.
    std::vector<int32_t> t32s;
    std::vector<float> t32f;
    std::vector<double> q64f;
    std::vector<int32_t> q32s;
    Data() : src(kH, kW, CV_8U), t32s(std::size_t(kW + 2) * (kH + 2)), t32f(t32s.size()), q64f(t32s.size()),
             q32s(t32s.size()) {
        // Fixed seed; pixels uniform in [0, 256).
        cv::RNG rng(20261);
        rng.fill(src, cv::RNG::UNIFORM, 0, 256);
    }
    // Byte strides of the tables. An upright row has kW + 1 entries, so 4 * 1921 = 7684 bytes for
    // 32-bit elements and 8 * 1921 = 15368 for 64-bit. A tilted row has kW + 2 entries: 7688 and
    // 15376 bytes.
    int up4() const { return 4 * (kW + 1); }
    int up8() const { return 8 * (kW + 1); }
    int ti4() const { return 4 * (kW + 2); }
    int ti8() const { return 8 * (kW + 2); }
};

// Registers one row under "integral", counting kW*kH pixels. A fresh Data is made when the row is
// prepared, and both closures share it.
template <class Ours, class Cv>
void row(const char* form, Ours ours, Cv opencv) {
    kbrpeer::add("integral", form, int64_t(kW) * kH, [ours, opencv] {
        auto d = std::make_shared<Data>();
        return kbrpeer::Pair{[d, ours] { ours(*d); }, [d, opencv] { opencv(*d); }};
    });
}

}  // namespace

KBR_PEER_ROWS(integral) {
    // The source size. Every library call below takes it together with the table stride that
    // matches its layout.
    const ImageSize sz{kW, kH};
    row("Integral 8u32s", [sz](Data& d) { kbriIntegral_8u32s_C1R(d.src.data, int(d.src.step), d.t32s.data(), d.up4(), sz, 0); },
        [](Data& d) { cv::integral(d.src, d.sum, CV_32S); });
    row("Integral 8u32f", [sz](Data& d) { kbriIntegral_8u32f_C1R(d.src.data, int(d.src.step), d.t32f.data(), d.up4(), sz, 0); },
        [](Data& d) { cv::integral(d.src, d.sum, CV_32F); });
    // Sum and squares come from one call on each side. The library writes the sum with the upright
    // 32-bit stride and the squares with the 64-bit stride.
    row("SqrIntegral 8u32s64f",
        [sz](Data& d) {
            kbriSqrIntegral_8u32s64f_C1R(d.src.data, int(d.src.step), d.t32s.data(), d.up4(), d.q64f.data(), d.up8(),
                                         sz, 0, 0.0);
        },
        [](Data& d) { cv::integral(d.src, d.sum, d.sqsum, CV_32S, CV_64F); });
    row("SqrIntegral 8u32f64f",
        [sz](Data& d) {
            kbriSqrIntegral_8u32f64f_C1R(d.src.data, int(d.src.step), d.t32f.data(), d.up4(), d.q64f.data(), d.up8(),
                                         sz, 0.0f, 0.0);
        },
        [](Data& d) { cv::integral(d.src, d.sum, d.sqsum, CV_32F, CV_64F); });
    // OpenCV's tilted output also computes the upright sum and squares in the same call. Its time
    // therefore covers three tables against the library's one.
    row("TiltedIntegral 8u32s",
        [sz](Data& d) { kbriTiltedIntegral_8u32s_C1R(d.src.data, int(d.src.step), d.t32s.data(), d.ti4(), sz, 0); },
        [](Data& d) { cv::integral(d.src, d.sum, d.sqsum, d.tilted, CV_32S, CV_64F); });
    row("TiltedIntegral 8u32f",
        [sz](Data& d) { kbriTiltedIntegral_8u32f_C1R(d.src.data, int(d.src.step), d.t32f.data(), d.ti4(), sz, 0.0f); },
        [](Data& d) { cv::integral(d.src, d.sum, d.sqsum, d.tilted, CV_32F, CV_64F); });
    // Both tilted tables use the kW + 2 strides: ti4 for the 32-bit sum and ti8 for the 64-bit
    // squares.
    row("TiltedSqrIntegral 8u32s64f",
        [sz](Data& d) {
            kbriTiltedSqrIntegral_8u32s64f_C1R(d.src.data, int(d.src.step), d.t32s.data(), d.ti4(), d.q64f.data(),
                                               d.ti8(), sz, 0, 0.0);
        },
        [](Data& d) { cv::integral(d.src, d.sum, d.sqsum, d.tilted, CV_32S, CV_64F); });
    row("TiltedSqrIntegral 8u32f64f",
        [sz](Data& d) {
            kbriTiltedSqrIntegral_8u32f64f_C1R(d.src.data, int(d.src.step), d.t32f.data(), d.ti4(), d.q64f.data(),
                                               d.ti8(), sz, 0.0f, 0.0);
        },
        [](Data& d) { cv::integral(d.src, d.sum, d.sqsum, d.tilted, CV_32F, CV_64F); });
}
