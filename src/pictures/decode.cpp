/*
 * Recognises a stored picture by its leading bytes and passes it to the icon, JPEG or bitmap
 * decoder, gathering the result into one DecodedPicture. Only the icon path fills the transparency
 * mask; the other kinds leave it empty.
 */
#include "pictures/decode.h"

#include "pictures/bitmap.h"
#include "pictures/icon.h"
#include "pictures/jpeg_decoder.h"
#include "pictures/picture_error.h"

namespace pictures {

PictureKind pictureKind(std::span<const std::uint8_t> file) {
    auto startsWith = [&](std::initializer_list<std::uint8_t> prefix) {
        return file.size() >= prefix.size() &&
               std::equal(prefix.begin(), prefix.end(), file.begin());
    };
    // Each prefix is matched only at offset 0, in this order; a file shorter than a prefix fails
    // that test without reading past its end.
    if (startsWith({0x00, 0x00, 0x01, 0x00})) return PictureKind::Icon;
    if (startsWith({0xFF, 0xD8})) return PictureKind::Jpeg;
    if (startsWith({'B', 'M'})) return PictureKind::Bitmap;
    throw PictureError("picture of unknown kind: it starts neither as an icon file, a JPEG nor "
                       "a bitmap");
}

DecodedPicture decodePicture(std::span<const std::uint8_t> file) {
    DecodedPicture decoded;
    decoded.kind = pictureKind(file);
    switch (decoded.kind) {
    case PictureKind::Icon: {
        // readIconFile raises on a count of zero, so front() always has an entry; the later
        // entries are read but not decoded.
        const std::vector<IconEntry> entries = readIconFile(file);
        IconPicture icon = decodeIconImage(entries.front());
        decoded.pixels = std::move(icon.pixels);
        decoded.transparent = std::move(icon.transparent);
        break;
    }
    case PictureKind::Jpeg:
        decoded.pixels = decodeJpeg(file);
        break;
    case PictureKind::Bitmap:
        decoded.pixels = readBitmap(file);
        break;
    }
    return decoded;
}

} // namespace pictures
