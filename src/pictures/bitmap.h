#pragma once
// Windows bitmap files: 24 bits a pixel, uncompressed, no palette.
#include "pictures/byte_io.h"
#include "pictures/pixels.h"

#include <cstdint>
#include <span>

namespace pictures {

// The 40-byte bitmap information header, shared by bitmap files and icon images.
struct BitmapInfoHeader {
    static constexpr std::uint32_t kSize = 40;
    std::int32_t width = 0;
    std::int32_t height = 0; // positive: rows stored bottom-up
    std::uint16_t planes = 1;
    std::uint16_t bitCount = 24;
    std::uint32_t compression = 0; // none
    std::uint32_t imageSize = 0;
    std::int32_t xPelsPerMeter = 0;
    std::int32_t yPelsPerMeter = 0;
    std::uint32_t coloursUsed = 0;
    std::uint32_t importantColours = 0;

    void append(Bytes& out) const;
    // Reads the header at offset; checks only that its size field is at least 40.
    static BitmapInfoHeader read(const ByteReader& in, std::size_t offset);
    friend bool operator==(const BitmapInfoHeader&, const BitmapInfoHeader&) = default;
};

// The 14-byte file header that opens a bitmap file.
struct BitmapFileHeader {
    static constexpr std::uint32_t kSize = 14;
    std::uint32_t fileSize = 0;
    std::uint16_t reserved1 = 0;
    std::uint16_t reserved2 = 0;
    std::uint32_t pixelOffset = 0;

    void append(Bytes& out) const;                      // writes "BM" first
    static BitmapFileHeader read(const ByteReader& in); // checks "BM"
};

// Bytes of one stored row of 24-bit pixels, filled to a multiple of four.
constexpr std::size_t bitmapRowBytes(std::size_t width) {
    return (width * 3 + 3) / 4 * 4;
}

// Largest picture the readers accept, so a corrupt header cannot ask for gigabytes.
constexpr std::int64_t kMaxPixelsRead = std::int64_t(1) << 26;

// File header, info header and the rows bottom-up, pixels per metre as given.
Bytes writeBitmap(const Pixels& pixels, std::int32_t xPelsPerMeter, std::int32_t yPelsPerMeter);

// Reads a 24-bit uncompressed bitmap file, checking every header field and size.
Pixels readBitmap(std::span<const std::uint8_t> file);

} // namespace pictures
