// Lens correction: the parameter records and row kernels of radial
// undistortion and of the camera undistortion map.
//
// Radial undistortion. Destination pixel (x, y) shows the source at
// (sx, sy) = (cx, cy) + (dx, dy) (1 + k1 r^2 + k2 r^4), dx = x - cx,
// dy = y - cy, r^2 = (dx / fx)^2 + (dy / fy)^2, interpolated bilinearly; it
// is written only when 0 <= sx < w - 1 and 0 <= sy < h - 1 (a NaN fails).
// A kernel runs with every operation rounding toward zero (it switches the
// mode for its run and gives the caller's whole control word back), so
// float-to-integer conversions truncate. Evaluation orders, single precision:
//   per row:    dy = -cy + y, Y2 = (1/fy^2 dy) dy, A = 2k2 Y2,
//               B = (k2 Y2 + k1) Y2;
//   per pixel:  dx = -cx + x, X2 = (1/fx^2 dx) dx, T = (k2 X2 + k1) X2,
//               F = T + (A X2 + B), sx = dx F + x, sy = dy F + y.
// The kernels with a work buffer take DX = x - cx, X2 = (DX DX) 1/fx^2 and
// T = (X2 k2 + k1) X2 from its column tables; the 32f ones also form the row
// terms as Y2 = (dy dy) 1/fy^2, B = (Y2 k2 + k1) Y2, A = Y2 2k2 and
// F = X2 A + (T + B), sy = F dy + y. So a buffered and a direct call may
// differ in the last bit of a position.
// Interpolation, a = sx - trunc(sx), b = sy - trunc(sy): w00 = (1 - a)(1 - b),
// w01 = a (1 - b), w10 = (1 - a) b, w11 = a b;
//   32f:        (s10 w10 + s11 w11) + (s00 w00 + s01 w01), except the last
//               w mod 4 pixels of a row of the buffered three-channel kernel:
//               ((s00 w00 + s01 w01) + s10 w10) + s11 w11;
//   8u, 16u:    trunc(((s00 w00 + s10 w10) + (s01 w01 + s11 w11)) + 0.5).
// x runs as four lanes 0, 1, 2, 3 growing by 4, the last w mod 4 pixels one
// at a time; y grows by 1 per row (all float additions). Source offsets are
// 64-bit.
//
// Camera undistortion map, in the caller's rounding mode:
//   with tangential terms, per row: dy = -cy + i, y' = dy 1/fy, yy = y' y',
//     ty = y' 2p1; per column: dx = -cx + j, x' = dx 1/fx, r2 = x' x' + yy,
//     t = ((k2 r2 + k1) r2 + x' 2p2) + ty, xMap = dx t + ((fx p2) r2 + j),
//     yMap = dy t + ((fy p1) r2 + i);
//   radial only, per row: dy = -cy + i, b = (dy dy) 1/fy^2,
//     P = (b k2 + k1) b, Q = b 2k2; per column: dx = -cx + j,
//     a = (dx dx) 1/fx^2, t = a Q + ((k2 a + k1) a + P), xMap = dx t + j,
//     yMap = t dy + i.
// The buffered kernels cache the column terms (j - cx and two more) and give
// the same maps.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>


namespace kbr {

// ---------------------------------------------------------------------------
// Radial undistortion
// ---------------------------------------------------------------------------

// The record of the kernels but the two 32f ones with a work buffer: -cy,
// 1/fy^2, 2 k2, then four-lane k2, k1, -cx, 1/fx^2, h - 1, w - 1 and the
// source step in elements. (The kernels keep their working values in
// registers.)
struct alignas(32) UndistortRadialParams {
    float negCy, invFy2, twoK2;
    __m128 k2, k1, negCx, invFx2;
    __m128 lastRow, lastColumn;
    int32_t step[4];
};

// The record of the two 32f kernels with a work buffer: cx (not negated),
// 1/fx^2, -cy, 1/fy^2, four-lane k2 and k1, 2 k2, h - 1, w - 1 and the
// source step (elements) as a double.
struct alignas(32) UndistortRadialTableParams {
    float cx, invFx2, negCy, invFy2;
    __m128 k2, k1;
    float twoK2, lastRow, lastColumn;
    double step[2];
};

// Work-buffer bytes, for any type and channel count: 24 W4 + 32, W4 being w
// rounded up to a multiple of 4 (tables of W4 floats from the first 32-byte
// boundary; the integer kernels use three, the 32f ones six).
inline int64_t undistortBufferSize(int64_t width) { return 24 * ((width + 3) / 4 * 4) + 32; }

// The twelve kernels. pBuffer is 32-byte aligned; dstGap is the destination
// step less the row's bytes; srcStep is in elements, except for the two 32f
// kernels with a buffer, which take it in bytes.
void undistortRadialRows_8u_C1R(const uint8_t* pSrc, uint8_t* pDst, const UndistortRadialParams* pParams,
                                int64_t dstGap, int64_t height, int64_t width, int64_t srcStep);
void undistortRadialRowsBuffered_8u_C1R(const uint8_t* pSrc, uint8_t* pDst, uint8_t* pBuffer,
                                        const UndistortRadialParams* pParams, int64_t dstGap, int64_t height,
                                        int64_t width, int64_t srcStep);
void undistortRadialRows_8u_C3R(const uint8_t* pSrc, uint8_t* pDst, const UndistortRadialParams* pParams,
                                int64_t dstGap, int64_t height, int64_t width, int64_t srcStep);
void undistortRadialRowsBuffered_8u_C3R(const uint8_t* pSrc, uint8_t* pDst, uint8_t* pBuffer,
                                        const UndistortRadialParams* pParams, int64_t dstGap, int64_t height,
                                        int64_t width, int64_t srcStep);
void undistortRadialRows_16u_C1R(const uint16_t* pSrc, uint16_t* pDst, const UndistortRadialParams* pParams,
                                 int64_t dstGap, int64_t height, int64_t width, int64_t srcStep);
void undistortRadialRowsBuffered_16u_C1R(const uint16_t* pSrc, uint16_t* pDst, uint8_t* pBuffer,
                                         const UndistortRadialParams* pParams, int64_t dstGap, int64_t height,
                                         int64_t width, int64_t srcStep);
void undistortRadialRows_16u_C3R(const uint16_t* pSrc, uint16_t* pDst, const UndistortRadialParams* pParams,
                                 int64_t dstGap, int64_t height, int64_t width, int64_t srcStep);
void undistortRadialRowsBuffered_16u_C3R(const uint16_t* pSrc, uint16_t* pDst, uint8_t* pBuffer,
                                         const UndistortRadialParams* pParams, int64_t dstGap, int64_t height,
                                         int64_t width, int64_t srcStep);
void undistortRadialRows_32f_C1R(const float* pSrc, float* pDst, const UndistortRadialParams* pParams,
                                 int64_t dstGap, int64_t height, int64_t width, int64_t srcStep);
void undistortRadialRowsBuffered_32f_C1R(const float* pSrc, float* pDst, uint8_t* pBuffer,
                                         const UndistortRadialTableParams* pParams, int64_t dstGap, int64_t height,
                                         int64_t width, int64_t srcStepBytes);
void undistortRadialRows_32f_C3R(const float* pSrc, float* pDst, const UndistortRadialParams* pParams,
                                 int64_t dstGap, int64_t height, int64_t width, int64_t srcStep);
void undistortRadialRowsBuffered_32f_C3R(const float* pSrc, float* pDst, uint8_t* pBuffer,
                                         const UndistortRadialTableParams* pParams, int64_t dstGap, int64_t height,
                                         int64_t width, int64_t srcStepBytes);

// ---------------------------------------------------------------------------
// Camera undistortion map
// ---------------------------------------------------------------------------

// With tangential terms: cx (negated for the kernel without buffer), -cy,
// 1/fx, 1/fy, 2 p1, 2 p2, k1, k2, fx p2, fy p1, each in four lanes.
struct alignas(32) CameraUndistortMapParams {
    __m128 cx, negCy, invFx, invFy, twoP1, twoP2, k1, k2, fxP2, fyP1;
};

// Radial only: cx (negated for the kernel without buffer), -cy, 1/fx^2,
// 1/fy^2, k1, k2, 2 k2, each in four lanes.
struct alignas(32) CameraUndistortRadialMapParams {
    __m128 cx, negCy, invFx2, invFy2, k1, k2, twoK2;
};

// Rows of w floats in each map; xGap, yGap: the bytes after each row. The
// buffered kernels take a 32-byte aligned buffer of three tables of W4
// floats first. A kernel streams its stores when w h >= 2^17 and both rows
// of a row pair start on a 16-byte boundary.
void cameraUndistortMapRows_32f_C1R(const CameraUndistortMapParams* pParams, float* pxMap, float* pyMap,
                                    int64_t xGap, int64_t yGap, int64_t height, int64_t width);
void cameraUndistortMapRowsBuffered_32f_C1R(uint8_t* pBuffer, const CameraUndistortMapParams* pParams, float* pxMap,
                                            float* pyMap, int64_t xGap, int64_t yGap, int64_t height, int64_t width);
void cameraUndistortMapRadialRows_32f_C1R(const CameraUndistortRadialMapParams* pParams, float* pxMap, float* pyMap,
                                          int64_t xGap, int64_t yGap, int64_t height, int64_t width);
void cameraUndistortMapRadialRowsBuffered_32f_C1R(uint8_t* pBuffer, const CameraUndistortRadialMapParams* pParams,
                                                  float* pxMap, float* pyMap, int64_t xGap, int64_t yGap,
                                                  int64_t height, int64_t width);

}  // namespace kbr
