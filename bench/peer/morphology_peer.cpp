// Morphology beside OpenCV: bordered dilation and erosion beside cv::dilate
// and cv::erode (BORDER_REPLICATE), the 64-bit forms beside the same, and
// the compositions beside cv::morphologyEx; 1920x1080, one thread.
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kbrcv.h"
#include "peer.h"

namespace {

// The frame size used by every row in this file.
constexpr int kW = 1920, kH = 1080;

// The structuring elements: a full 3x3, a full 5x5, and a 5x5 cross.
enum class Shape { Ones3, Ones5, Cross5 };

// Used in the row labels, e.g. "8u C1 cross5 erode".
const char* shapeName(Shape s) { return s == Shape::Ones3 ? "3x3" : s == Shape::Ones5 ? "5x5" : "cross5"; }

// Returns a row-major size*size mask of 0/1 bytes and writes the side length through size: 3 for
// Ones3, 5 for the others.
std::vector<uint8_t> maskOf(Shape s, int& size) {
    size = s == Shape::Ones3 ? 3 : 5;
    std::vector<uint8_t> m(std::size_t(size * size), 1);
    // The cross keeps ones only on the middle row and middle column. That leaves 9 of 25 entries
    // set; for example (2, 4) is kept and (1, 1) is cleared.
    if (s == Shape::Cross5)
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x) m[std::size_t(y * 5 + x)] = (x == 2 || y == 2) ? 1 : 0;
    return m;
}

template <class T>
void fillRandom(cv::Mat& m) {
    // The fixed seed makes every row's source the same for a given type.
    cv::RNG rng(12345);
    // Integers span the whole type range. The upper bound is max + 1 because cv::RNG's uniform
    // bound is exclusive, so 8u draws 0..255 and 16s draws -32768..32767.
    if constexpr (std::is_floating_point_v<T>) rng.fill(m, cv::RNG::UNIFORM, -1000.0, 1000.0);
    else rng.fill(m, cv::RNG::UNIFORM, double(std::numeric_limits<T>::min()), double(std::numeric_limits<T>::max()) + 1);
}

// One channel takes the border value by value.
template <int C, class T>
auto valueArg(const T* v) {
    // Both branches are resolved at compile time, so one macro body can call scalar-value and
    // array-value exports alike.
    if constexpr (C == 1)
        return *v;
    else
        return v;
}

// The images and the mask of one row: source, our destination, OpenCV's.
struct Images {
    // src and dst feed the library, ref receives OpenCV's output, and kernel is the mask as a
    // cv::Mat for OpenCV.
    cv::Mat src, dst, ref, kernel;
    std::vector<uint8_t> mask;
    // Side of the square mask, written by maskOf.
    int n = 0;
};

template <class T>
void makeImages(Images& im, int cvType, Shape shape) {
    im.src.create(kH, kW, cvType);
    fillRandom<T>(im.src);
    im.dst.create(kH, kW, cvType);
    im.ref.create(kH, kW, cvType);
    im.mask = maskOf(shape, im.n);
    // The Mat over mask.data() does not own that memory. The clone gives kernel its own copy with
    // the same 0/1 entries.
    im.kernel = cv::Mat(im.n, im.n, CV_8UC1, im.mask.data()).clone();
}

// The bordered exports of one form behind one signature.
template <class T, int C>
struct Bordered;
// Gives every bordered form one signature. v has four zero elements, enough for up to four
// channels. valueArg hands it on as a scalar for C == 1 and as a pointer otherwise. The border is
// BorderRepeatEdge throughout.
#define KBR_PEER_FORM(T, C, CVTYPE, GET_SIZE, DILATE, ERODE)                                                       \
    template <>                                                                                                   \
    struct Bordered<T, C> {                                                                                       \
        static constexpr int cvType = CVTYPE;                                                                     \
        static void getSize(ImageSize r, ImageSize m, int* s, int* b) { GET_SIZE(r, m, s, b); }                   \
        static void run(bool dilate, const T* s, int ss, T* d, int ds, ImageSize r, const MorphologyBorderSpec* p, \
                        uint8_t* b) {                                                                             \
            const T v[4] = {};                                                                                    \
            if (dilate) DILATE(s, ss, d, ds, r, BorderRepeatEdge, valueArg<C>(v), p, b);                          \
            else ERODE(s, ss, d, ds, r, BorderRepeatEdge, valueArg<C>(v), p, b);                                  \
        }                                                                                                         \
    };
// Six forms: 8u in one, three and four channels, plus 16s, 16u and 32f in one channel. Each names
// its size query and its dilate and erode exports.
KBR_PEER_FORM(uint8_t, 1, CV_8UC1, kbriMorphologyBorderGetSize_8u_C1R, kbriDilateBorder_8u_C1R, kbriErodeBorder_8u_C1R)
KBR_PEER_FORM(uint8_t, 3, CV_8UC3, kbriMorphologyBorderGetSize_8u_C3R, kbriDilateBorder_8u_C3R, kbriErodeBorder_8u_C3R)
KBR_PEER_FORM(uint8_t, 4, CV_8UC4, kbriMorphologyBorderGetSize_8u_C4R, kbriDilateBorder_8u_C4R, kbriErodeBorder_8u_C4R)
KBR_PEER_FORM(int16_t, 1, CV_16SC1, kbriMorphologyBorderGetSize_16s_C1R, kbriDilateBorder_16s_C1R, kbriErodeBorder_16s_C1R)
KBR_PEER_FORM(uint16_t, 1, CV_16UC1, kbriMorphologyBorderGetSize_16u_C1R, kbriDilateBorder_16u_C1R, kbriErodeBorder_16u_C1R)
KBR_PEER_FORM(float, 1, CV_32FC1, kbriMorphologyBorderGetSize_32f_C1R, kbriDilateBorder_32f_C1R, kbriErodeBorder_32f_C1R)
#undef KBR_PEER_FORM

template <class T, int C>
void addBordered(const char* form, Shape shape, bool dilate) {
    // Label example: "8u C4 5x5 dilate".
    const std::string name = std::string(form) + " " + shapeName(shape) + (dilate ? " dilate" : " erode");
    kbrpeer::add("morphology", name, int64_t(kW) * kH, [shape, dilate] {
        // Extends Images with the spec and buffer that this form needs. The struct is local to the
        // setup lambda, and the shared_ptr keeps it alive in both closures.
        struct Data : Images {
            std::vector<uint8_t> spec, buffer;
            MorphologyBorderSpec* pSpec;
        };
        auto d = std::make_shared<Data>();
        using F = Bordered<T, C>;
        makeImages<T>(*d, F::cvType, shape);
        const int n = d->n;
        const std::vector<uint8_t>& mask = d->mask;
        int specSize = 0, bufferSize = 0;
        // The sizes depend on the image size and the mask size. They are queried per form, so each
        // type and channel count gets its own spec and buffer length.
        F::getSize({kW, kH}, {n, n}, &specSize, &bufferSize);
        d->spec.resize(std::size_t(specSize));
        d->buffer.resize(std::size_t(bufferSize));
        // The spec pointer is cast once here and then reused by every timed call.
        d->pSpec = reinterpret_cast<MorphologyBorderSpec*>(d->spec.data());
        kbriMorphologyBorderInit_8u_C1R({kW, kH}, mask.data(), {n, n}, d->pSpec, d->buffer.data());
        return kbrpeer::Pair{
            [d, dilate] {
                // The destination step is taken from dst itself. src and dst are both created with
                // the same size and type.
                F::run(dilate, reinterpret_cast<const T*>(d->src.data), int(d->src.step),
                       reinterpret_cast<T*>(d->dst.data), int(d->dst.step), {kW, kH},
                       d->pSpec, d->buffer.data());
            },
            [d, dilate] {
                // Anchor (-1, -1) is the mask centre, with one iteration. BORDER_REPLICATE repeats
                // edge pixels, matching BorderRepeatEdge on the library side.
                if (dilate) cv::dilate(d->src, d->ref, d->kernel, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
                else cv::erode(d->src, d->ref, d->kernel, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
            }};
    });
}

// The forms with 64-bit sizes: kbriDilate_8u_C1R_L and kbriErode_32f_C1R_L.
template <class T>
void addWide(const char* form, Shape shape, bool dilate) {
    // The "L " prefix keeps these labels apart from the bordered rows of the same form and shape.
    const std::string name = std::string("L ") + form + " " + shapeName(shape) + (dilate ? " dilate" : " erode");
    kbrpeer::add("morphology", name, int64_t(kW) * kH, [shape, dilate] {
        struct Data : Images {
            std::vector<uint8_t> spec, buffer;
            DilateErodeSpecL* pSpec;
        };
        auto d = std::make_shared<Data>();
        // T is only uint8_t or float here, so cvType is one of these two.
        constexpr int cvType = std::is_same_v<T, float> ? CV_32FC1 : CV_8UC1;
        makeImages<T>(*d, cvType, shape);
        const int n = d->n;
        const std::vector<uint8_t>& mask = d->mask;
        int64_t specSize = 0, bufferSize = 0;
        // The spec size depends only on the image and mask sizes. The buffer size also depends on
        // the pixel type and channel count.
        kbriDilateGetSpecSize_L({kW, kH}, {n, n}, &specSize);
        kbriDilateGetBufferSize_L({kW, kH}, {n, n}, std::is_same_v<T, float> ? PixelType32f : PixelType8u, 1,
                                  &bufferSize);
        d->spec.resize(std::size_t(specSize));
        d->buffer.resize(std::size_t(bufferSize));
        d->pSpec = reinterpret_cast<DilateErodeSpecL*>(d->spec.data());
        // This init takes no buffer. It builds the spec from the mask alone.
        kbriDilateInit_L({kW, kH}, mask.data(), {n, n}, d->pSpec);
        return kbrpeer::Pair{
            [d, dilate] {
                const auto* s = reinterpret_cast<const T*>(d->src.data);
                auto* o = reinterpret_cast<T*>(d->dst.data);
                // The source step is passed for the destination too. This relies on src and dst
                // being created with the same size and type in makeImages.
                const int64_t step = int64_t(d->src.step);
                if constexpr (std::is_same_v<T, float>) {
                    // The null border value goes with BorderRepeatEdge, which takes its values
                    // from the edge pixels.
                    if (dilate) kbriDilate_32f_C1R_L(s, step, o, step, {kW, kH}, BorderRepeatEdge, nullptr, d->pSpec, d->buffer.data());
                    else kbriErode_32f_C1R_L(s, step, o, step, {kW, kH}, BorderRepeatEdge, nullptr, d->pSpec, d->buffer.data());
                } else {
                    if (dilate) kbriDilate_8u_C1R_L(s, step, o, step, {kW, kH}, BorderRepeatEdge, nullptr, d->pSpec, d->buffer.data());
                    else kbriErode_8u_C1R_L(s, step, o, step, {kW, kH}, BorderRepeatEdge, nullptr, d->pSpec, d->buffer.data());
                }
            },
            [d, dilate] {
                if (dilate) cv::dilate(d->src, d->ref, d->kernel, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
                else cv::erode(d->src, d->ref, d->kernel, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
            }};
    });
}

// Binary dilation on bit-packed rows beside cv::dilate of the same image as
// 8u 0/255 (for reference: OpenCV has no bit-packed form).
void addBinary(Shape shape) {
    // The label notes that OpenCV works on the unpacked 8u image, because it has no bit-packed
    // form.
    const std::string name = std::string("1u ") + shapeName(shape) + " dilate (cv: 8u 0/255)";
    kbrpeer::add("morphology", name, int64_t(kW) * kH, [shape] {
        // img holds the 0/255 image for OpenCV. src and dst are its bit-packed copies for the
        // library, at one bit per pixel.
        struct Data {
            cv::Mat img, ref, kernel;
            std::vector<uint8_t> src, dst, spec, buffer;
            int64_t step;
            MorphologyBorderSpec* pSpec;
        };
        auto d = std::make_shared<Data>();
        d->img.create(kH, kW, CV_8UC1);
        fillRandom<uint8_t>(d->img);
        // The comparison yields 0 or 255, and dividing by 255 and multiplying back keeps those two
        // values. With uniform input about 95 of 256 values exceed 160, so roughly 37% of pixels
        // are set.
        d->img = (d->img > 160) / 255 * 255;
        // Bytes per packed row. (1920 + 7) / 8 = 240, and the rounding up covers widths that are
        // not a multiple of 8.
        d->step = (kW + 7) / 8;
        d->src.assign(std::size_t(d->step * kH), 0);
        d->dst.assign(d->src.size(), 0);
        // Packs pixel x of row y into bit x % 8 of byte x / 8, least significant bit first. For
        // example, x = 13 sets bit 5 of byte 1 in that row.
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (d->img.at<uint8_t>(y, x)) d->src[std::size_t(y * d->step + x / 8)] |= uint8_t(1u << (x % 8));
        int n = 0;
        std::vector<uint8_t> mask = maskOf(shape, n);
        // The clone is required: mask is local to this lambda and is destroyed when setup returns,
        // while kernel is used later by the OpenCV closure.
        d->kernel = cv::Mat(n, n, CV_8UC1, mask.data()).clone();
        int specSize = 0, bufferSize = 0;
        kbriMorphologyBorderGetSize_1u_C1R({kW, kH}, {n, n}, &specSize, &bufferSize);
        d->spec.resize(std::size_t(specSize));
        d->buffer.resize(std::size_t(bufferSize));
        d->pSpec = reinterpret_cast<MorphologyBorderSpec*>(d->spec.data());
        kbriMorphologyBorderInit_1u_C1R({kW, kH}, mask.data(), {n, n}, d->pSpec, d->buffer.data());
        return kbrpeer::Pair{[d] {
                                 kbriDilateBorder_1u_C1R(d->src.data(), int(d->step), 0, d->dst.data(), int(d->step), 0,
                                                         {kW, kH}, BorderRepeatEdge, 0, d->pSpec, d->buffer.data());
                             },
                             [d] { cv::dilate(d->img, d->ref, d->kernel, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE); }};
    });
}

// kOpNames and kCvOps are parallel arrays indexed by op, 0 to 4. Their order must match the fns
// tables in addAdv and addMorphL.
const char* const kOpNames[] = {"open", "close", "tophat", "blackhat", "gradient"};
const int kCvOps[] = {cv::MORPH_OPEN, cv::MORPH_CLOSE, cv::MORPH_TOPHAT, cv::MORPH_BLACKHAT, cv::MORPH_GRADIENT};

// The bordered compositions (8u C1, 32f C1) beside cv::morphologyEx.
template <class T>
void addAdv(int op, Shape shape) {
    // Only uint8_t and float are used with this template. isFloat picks the OpenCV type, the size
    // query and the export table.
    constexpr bool isFloat = std::is_same_v<T, float>;
    const std::string name = std::string(isFloat ? "32f C1 " : "8u C1 ") + shapeName(shape) + " " + kOpNames[op];
    kbrpeer::add("morphology", name, int64_t(kW) * kH, [op, shape] {
        struct Data : Images {
            std::vector<uint8_t> state, buffer;
            MorphAdvSpec* pState;
        };
        auto d = std::make_shared<Data>();
        constexpr int cvType = isFloat ? CV_32FC1 : CV_8UC1;
        makeImages<T>(*d, cvType, shape);
        const int n = d->n;
        const std::vector<uint8_t>& mask = d->mask;
        int stateSize = 0, bufferSize = 0;
        // The state and buffer sizes come from the query for the row's own type.
        if (isFloat) kbriMorphAdvGetSize_32f_C1R({kW, kH}, {n, n}, &stateSize, &bufferSize);
        else kbriMorphAdvGetSize_8u_C1R({kW, kH}, {n, n}, &stateSize, &bufferSize);
        d->state.resize(std::size_t(stateSize));
        d->buffer.resize(std::size_t(bufferSize));
        d->pState = reinterpret_cast<MorphAdvSpec*>(d->state.data());
        kbriMorphAdvInit_8u_C1R({kW, kH}, mask.data(), {n, n}, d->pState, d->buffer.data());
        return kbrpeer::Pair{
            [d, op] {
                const auto* s = reinterpret_cast<const T*>(d->src.data);
                auto* o = reinterpret_cast<T*>(d->dst.data);
                // One step serves source and destination, since both come from makeImages with the
                // same type and size.
                const int step = int(d->src.step);
                using Fn = StatusCode (*)(const T*, int, T*, int, ImageSize, BorderWord, T, const MorphAdvSpec*,
                                          uint8_t*);
                // The table is rebuilt on each call and indexed by op. Its entry order must match
                // kOpNames and kCvOps.
                Fn fns[5];
                if constexpr (isFloat) {
                    const Fn f[5] = {kbriMorphOpenBorder_32f_C1R, kbriMorphCloseBorder_32f_C1R,
                                     kbriMorphTophatBorder_32f_C1R, kbriMorphBlackhatBorder_32f_C1R,
                                     kbriMorphGradientBorder_32f_C1R};
                    std::copy(f, f + 5, fns);
                } else {
                    const Fn f[5] = {kbriMorphOpenBorder_8u_C1R, kbriMorphCloseBorder_8u_C1R,
                                     kbriMorphTophatBorder_8u_C1R, kbriMorphBlackhatBorder_8u_C1R,
                                     kbriMorphGradientBorder_8u_C1R};
                    std::copy(f, f + 5, fns);
                }
                // The border value T(0) is passed alongside BorderRepeatEdge.
                fns[op](s, step, o, step, {kW, kH}, BorderRepeatEdge, T(0), d->pState, d->buffer.data());
            },
            [d, op] {
                // morphologyEx with the same kernel, centre anchor, one iteration and replicated
                // border as the library side.
                cv::morphologyEx(d->src, d->ref, kCvOps[op], d->kernel, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
            }};
    });
}

// The compositions with 64-bit sizes (8u C1, 32f C1, 3x3 ones) beside
// cv::morphologyEx.
template <class T>
void addMorphL(int op) {
    constexpr bool isFloat = std::is_same_v<T, float>;
    // Label example: "L 32f C1 3x3 tophat". These rows use only the full 3x3 mask.
    const std::string name = std::string("L ") + (isFloat ? "32f C1 " : "8u C1 ") + "3x3 " + kOpNames[op];
    kbrpeer::add("morphology", name, int64_t(kW) * kH, [op] {
        struct Data : Images {
            std::vector<uint8_t> spec, buffer;
            MorphSpecL* pSpec;
        };
        auto d = std::make_shared<Data>();
        constexpr int cvType = isFloat ? CV_32FC1 : CV_8UC1;
        // The _L queries and the init take the pixel type and channel count explicitly, rather
        // than being chosen by function name.
        constexpr PixelTypeCode type = isFloat ? PixelType32f : PixelType8u;
        makeImages<T>(*d, cvType, Shape::Ones3);
        const std::vector<uint8_t>& mask = d->mask;
        int64_t specSize = 0, bufferSize = 0;
        // Both sizes are queried for a 3x3 mask and one channel, which matches the Ones3 images
        // made just above.
        kbriMorphGetSpecSize_L({kW, kH}, {3, 3}, type, 1, &specSize);
        kbriMorphGetBufferSize_L({kW, kH}, {3, 3}, type, 1, &bufferSize);
        d->spec.resize(std::size_t(specSize));
        d->buffer.resize(std::size_t(bufferSize));
        d->pSpec = reinterpret_cast<MorphSpecL*>(d->spec.data());
        kbriMorphInit_L({kW, kH}, mask.data(), {3, 3}, type, 1, d->pSpec);
        return kbrpeer::Pair{
            [d, op] {
                const auto* s = reinterpret_cast<const T*>(d->src.data);
                auto* o = reinterpret_cast<T*>(d->dst.data);
                const int64_t step = int64_t(d->src.step);
                using Fn = StatusCode (*)(const T*, int64_t, T*, int64_t, ImageSizeL, BorderWord, const T*,
                                          const MorphSpecL*, uint8_t*);
                // As in addAdv, the table order must follow kOpNames and kCvOps so that both sides
                // run the same composition.
                Fn fns[5];
                if constexpr (isFloat) {
                    const Fn f[5] = {kbriMorphOpen_32f_C1R_L, kbriMorphClose_32f_C1R_L, kbriMorphTophat_32f_C1R_L,
                                     kbriMorphBlackhat_32f_C1R_L, kbriMorphGradient_32f_C1R_L};
                    std::copy(f, f + 5, fns);
                } else {
                    const Fn f[5] = {kbriMorphOpen_8u_C1R_L, kbriMorphClose_8u_C1R_L, kbriMorphTophat_8u_C1R_L,
                                     kbriMorphBlackhat_8u_C1R_L, kbriMorphGradient_8u_C1R_L};
                    std::copy(f, f + 5, fns);
                }
                // The null border value goes with BorderRepeatEdge. The 64-bit step is again
                // shared by source and destination.
                fns[op](s, step, o, step, {kW, kH}, BorderRepeatEdge, nullptr, d->pSpec, d->buffer.data());
            },
            [d, op] {
                cv::morphologyEx(d->src, d->ref, kCvOps[op], d->kernel, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
            }};
    });
}

}  // namespace

// Registers 73 rows in all. The bordered part is 3 shapes, times dilate and erode, times 6 forms,
// giving 36 rows.
KBR_PEER_ROWS(morphology) {
    for (Shape s : {Shape::Ones3, Shape::Ones5, Shape::Cross5})
        for (bool dilate : {true, false}) {
            addBordered<uint8_t, 1>("8u C1", s, dilate);
            addBordered<uint8_t, 3>("8u C3", s, dilate);
            addBordered<uint8_t, 4>("8u C4", s, dilate);
            addBordered<uint16_t, 1>("16u C1", s, dilate);
            addBordered<int16_t, 1>("16s C1", s, dilate);
            addBordered<float, 1>("32f C1", s, dilate);
        }
    // The 64-bit forms come in two pairings only, 8u with dilation and 32f with erosion, each for
    // the two full masks, giving 4 rows.
    for (Shape s : {Shape::Ones3, Shape::Ones5}) {
        addWide<uint8_t>("8u C1", s, true);
        addWide<float>("32f C1", s, false);
    }
    // One bit-packed dilation row per shape: 3 rows.
    for (Shape s : {Shape::Ones3, Shape::Ones5, Shape::Cross5}) addBinary(s);
    // Five compositions times two full masks times two types give 20 rows.
    for (int op = 0; op < 5; ++op)
        for (Shape s : {Shape::Ones3, Shape::Ones5}) {
            addAdv<uint8_t>(op, s);
            addAdv<float>(op, s);
        }
    // Five compositions times two types with the 3x3 mask give 10 rows.
    for (int op = 0; op < 5; ++op) {
        addMorphL<uint8_t>(op);
        addMorphL<float>(op);
    }
}
