/* kbrcv demo: prints the build record of the library it is linked with, then
 * smooths a generated test image with a 5x5 binomial filter built from the
 * row and column pipelines and writes input.pgm and smoothed.pgm into the
 * current directory. */
#include <stdio.h>
#include <stdlib.h>

#include "kbrcv.h"

enum { kWidth = 320, kHeight = 240, kTaps = 5, kAnchor = 2 };

/* Rings, stripes and a few hard edges: something a smoothing filter visibly
 * changes. */
static uint8_t testPixel(int x, int y) {
    const int dx = x - kWidth / 2, dy = y - kHeight / 2;
    const int ring = ((dx * dx + dy * dy) / 200) % 2 ? 200 : 40;
    if (x > kWidth * 3 / 4) return (uint8_t)(((x / 4) % 2) ? 255 : 0);
    if (y > kHeight * 3 / 4) return (uint8_t)((x * 255) / kWidth);
    return (uint8_t)(ring + ((x * 7 + y * 13) % 16));
}

static int writePgm(const char* path, const uint8_t* pixels, int width, int height, int step) {
    FILE* f = fopen(path, "wb");
    int y;
    if (f == NULL) return 0;
    fprintf(f, "P5\n%d %d\n255\n", width, height);
    for (y = 0; y < height; ++y) fwrite(pixels + (size_t)y * (size_t)step, 1, (size_t)width, f);
    return fclose(f) == 0;
}

static int smooth(const uint8_t* src, uint8_t* dst) {
    /* Rows: 1 4 6 4 1 with divisor 1 keeps every sum exact in 16 bits
     * (at most 16 x 255); the columns divide by the whole weight, 256. */
    static const int16_t taps[kTaps] = {1, 4, 6, 4, 1};
    const ImageSize roi = {kWidth, kHeight};
    int16_t* rows[kHeight];
    const int16_t* window[kHeight + kTaps - 1];
    int16_t* rowData = malloc(sizeof(int16_t) * kWidth * kHeight);
    uint8_t *rowBuffer = NULL, *columnBuffer = NULL;
    int rowSize = 0, columnSize = 0, i, ok = 0;
    StatusCode st;

    if (rowData == NULL) return 0;
    for (i = 0; i < kHeight; ++i) rows[i] = rowData + (size_t)i * kWidth;
    /* The column stage has no border of its own: the window array repeats
     * the first and last filtered rows above and below the image. */
    for (i = 0; i < kHeight + kTaps - 1; ++i) {
        int r = i - kAnchor;
        window[i] = rows[r < 0 ? 0 : r >= kHeight ? kHeight - 1 : r];
    }
    if (kbriFilterRowBorderPipelineGetBufferSize_8u16s_C1R(roi, kTaps, &rowSize) != StatusOk ||
        kbriFilterColumnPipelineGetBufferSize_16s8u_C1R(roi, kTaps, &columnSize) != StatusOk)
        goto done;
    rowBuffer = malloc((size_t)rowSize);
    columnBuffer = malloc((size_t)columnSize);
    if (rowBuffer == NULL || columnBuffer == NULL) goto done;

    st = kbriFilterRowBorderPipeline_8u16s_C1R(src, kWidth, rows, roi, taps, kTaps, kAnchor, BorderRepeatEdge, 0, 1,
                                               rowBuffer);
    if (st != StatusOk) {
        fprintf(stderr, "row pipeline: status %d\n", (int)st);
        goto done;
    }
    st = kbriFilterColumnPipeline_16s8u_C1R(window, dst, kWidth, roi, taps, kTaps, 256, columnBuffer);
    if (st != StatusOk) {
        fprintf(stderr, "column pipeline: status %d\n", (int)st);
        goto done;
    }
    ok = 1;
done:
    free(rowData);
    free(rowBuffer);
    free(columnBuffer);
    return ok;
}

int main(void) {
    const BuildInfo* info = kbrcvGetLibVersion();
    uint8_t* src;
    uint8_t* dst;
    int x, y, ok;

    printf("library: %s\n", info->libraryName);
    printf("version: %s\n", info->releaseText);
    printf("built:   %s\n", info->compileDate);
    printf("variant: %s (%d.%d.%d, revision 0x%08x)\n", info->cpuVariant, (int)info->versionMajor,
           (int)info->versionMinor, (int)info->updateNumber, (unsigned)info->revisionCode);

    src = malloc((size_t)kWidth * kHeight);
    dst = malloc((size_t)kWidth * kHeight);
    if (src == NULL || dst == NULL) {
        free(src);
        free(dst);
        return 1;
    }
    for (y = 0; y < kHeight; ++y)
        for (x = 0; x < kWidth; ++x) src[(size_t)y * kWidth + x] = testPixel(x, y);

    ok = smooth(src, dst) && writePgm("input.pgm", src, kWidth, kHeight, kWidth) &&
         writePgm("smoothed.pgm", dst, kWidth, kHeight, kWidth);
    if (ok) printf("smoothed a %dx%d image with a 5x5 binomial filter: input.pgm, smoothed.pgm\n", kWidth, kHeight);
    free(src);
    free(dst);
    return ok ? 0 : 1;
}
