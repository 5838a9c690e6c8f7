#pragma once
// A picture in memory: rows from the top down, three bytes a pixel (red, green, blue).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pictures {

struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb; // width * height * 3 bytes

    Pixels() = default;
    Pixels(int w, int h) : width(w), height(h), rgb(std::size_t(w) * std::size_t(h) * 3) {}

    const std::uint8_t* at(int x, int y) const { return &rgb[(std::size_t(y) * width + x) * 3]; }
    std::uint8_t* at(int x, int y) { return &rgb[(std::size_t(y) * width + x) * 3]; }
    friend bool operator==(const Pixels&, const Pixels&) = default;
};

} // namespace pictures
