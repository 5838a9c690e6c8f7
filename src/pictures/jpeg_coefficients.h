#pragma once
// Quantised DCT coefficients of a three-component (Y, Cb, Cr) picture with every component
// sampled 1 x 1, as libjpeg computes them.
#include "pictures/pixels.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace pictures {

// 64 quantisation steps in natural (row by row) order.
using QuantTable = std::array<std::uint16_t, 64>;

// The example tables for luminance and chrominance of the JPEG standard (Annex K.1).
extern const QuantTable kStandardLuminanceTable;
extern const QuantTable kStandardChrominanceTable;

// Steps of base scaled by scale / 10000, rounded, kept within 1 to 255.
QuantTable scaleQuantTable(const QuantTable& base, int scale);

struct ComponentBlocks {
    int id = 0;         // component id in the frame header
    int quantTable = 0; // 0 or 1
    int blocksWide = 0;
    int blocksHigh = 0;
    std::vector<std::int16_t> coefficients; // 64 a block, natural order, blocks row by row

    const std::int16_t* block(int row, int column) const {
        return &coefficients[(std::size_t(row) * std::size_t(blocksWide) + std::size_t(column)) *
                             64];
    }
    friend bool operator==(const ComponentBlocks&, const ComponentBlocks&) = default;
};

struct JpegCoefficients {
    int width = 0;
    int height = 0;
    std::array<QuantTable, 2> quantTables{};
    std::vector<ComponentBlocks> components; // Y, Cb, Cr
    friend bool operator==(const JpegCoefficients&, const JpegCoefficients&) = default;
};

// Colour conversion to YCbCr, integer DCT and quantisation by libjpeg: tables[0] for Y,
// tables[1] for Cb and Cr.
JpegCoefficients quantisePixels(const Pixels& pixels, const std::array<QuantTable, 2>& tables);

// The coefficients stored in a JPEG file (any process libjpeg reads) of three components
// sampled 1 x 1 with quantisation tables 0 and 1; raises PictureError otherwise.
JpegCoefficients readJpegCoefficients(std::span<const std::uint8_t> file);

} // namespace pictures
