#pragma once
// The pictures that the form FrmEmployee carries, drawn by our own code at build time.
// Every function gives the same bytes on every call and every build.
#include <cstdint>
#include <vector>

namespace employee {

// Image data of the application icon: 40-byte info header, 50 colour rows of 152 bytes
// bottom-up, 50 mask rows of 8 zero bytes (8,040 bytes). The resource icon and the form's
// icon file both carry exactly these bytes.
std::vector<std::uint8_t> iconImage();

// The form's icon as an icon file: directory, one entry, then iconImage() (8,062 bytes).
std::vector<std::uint8_t> iconFile();

// The picture of the two image controls Image3 and Image2: a progressive JPEG, 996 x 950,
// exactly 513,356 bytes.
std::vector<std::uint8_t> shopJpeg();

// The picture of Image1: a 24-bit bottom-up bitmap file, 1024 x 768, 2,359,350 bytes.
std::vector<std::uint8_t> desktopBitmap();

} // namespace employee
