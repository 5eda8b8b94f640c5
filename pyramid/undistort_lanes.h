// The arithmetic of the lens-correction kernels on four lanes or on lane 0
// alone: one formula, written once over these, gives the vector groups and
// the single pixels of a row tail the same operations in the same order.
#pragma once

#include <xmmintrin.h>

#include <cstdint>

namespace kbr {

struct Packed {
    static constexpr int kLanes = 4;
    static __m128 add(__m128 a, __m128 b) { return _mm_add_ps(a, b); }
    static __m128 sub(__m128 a, __m128 b) { return _mm_sub_ps(a, b); }
    static __m128 mul(__m128 a, __m128 b) { return _mm_mul_ps(a, b); }
};

struct Single {
    static constexpr int kLanes = 1;
    static __m128 add(__m128 a, __m128 b) { return _mm_add_ss(a, b); }
    static __m128 sub(__m128 a, __m128 b) { return _mm_sub_ss(a, b); }
    static __m128 mul(__m128 a, __m128 b) { return _mm_mul_ss(a, b); }
};

inline __m128 broadcast(__m128 v) { return _mm_shuffle_ps(v, v, 0); }

// The column counters: four lanes 0, 1, 2, 3 growing by 4, then one lane
// growing by 1.
inline __m128 firstColumns() { return _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f); }

// Three column tables of W4 floats each (W4: the width rounded up to a
// multiple of 4) from a 32-byte aligned work buffer, written and read four
// columns (aligned) or one column at a time.
struct ColumnTables {
    float* at[3];
};

inline ColumnTables columnTables(uint8_t* pBuffer, int64_t width) {
    float* base = reinterpret_cast<float*>(pBuffer);
    const int64_t w4 = (width + 3) / 4 * 4;
    return ColumnTables{{base, base + w4, base + 2 * w4}};
}

template <class Op>
inline void storeColumns(const ColumnTables& c, int64_t j, const __m128 v[3]) {
    for (int k = 0; k < 3; ++k) {
        if constexpr (Op::kLanes == 4) _mm_store_ps(c.at[k] + j, v[k]);
        else _mm_store_ss(c.at[k] + j, v[k]);
    }
}

template <class Op>
inline void loadColumns(const ColumnTables& c, int64_t j, __m128 v[3]) {
    for (int k = 0; k < 3; ++k) v[k] = Op::kLanes == 4 ? _mm_load_ps(c.at[k] + j) : _mm_load_ss(c.at[k] + j);
}

// Runs column(op, j, x) over a row of `width` columns: four lanes at a time,
// then one.
template <class Column>
inline void eachColumn(int64_t width, Column&& column) {
    const __m128 four = _mm_set1_ps(4.0f), one = _mm_set1_ps(1.0f);
    __m128 x = firstColumns();
    int64_t j = 0;
    for (; j + 4 <= width; j += 4, x = Packed::add(x, four)) column(Packed{}, j, x);
    for (; j < width; ++j, x = Single::add(x, one)) column(Single{}, j, x);
}

}  // namespace kbr
