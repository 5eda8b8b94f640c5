// The HaarClassifier record: one stage of Haar features in the caller's
// block, written by the Init functions (plain and tilted) and by tilting,
// read by the apply functions.
//
// Layout from the block's start (any address; every field is read and
// written with memcpy):
// - header, 64 bytes: int32 feature count F at 0, int32 rectangle count R at
//   4, address of the first feature record at 8, int32 tilt flags at 16
//   (bit 0: the record holds tilted features), int32 count of two-rectangle
//   features at 20, int32 count of two- or three-rectangle features at 24,
//   address of the scratch area at 32;
// - F feature records of 32 bytes from byte 64: int32 rectangle count at 0,
//   address of its first rectangle record at 8, threshold at 16, value
//   below at 20, value otherwise at 24 (float or int32), int32 index word at
//   28 (the feature's position in the Init's arrays times 256; bit 0 marks a
//   tilted feature);
// - R rectangle records of 36 bytes behind them: four corners (x, y) as
//   int32, then the weight; the rectangle's sum is
//   I(corner 0) - I(corner 1) - I(corner 2) + I(corner 3);
// - the scratch area at the first 64-byte boundary at or after the end of
//   the rectangle records. The apply functions without Mixed write the
//   integral-image offsets of every corner there on each call, so a record
//   serves one such call at a time (the Mixed forms only read it).
//
// The record holds addresses of its own parts, and where its scratch area
// starts depends on the block's address: it serves only where its Init
// built it. Every function that reads a built record first checks it with
// haarRecordInPlace.
#pragma once

#include <cstdint>

#include "core/element.h"
#include "kbrcv/types.h"

namespace kbr {

constexpr int64_t kHaarHeaderBytes = 64;
constexpr int64_t kHaarFeatureBytes = 32;
constexpr int64_t kHaarRectBytes = 36;

// Header fields.
constexpr int64_t kHaarFeatureCount = 0, kHaarRectCount = 4, kHaarFeatures = 8, kHaarTilt = 16, kHaarCount2 = 20,
                  kHaarCount23 = 24, kHaarScratch = 32;
// Feature record fields.
constexpr int64_t kHaarFeatureRects = 0, kHaarFeatureRectPtr = 8, kHaarThreshold = 16, kHaarBelow = 20,
                  kHaarAbove = 24, kHaarIndexWord = 28;
// Rectangle record: corners at 0, weight at 32.
constexpr int64_t kHaarWeight = 32;

template <class T>
inline T haarLoad(const uint8_t* p, int64_t at) { return loadElement(reinterpret_cast<const T*>(p + at)); }
template <class T>
inline void haarStore(uint8_t* p, int64_t at, T v) { storeElement(reinterpret_cast<T*>(p + at), v); }

// Four corners of a rectangle record, in record order.
struct HaarCorners {
    int64_t x[4], y[4];
};

// The corner layouts of a Rect {x, y, w, h}: plain; tilted by 45 degrees
// about the top-left corner (as the tilted Init builds it); tilted about the
// bottom-left corner.
enum class HaarShape { Plain, TiltedTopLeft, TiltedBottomLeft };
HaarCorners haarCorners(HaarShape shape, int64_t x, int64_t y, int64_t w, int64_t h);

// Whether every corner fits an int32.
bool haarCornersFit(const HaarCorners& c);

// Writes the header's counts and tilt flags and the feature-record address
// (the first step of both Inits).
void haarWriteHeader(uint8_t* rec, int32_t featureCount, int32_t rectCount, int32_t tilt);

// Writes feature record `slot` with its rectangle count, the address of
// rectangle record `firstRect`, the values (4 bytes each, float or int32)
// and the index word.
void haarWriteFeature(uint8_t* rec, int64_t featureCount, int64_t slot, int32_t rects, int64_t firstRect,
                      const void* threshold, const void* below, const void* above, int32_t indexWord);

// Writes rectangle record `index` (counted over the whole record).
void haarWriteRect(uint8_t* rec, int64_t featureCount, int64_t index, const HaarCorners& c, const void* weight);

// Writes the group counts and the scratch address (the last step of both
// Inits).
void haarFinish(uint8_t* rec, int64_t featureCount, int64_t rectCount, int32_t count2, int32_t count23);

// Whether the record lies where its Init laid it out: the feature-record
// and rectangle-record addresses it holds are those of this block (and the
// features' rectangle counts add up to its rectangle count); with
// `scratchToo`, the scratch address as well (the forms that write the
// scratch area; the Init writes it last, so a refused Init leaves none). A
// copy elsewhere still holds the addresses of the block it came from, which
// may be gone; a block no Init has seen holds none of them. No feature
// record is read before the header's feature-record address has passed.
bool haarRecordInPlace(const uint8_t* rec, bool scratchToo);

// The checks both Inits start with, before they write anything: a null
// pointer (StatusNullPointer); a feature count or a rectangle count not
// positive (StatusBadSize); a rectangle total beyond int32, more than any
// size the size query reports (StatusSizeTooLarge). *pRects receives the
// total.
StatusCode haarInitChecks(bool anyNull, const int* pCounts, int length, int64_t* pRects);

template <class... P>
inline bool haarAnyNull(const P*... p) {
    return ((p == nullptr) || ...);
}

// The sum of `length` positive counts in 64 bits; false when one is not
// positive.
bool haarRectTotal(const int* counts, int length, int64_t* total);

}  // namespace kbr
