/*
 * kbrcv: image-processing and computer-vision primitives.
 *
 * Every function works synchronously on memory the caller owns, allocates
 * nothing and returns a StatusCode (the version query returns the address of
 * the constant build record instead). Images are passed as a pointer to the
 * first pixel of the region of interest, a row step in bytes and the size of
 * the region in pixels.
 *
 * This header compiles as C99 and as C++.
 */
#ifndef KBRCV_H
#define KBRCV_H

#include "kbrcv/types.h"

/* ------------------------------------------------------------------------ */
/* Layouts of the shared records                                            */
/* ------------------------------------------------------------------------ */

#if defined(__cplusplus)
static_assert(sizeof(ImageSize) == 8, "ImageSize layout");
static_assert(sizeof(ImageSizeL) == 16, "ImageSizeL layout");
static_assert(sizeof(Point) == 8 && sizeof(PointF) == 8, "Point layout");
static_assert(sizeof(Rect) == 16, "Rect layout");
static_assert(offsetof(BuildInfo, versionMinor) == 4 && offsetof(BuildInfo, updateNumber) == 8 &&
                  offsetof(BuildInfo, revisionCode) == 12 && offsetof(BuildInfo, cpuVariant) == 16 &&
                  offsetof(BuildInfo, libraryName) == 24 && offsetof(BuildInfo, releaseText) == 32 &&
                  offsetof(BuildInfo, compileDate) == 40 && sizeof(BuildInfo) == 48,
              "BuildInfo layout");
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
_Static_assert(sizeof(ImageSize) == 8, "ImageSize layout");
_Static_assert(sizeof(ImageSizeL) == 16, "ImageSizeL layout");
_Static_assert(sizeof(Point) == 8 && sizeof(PointF) == 8, "Point layout");
_Static_assert(sizeof(Rect) == 16, "Rect layout");
_Static_assert(offsetof(BuildInfo, compileDate) == 40 && sizeof(BuildInfo) == 48, "BuildInfo layout");
#else
/* C99: a negative array size stops the build when a layout is off. */
typedef char kbrcv_layout_check_[(sizeof(ImageSize) == 8 && sizeof(ImageSizeL) == 16 && sizeof(Point) == 8 &&
                                  sizeof(PointF) == 8 && sizeof(Rect) == 16 &&
                                  offsetof(BuildInfo, versionMinor) == 4 &&
                                  offsetof(BuildInfo, updateNumber) == 8 &&
                                  offsetof(BuildInfo, revisionCode) == 12 &&
                                  offsetof(BuildInfo, cpuVariant) == 16 &&
                                  offsetof(BuildInfo, libraryName) == 24 &&
                                  offsetof(BuildInfo, releaseText) == 32 &&
                                  offsetof(BuildInfo, compileDate) == 40 && sizeof(BuildInfo) == 48)
                                     ? 1
                                     : -1];
#endif

/* ------------------------------------------------------------------------ */
/* The functions, one header per area                                       */
/* ------------------------------------------------------------------------ */
#include "kbrcv/core.h"

#include "kbrcv/pipeline.h"

#include "kbrcv/separable.h"

#include "kbrcv/gaussian.h"

#include "kbrcv/fixed.h"

#include "kbrcv/derivative.h"

#include "kbrcv/feature.h"

#include "kbrcv/morphology.h"

#include "kbrcv/reconstruct.h"

#include "kbrcv/pyramid.h"

#include "kbrcv/segmentation.h"

#include "kbrcv/distance.h"

#include "kbrcv/statistics.h"

#endif /* KBRCV_H */
