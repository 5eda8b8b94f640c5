/* kbrcv example: the calling cycle of a family with a spec and a work buffer.
 *
 * Blurs a generated test card with the Gaussian filter and writes the card
 * and its blurred copy side by side into one PGM image (gaussian.pgm in the
 * current directory, or the path given as the first argument):
 *
 *   1. ask the sizes of the spec and of the work buffer for this ROI,
 *   2. allocate both (any alignment),
 *   3. fill the spec with Init,
 *   4. filter (the spec and the buffer serve any number of calls),
 *   5. free both; the library holds on to nothing.
 *
 * Every call returns a StatusCode: 0 is success, a negative value an error
 * (outputs not written), a positive value a warning (outputs written, but
 * something deserves the caller's attention). */
#include <stdio.h>
#include <stdlib.h>

#include "kbrcv.h"

enum { kWidth = 320, kHeight = 240, kKernelSize = 9 };
static const float kSigma = 2.0f;

/* Says what a status means to this program: 1 to go on (success, or a
 * warning, which is printed), 0 to stop (an error, printed). */
static int proceed(const char* call, StatusCode status) {
    if (status == StatusOk) return 1;
    if (status > 0) {
        fprintf(stderr, "%s: warning %d, the result is written\n", call, (int)status);
        return 1;
    }
    fprintf(stderr, "%s: error %d, nothing is written\n", call, (int)status);
    return 0;
}

/* A test card: squares, a disc, thin lines and a ramp; blurring shows on
 * each of them. */
static uint8_t cardPixel(int x, int y) {
    const int dx = x - kWidth / 2, dy = y - kHeight / 2;
    if (dx * dx + dy * dy < 50 * 50) return 230;
    if (y >= kHeight - 40) return (uint8_t)(x * 255 / (kWidth - 1));
    if (x % 40 == 0 || y % 40 == 0) return 255;
    return ((x / 20) + (y / 20)) % 2 ? 160 : 60;
}

static int writePgm(const char* path, const uint8_t* left, const uint8_t* right, int width, int height) {
    FILE* f = fopen(path, "wb");
    int y, ok = 1;
    if (f == NULL) return 0;
    fprintf(f, "P5\n%d %d\n255\n", 2 * width, height);
    for (y = 0; y < height && ok; ++y)
        ok = fwrite(left + (size_t)y * (size_t)width, 1, (size_t)width, f) == (size_t)width &&
             fwrite(right + (size_t)y * (size_t)width, 1, (size_t)width, f) == (size_t)width;
    return fclose(f) == 0 && ok;
}

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : "gaussian.pgm";
    const ImageSize roi = {kWidth, kHeight};
    const int step = kWidth; /* bytes from one row to the next */
    const uint8_t borderValue = 0; /* used by BorderFixedValue only */
    uint8_t *src = malloc((size_t)kWidth * kHeight), *dst = malloc((size_t)kWidth * kHeight);
    uint8_t *spec = NULL, *buffer = NULL;
    int specSize = 0, bufferSize = 0, x, y, ok = 0;

    if (src == NULL || dst == NULL) goto done;
    for (y = 0; y < kHeight; ++y)
        for (x = 0; x < kWidth; ++x) src[(size_t)y * kWidth + x] = cardPixel(x, y);

    /* 1. The sizes depend on the ROI, the kernel size, the pixel type and the
     *    channels: ask again when one of them changes. */
    if (!proceed("kbriFilterGaussianGetBufferSize",
                 kbriFilterGaussianGetBufferSize(roi, kKernelSize, PixelType8u, 1, &specSize, &bufferSize)))
        goto done;
    /* 2. Plain heap blocks. */
    spec = malloc((size_t)specSize);
    buffer = malloc((size_t)bufferSize);
    if (spec == NULL || buffer == NULL) goto done;
    /* 3. The taps of the kernel and the border, computed once. */
    if (!proceed("kbriFilterGaussianInit", kbriFilterGaussianInit(roi, kKernelSize, kSigma, BorderRepeatEdge,
                                                                  PixelType8u, 1, (GaussianSpec*)spec, buffer)))
        goto done;
    /* 4. Pixels beyond the image repeat its edge. */
    if (!proceed("kbriFilterGaussian_8u_C1R", kbriFilterGaussian_8u_C1R(src, step, dst, step, roi, BorderRepeatEdge,
                                                                        &borderValue, (const GaussianSpec*)spec,
                                                                        buffer)))
        goto done;

    if (!writePgm(path, src, dst, kWidth, kHeight)) {
        fprintf(stderr, "cannot write %s\n", path);
        goto done;
    }
    printf("wrote %s (%dx%d): a test card and its Gaussian blur (kernel %d, sigma %.1f)\n", path, 2 * kWidth,
           kHeight, kKernelSize, (double)kSigma);
    ok = 1;
done:
    /* 5. */
    free(spec);
    free(buffer);
    free(src);
    free(dst);
    return ok ? 0 : 1;
}
