#pragma once
// Test helper: small synthetic pictures with smooth areas, edges and noise, the same on
// every run.
#include "pictures/pixels.h"

#include <cstdint>

namespace pictures::testing {

inline Pixels syntheticPicture(int width, int height, std::uint32_t seed) {
    Pixels p(width, height);
    std::uint32_t state = seed | 1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            const int noise = int(state >> 27) - 16;
            std::uint8_t* px = p.at(x, y);
            const bool inSquare = x > width / 4 && x < width / 2 && y > height / 3;
            px[0] = std::uint8_t((x * 255 / width + noise / 2) & 0xFF);
            px[1] = std::uint8_t(inSquare ? 30 : 200 - y * 150 / height + noise);
            px[2] = std::uint8_t((x + y) % 16 < 8 ? 40 : 220);
        }
    return p;
}

} // namespace pictures::testing
