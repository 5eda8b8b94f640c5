// The AVX2 twins of the word loops of the binary evaluation
// (binary_core.cpp): 256 pixels a step, the same bits.
#pragma once

#include <cstdint>

namespace kbr::avx2 {

// acc word k becomes acc[k] | bits (dilate) or acc[k] & bits (erode), where
// bits are the 64 band pixels from bit 64k + j, for k < words. Reads the band
// bytes the 64-bit loop reads: from byte j / 8 to byte 8·(words - 1) + j / 8 + 8.
void binaryCombineShifted(uint8_t* acc, const uint8_t* band, int64_t j, int64_t words, bool dilate);

// dst word k becomes the 64 pixels from bit `shift` (0..7) of src + 8k, for
// k < words. Reads src[0 .. 8·words], the bytes the 64-bit loop reads.
void binaryCopyShifted(uint8_t* dst, const uint8_t* src, int shift, int64_t words);

// dst word k becomes (the 64 pixels from bit aShift of a + 8k) AND NOT (the
// 64 pixels from bit bShift of b + 8k), k < words. Reads a[0 .. 8·words] and
// b[0 .. 8·words]; dst may be a (shift 0) or b.
void binaryAndNotShifted(uint8_t* dst, const uint8_t* a, int aShift, const uint8_t* b, int bShift, int64_t words);

// acc word k becomes acc[k] | row[k] (dilate) or acc[k] & row[k] (erode), k < words.
void binaryCombineWords(uint8_t* acc, const uint8_t* row, int64_t words, bool dilate);

}  // namespace kbr::avx2
