// A short 1920x1080 three-channel video for the background-model rows: a
// textured still background with a little noise, a bright square that moves
// across it and a darker band (a shadow) that moves the other way, so that
// the model sees background, foreground and shadow pixels every frame.
#pragma once

#include <cstdint>
#include <vector>

#include "bench/bench_support.h"
#include "kbrcv.h"

namespace kbrbench {

constexpr int kVideoFrames = 8;

inline std::vector<std::vector<uint8_t>> backgroundVideo() {
    std::vector<std::vector<uint8_t>> frames(kVideoFrames, std::vector<uint8_t>(std::size_t(kPixels) * 3));
    uint32_t seed = 95;
    for (int f = 0; f < kVideoFrames; ++f) {
        const int squareX = 200 + 150 * f, bandY = 900 - 100 * f;
        uint8_t* p = frames[std::size_t(f)].data();
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                for (int c = 0; c < 3; ++c, ++p) {
                    int v = 40 + ((x / 16 + y / 16) % 8) * 20 + c * 10 + int(nextRandom(seed) >> 30);
                    if (x >= squareX && x < squareX + 200 && y >= 300 && y < 500) v = 250 - c * 5;
                    else if (y >= bandY && y < bandY + 80) v = v * 6 / 10;
                    *p = uint8_t(v);
                }
    }
    return frames;
}

// The model's parameters, as OpenCV's defaults for createBackgroundSubtractorMOG2(500, 16, true).
inline FGMMParams benchParams() {
    FGMMParams p{};
    p.historyLength = 500;
    p.componentCount = 5;
    p.initialVariance = 15.0f;
    p.minVariance = 4.0f;
    p.maxVariance = 75.0f;
    p.backgroundThreshold = 16.0f;
    p.backgroundRatio = 0.9f;
    p.matchThreshold = 9.0f;
    p.complexityReduction = 0.05f;
    p.shadowValue = 127;
    p.shadowDetection = 1;
    p.shadowMinRatio = 0.5f;
    return p;
}

// A model of 1920x1080 with 5 components, fed the video once.
struct BackgroundModel {
    std::vector<std::vector<uint8_t>> video = backgroundVideo();
    std::vector<uint8_t> block, mask = std::vector<uint8_t>(std::size_t(kPixels));
    int next = 0;
    BackgroundModel() {
        int size = 0;
        kbriFGMMGetBufferSize_8u_C3R({kW, kH}, 5, &size);
        block.resize(std::size_t(size));
        const FGMMParams p = benchParams();
        kbriFGMMInit_8u_C3R({kW, kH}, 5, &p, block.data());
        for (int f = 0; f < kVideoFrames; ++f) feed(-1.0);
    }
    void feed(double rate) {
        kbriFGMMForeground_8u_C3R(video[std::size_t(next)].data(), kW * 3, mask.data(), kW, {kW, kH}, block.data(),
                                  nullptr, rate);
        next = (next + 1) % kVideoFrames;
    }
};

}  // namespace kbrbench
