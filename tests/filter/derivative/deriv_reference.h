// Reference derivative kernels: each slot's formula applied output by output
// in the order of evaluation the slot defines (32f), or in exact integers
// (8u to 16s). s(y, x) is any accessor of the extended source.
#pragma once

#include <cstdint>

namespace dertest {

// 32f: the row pass P(k) of row k at column x, then the column pass.
template <class S>
float derivRef32f(int slot, bool five, const S& s, int64_t x, int64_t y) {
    auto rowPass = [&](int64_t k) -> float {
        const float a = s(k, x - 2 * five - !five), e = s(k, x + 2 * five + !five);  // outer pair
        const float l = s(k, x - 1), c = s(k, x), rr = s(k, x + 1);
        switch (slot) {
        case 0:
        case 4:
            if (!five || slot == 4) return l - rr;
            else {
                const float d = l - rr;
                return ((a - e) + d) + d;
            }
        case 1:
        case 9:
            if (!five) return (l + rr) + 2.0f * c;
            return ((a + e) + 4.0f * (l + rr)) + 6.0f * c;
        case 2: return rr - l;
        case 3: return 3.0f * (l + rr) + 10.0f * c;
        case 5: return (l + c) + rr;
        case 8:
            if (!five) return (l - 2.0f * c) + rr;
            return (a - 2.0f * c) + e;
        case 10:
            if (!five) return rr - l;
            else {
                const float d = rr - l;
                return ((e - a) + d) + d;
            }
        }
        return 0;
    };
    switch (slot) {
    case 6: return s(y, x) - s(y - 1, x - 1);
    case 7: return s(y, x) - s(y - 1, x + 1);
    case 2: return 10.0f * rowPass(y) + 3.0f * (rowPass(y - 1) + rowPass(y + 1));
    case 3:
    case 5: return rowPass(y + 1) - rowPass(y - 1);
    case 4: return (rowPass(y - 1) + rowPass(y + 1)) + rowPass(y);
    case 1:
        if (!five) return rowPass(y + 1) - rowPass(y - 1);
        else {
            const float e = rowPass(y + 1) - rowPass(y - 1);
            return ((rowPass(y + 2) - rowPass(y - 2)) + e) + e;
        }
    case 9:
        if (!five) return (rowPass(y - 1) + rowPass(y + 1)) - 2.0f * rowPass(y);
        return (rowPass(y - 2) + rowPass(y + 2)) - 2.0f * rowPass(y);
    default:  // 0, 8, 10
        if (!five) return (2.0f * rowPass(y) + rowPass(y - 1)) + rowPass(y + 1);
        return ((rowPass(y - 2) + rowPass(y + 2)) + 4.0f * (rowPass(y - 1) + rowPass(y + 1))) + 6.0f * rowPass(y);
    }
}

// 8u to 16s in exact integers, from the mask weights: the vertical weights
// times the horizontal weights, summed over the window.
template <class S>
int derivRef8u(int slot, bool five, const S& p, int64_t x, int64_t y) {
    static const int smooth3[3] = {1, 2, 1}, smooth5[5] = {1, 4, 6, 4, 1};
    static const int diff3[3] = {-1, 0, 1}, diff5[5] = {-1, -2, 0, 2, 1};
    static const int second3[3] = {1, -2, 1}, second5[5] = {1, 0, -2, 0, 1};
    static const int scharr[3] = {3, 10, 3}, box[3] = {1, 1, 1};
    const int* vert = nullptr;
    const int* horz = nullptr;
    int n = five ? 5 : 3;
    switch (slot) {
    case 6: return p(y, x) - p(y - 1, x - 1);
    case 7: return p(y, x) - p(y - 1, x + 1);
    case 0: vert = five ? smooth5 : smooth3, horz = five ? diff5 : diff3; break;  // negated below
    case 10: vert = five ? smooth5 : smooth3, horz = five ? diff5 : diff3; break;
    case 1: vert = five ? diff5 : diff3, horz = five ? smooth5 : smooth3; break;
    case 2: n = 3, vert = scharr, horz = diff3; break;
    case 3: n = 3, vert = diff3, horz = scharr; break;
    case 4: n = 3, vert = box, horz = diff3; break;  // negated below
    case 5: n = 3, vert = diff3, horz = box; break;
    case 8: vert = five ? smooth5 : smooth3, horz = five ? second5 : second3; break;
    case 9: vert = five ? second5 : second3, horz = five ? smooth5 : smooth3; break;
    }
    const int r = n / 2;
    int sum = 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) sum += vert[i] * horz[j] * p(y - r + i, x - r + j);
    return (slot == 0 || slot == 4) ? -sum : sum;
}

}  // namespace dertest
