// The vector threshold kernels that no other area calls (clamps,
// replacements, absolute and complex-magnitude thresholds); used by core's
// own files and tests. Conventions as in vector.h.
#pragma once

#include <cstdint>

#include "core/vector.h"

namespace kbr {

// Clamps: "lower" gives x if x < t else t, "raise" gives x if x > t else t.
// The float forms lower for flag == 1 only, the others for any non-zero flag.
void thresholdClamp_32f(const float* pThreshold, const float* pSrc, float* pDst, int32_t len, int32_t flag);
// In-place form of thresholdClamp_32f: with *pThreshold 5, an element 7 becomes 5 for flag 1 and
// stays 7 for flag 0 or 2, which select the raise rule.
void thresholdClamp_32f_I(const float* pThreshold, float* pSrcDst, int32_t len, int32_t flag);
// Double clamp writing len results to pDst; like every kernel here it checks neither pointers nor
// len, so the caller must pass valid pointers and len >= 1.
void thresholdClamp_64f(const double* pThreshold, const double* pSrc, double* pDst, int32_t len, int32_t flag);
// In-place double clamp: pSrcDst is both read and overwritten element by element.
void thresholdClamp_64f_I(const double* pThreshold, double* pSrcDst, int32_t len, int32_t flag);
// The 16-bit clamp takes the threshold by value and lowers for any non-zero flag, so flag 2 with
// threshold 5 turns 7 into 5 here, where thresholdClamp_32f would keep 7.
void thresholdClamp_16s(int16_t threshold, const int16_t* pSrc, int16_t* pDst, int32_t len, int32_t flag);

// The 32-bit integer thresholds take the threshold by value; each has an _I form that reads and
// writes pSrcDst in place.
void thresholdBelow_32s(const int32_t* pSrc, int32_t* pDst, int32_t len, int32_t threshold);
void thresholdBelow_32s_I(int32_t* pSrcDst, int32_t len, int32_t threshold);
// Same calling pattern as thresholdBelow_32s: separate source and destination here, in place in
// the _I form that follows.
void thresholdAbove_32s(const int32_t* pSrc, int32_t* pDst, int32_t len, int32_t threshold);
void thresholdAbove_32s_I(int32_t* pSrcDst, int32_t len, int32_t threshold);

// The float and double replacement forms read both the threshold and the replacement value through
// pointers, where the 16s forms take them by value.
void thresholdBelowToValue_32f(const float* pSrc, float* pDst, int32_t len, const float* pThreshold,
                               const float* pValue);
void thresholdAboveToValue_32f(const float* pSrc, float* pDst, int32_t len, const float* pThreshold,
                               const float* pValue);
void thresholdBelowToValue_64f(const double* pSrc, double* pDst, int32_t len, const double* pThreshold,
                               const double* pValue);
void thresholdAboveToValue_64f(const double* pSrc, double* pDst, int32_t len, const double* pThreshold,
                               const double* pValue);
// In-place double replacements: pSrcDst serves as both source and destination.
void thresholdBelowToValue_64f_I(double* pSrcDst, int32_t len, const double* pThreshold, const double* pValue);
void thresholdAboveToValue_64f_I(double* pSrcDst, int32_t len, const double* pThreshold, const double* pValue);
// 16-bit replacements, with threshold and value passed by value.
void thresholdBelowToValue_16s(const int16_t* pSrc, int16_t* pDst, int32_t len, int16_t threshold, int16_t value);
void thresholdAboveToValue_16s(const int16_t* pSrc, int16_t* pDst, int32_t len, int16_t threshold, int16_t value);

// Below tLow -> vLow, above tHigh -> vHigh, else unchanged; where both hold
// (tLow > tHigh) the low replacement wins.
void thresholdBelowAboveToValues_32f(const float* pSrc, float* pDst, int32_t len, const float* pThresholdLow,
                                     const float* pValueLow, const float* pThresholdHigh, const float* pValueHigh);
// In-place form; with tLow 10 and tHigh 2, an element 5 is both below tLow and above tHigh, so it
// becomes vLow.
void thresholdBelowAboveToValues_32f_I(float* pSrcDst, int32_t len, const float* pThresholdLow,
                                       const float* pValueLow, const float* pThresholdHigh,
                                       const float* pValueHigh);
void thresholdBelowAboveToValues_64f(const double* pSrc, double* pDst, int32_t len, const double* pThresholdLow,
                                     const double* pValueLow, const double* pThresholdHigh,
                                     const double* pValueHigh);
void thresholdBelowAboveToValues_64f_I(double* pSrcDst, int32_t len, const double* pThresholdLow,
                                       const double* pValueLow, const double* pThresholdHigh,
                                       const double* pValueHigh);
// The 16s and 32s forms pass both limits and both replacements by value instead of through
// pointers.
void thresholdBelowAboveToValues_16s(const int16_t* pSrc, int16_t* pDst, int32_t len, int16_t thresholdLow,
                                     int16_t valueLow, int16_t thresholdHigh, int16_t valueHigh);
void thresholdBelowAboveToValues_16s_I(int16_t* pSrcDst, int32_t len, int16_t thresholdLow, int16_t valueLow,
                                       int16_t thresholdHigh, int16_t valueHigh);
void thresholdBelowAboveToValues_32s(const int32_t* pSrc, int32_t* pDst, int32_t len, int32_t thresholdLow,
                                     int32_t valueLow, int32_t thresholdHigh, int32_t valueHigh);
void thresholdBelowAboveToValues_32s_I(int32_t* pSrcDst, int32_t len, int32_t thresholdLow, int32_t valueLow,
                                       int32_t thresholdHigh, int32_t valueHigh);

// Thresholds on the absolute value.
void thresholdAbsAbove_32f(const float* pSrc, float* pDst, int32_t len, const float* pThreshold);
// Float absolute-value thresholds read the threshold through pThreshold.
void thresholdAbsBelow_32f(const float* pSrc, float* pDst, int32_t len, const float* pThreshold);
void thresholdAbsAbove_64f(const double* pSrc, double* pDst, int32_t len, const double* pThreshold);
void thresholdAbsBelow_64f(const double* pSrc, double* pDst, int32_t len, const double* pThreshold);
// The integer absolute-value thresholds take the threshold by value.
void thresholdAbsAbove_16s(const int16_t* pSrc, int16_t* pDst, int32_t len, int16_t threshold);
void thresholdAbsBelow_16s(const int16_t* pSrc, int16_t* pDst, int32_t len, int16_t threshold);
void thresholdAbsAbove_32s(const int32_t* pSrc, int32_t* pDst, int32_t len, int32_t threshold);
void thresholdAbsBelow_32s(const int32_t* pSrc, int32_t* pDst, int32_t len, int32_t threshold);

// Rescaling of complex elements to the magnitude of the level. The 16sc and
// 64fc forms lower for any non-zero flag, the 32fc forms for flag == 1 only.
void thresholdMagnitude_16sc(int16_t level, const int16_t* pSrc, int16_t* pDst, int32_t len, int32_t flag);
// len counts complex pairs, so pSrc and pDst each span 2 * len floats; flag 2 raises here but
// would lower in the 16sc and 64fc forms.
void thresholdMagnitude_32fc(const float* pLevel, const float* pSrc, float* pDst, int32_t len, int32_t flag);
// In-place 32fc form, lowering for flag == 1 only, like thresholdMagnitude_32fc.
void thresholdMagnitude_32fc_I(const float* pLevel, float* pSrcDst, int32_t len, int32_t flag);
// Double complex form: any non-zero flag lowers, and the level is read through pLevel.
void thresholdMagnitude_64fc(const double* pLevel, const double* pSrc, double* pDst, int32_t len, int32_t flag);

// Replacement of complex elements by the pair *pValue on their magnitude.
void thresholdMagnitudeBelowToValue_16sc(const int16_t* pSrc, int16_t* pDst, int32_t len, int16_t level,
                                         const int16_t* pValue);
// pValue addresses one (re, im) pair that replaces each qualifying element; the 16sc forms take
// the level by value, the others through pLevel.
void thresholdMagnitudeAboveToValue_16sc(const int16_t* pSrc, int16_t* pDst, int32_t len, int16_t level,
                                         const int16_t* pValue);
void thresholdMagnitudeBelowToValue_32fc(const float* pSrc, float* pDst, int32_t len, const float* pLevel,
                                         const float* pValue);
void thresholdMagnitudeAboveToValue_32fc(const float* pSrc, float* pDst, int32_t len, const float* pLevel,
                                         const float* pValue);
// Double complex replacements; each has an _I form whose pSrcDst holds 2 * len doubles.
void thresholdMagnitudeBelowToValue_64fc(const double* pSrc, double* pDst, int32_t len, const double* pLevel,
                                         const double* pValue);
void thresholdMagnitudeBelowToValue_64fc_I(double* pSrcDst, int32_t len, const double* pLevel,
                                           const double* pValue);
void thresholdMagnitudeAboveToValue_64fc(const double* pSrc, double* pDst, int32_t len, const double* pLevel,
                                         const double* pValue);
// In-place above-level replacement; as with every kernel here, the caller must supply valid
// pointers and len >= 1.
void thresholdMagnitudeAboveToValue_64fc_I(double* pSrcDst, int32_t len, const double* pLevel,
                                           const double* pValue);

}  // namespace kbr
