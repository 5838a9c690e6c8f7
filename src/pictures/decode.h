#pragma once
// Decoding of a stored picture of any kind we know, told apart by its first bytes.
#include "pictures/pixels.h"

#include <cstdint>
#include <span>
#include <vector>

namespace pictures {

enum class PictureKind { Icon, Jpeg, Bitmap };

// 00 00 01 00: icon file; FF D8: JPEG; "BM": bitmap. Raises PictureError for anything else.
PictureKind pictureKind(std::span<const std::uint8_t> file);

struct DecodedPicture {
    PictureKind kind = PictureKind::Bitmap;
    Pixels pixels;
    std::vector<std::uint8_t> transparent; // icons: 1 for each transparent pixel; else empty
};

// Decodes the picture; an icon file gives its first image. Raises PictureError on an
// unknown kind or a truncated or corrupt file.
DecodedPicture decodePicture(std::span<const std::uint8_t> file);

} // namespace pictures
