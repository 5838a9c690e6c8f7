#pragma once
// JPEG decoding through libjpeg, with every error and every warning raised as PictureError.
#include "pictures/pixels.h"

#include <cstdint>
#include <span>

namespace pictures {

Pixels decodeJpeg(std::span<const std::uint8_t> file);

} // namespace pictures
