#pragma once
// Windows icons: the image data of one icon (a 24-bit bitmap with its transparency mask,
// the form in which both icon files and icon resources hold it) and the icon file.
#include "pictures/byte_io.h"
#include "pictures/pixels.h"

#include <cstdint>
#include <span>
#include <vector>

namespace pictures {

constexpr std::int32_t kIconPelsPerMeter = 3780;

// Bytes of one stored mask row: one bit a pixel, filled to a multiple of four bytes.
constexpr std::size_t iconMaskRowBytes(std::size_t width) {
    return (width + 31) / 32 * 4;
}

// Info header (height doubled for colour rows plus mask rows), colour rows bottom-up, then
// mask rows bottom-up, all zero: every pixel opaque. Width and height 1 to 256.
Bytes writeIconImage(const Pixels& pixels);

// One entry of an icon file's directory with the image data it points to.
struct IconEntry {
    std::uint8_t width = 0;  // 0 stands for 256
    std::uint8_t height = 0; // 0 stands for 256
    std::uint8_t colourCount = 0;
    std::uint8_t reserved = 0;
    std::uint16_t planes = 1;
    std::uint16_t bitCount = 24;
    Bytes image;
    friend bool operator==(const IconEntry&, const IconEntry&) = default;
};

// The entry for writeIconImage(pixels).
IconEntry iconEntryFor(const Pixels& pixels);

// 6-byte directory (reserved 0, type 1, count), 16-byte entries, then the images in order.
Bytes writeIconFile(std::span<const IconEntry> entries);

// Reads the directory and entries of an icon file, checking that every image lies inside.
std::vector<IconEntry> readIconFile(std::span<const std::uint8_t> file);

// An icon image decoded: its pixels and, for each pixel, 1 where the mask makes it transparent.
struct IconPicture {
    Pixels pixels;
    std::vector<std::uint8_t> transparent;
};

// Decodes a 24-bit uncompressed icon image, checking its header against the entry.
IconPicture decodeIconImage(const IconEntry& entry);

} // namespace pictures
